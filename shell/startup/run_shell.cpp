#include "startup/run_shell.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>


namespace velmora::startup {

namespace {

struct ContextJob {
  EmbeddedAssetStore store;
  const std::function<ShellContext(EmbeddedAssetStore)>* build = nullptr;
  std::optional<ShellContext> result;
};

void* contextThreadMain(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    job->result.emplace((*job->build)(std::move(job->store)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "unknown error while the application context was built\n");
  }
  return nullptr;
}

}  // namespace

ShellContext buildContextOnThread(EmbeddedAssetStore store,
                                  const std::function<ShellContext(EmbeddedAssetStore)>& build) {
  ContextJob job{std::move(store), &build, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, kContextThreadStackSize);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, contextThreadMain, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) window::fatalStop(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_setname_np(thread, "shell-context");
  pthread_join(thread, nullptr);
  if (!job.result) window::fatalStop(kContextFailedText);
  return std::move(*job.result);
}

int runShell(const StartupSeams& seams) {
  // 1-3: the builder, the program's families in order, the empty hook.
  window::ApplicationBuilder builder;
  for (auto& family : seams.programFamilies()) builder.registerFamily(std::move(family));
  builder.setStartupHook([](window::ShellHandle&) {});
  if (seams.adjustBuilder) seams.adjustBuilder(builder);

  // 4: the context, built on its own thread while this one waits.
  ShellContext context = buildContextOnThread(seams.assetStore(), seams.buildContext);

  // 5: built-in families, data channel, then the program's families' setup.
  std::unique_ptr<window::Application> app;
  try {
    app = std::move(builder).build(std::move(context), seams.windowSystem());
  } catch (const std::exception& e) {
    window::fatalStop(std::string("error while running the application: ") + e.what());
  }

  // 6-7: the loop until the last window closes or the system asks to quit.
  return app->run();
}

}  // namespace velmora::startup
