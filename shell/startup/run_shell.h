#pragma once
// The program's entry and start-up sequence.
#include <functional>
#include <memory>
#include <vector>

#include "context/shell_context.h"
#include "window/application.h"

namespace velmora::startup {

// What the start-up sequence takes from outside. The program passes its own
// (programSeams); tests and the test bed pass stand-ins.
struct StartupSeams {
  // The asset-store record, built on the main thread.
  std::function<EmbeddedAssetStore()> assetStore;
  // Runs on the context-creation thread; throws on a fatal error.
  std::function<ShellContext(EmbeddedAssetStore)> buildContext;
  // The program's families in registration order.
  std::function<std::vector<window::CommandFamily>()> programFamilies;
  std::function<std::unique_ptr<window::WindowSystem>()> windowSystem;
  // Last say over the builder before it builds (the test bed adds a probe).
  std::function<void(window::ApplicationBuilder&)> adjustBuilder;
};

inline constexpr std::size_t kContextThreadStackSize = 8 * 1024 * 1024;
inline constexpr const char* kContextFailedText = "error: the generated application context failed during its creation";

// Builds the context on its own thread with an 8 MiB stack while the calling
// thread waits. A thread that cannot start, or a context that fails, ends
// the process with exit code 101.
ShellContext buildContextOnThread(EmbeddedAssetStore store,
                                  const std::function<ShellContext(EmbeddedAssetStore)>& build);

// Steps 1 to 7; returns the loop's exit code. Fatal start-up failures end
// the process with exit code 101.
int runShell(const StartupSeams& seams);

// Never returns: ends the process with the loop's exit code.
[[noreturn]] void run_shell();

// The entry point, called by main.
[[noreturn]] void shell_main();

}  // namespace velmora::startup
