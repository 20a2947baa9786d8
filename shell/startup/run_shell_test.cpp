/*
 * Runs the start-up sequence with fakes to pin down the order of its steps and how it ends on
 * fatal errors. The fakes write to one shared log, so the order can be compared as a single list.
 * Each failure test swaps seams of the same fake set and runs as a death test, because a fatal
 * error ends the whole process.
 */
#include "startup/run_shell.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include "families/family_factories.h"
#include "window/testing/fake_window_system.h"

namespace velmora::startup {
namespace {

using window::testing::FakeWindowLog;
using window::testing::FakeWindowSystem;

// A family whose setup only logs its name, such as "setup fs". The lambda copies name and log
// because it runs long after this function has returned.
window::CommandFamily recorded(const std::string& name, std::shared_ptr<FakeWindowLog> log) {
  window::CommandFamily family;
  family.name = name;
  family.setup = [name, log](window::ShellHandle&, const window::Json&) { log->events.push_back("setup " + name); };
  return family;
}

StartupSeams fakeSeams(std::shared_ptr<FakeWindowLog> log) {
  StartupSeams seams;
  seams.assetStore = [log] {
    log->events.push_back("asset store");
    return EmbeddedAssetStore{};
  };
  seams.buildContext = [log](EmbeddedAssetStore store) {
    // Asks for the attributes of the running thread, so it has to happen inside the seam, which
    // runs on the context thread. The test is "at least" 8 MiB (8388608 bytes), so a larger stack
    // passes too.
    pthread_attr_t attr;
    std::size_t stack = 0;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    log->events.push_back(stack >= kContextThreadStackSize ? "context on an 8 MiB stack" : "context on a small stack");
    return build_shell_context(std::move(store));
  };
  seams.programFamilies = [log] {
    log->events.push_back("program families");
    std::vector<window::CommandFamily> list;
    for (const char* name : {"updater", "process", "fs", "dialog", "opener"}) list.push_back(recorded(name, log));
    return list;
  };
  seams.windowSystem = [log] { return std::make_unique<FakeWindowSystem>(log); };
  return seams;
}

TEST(RunShell, RunsTheStartUpStepsInOrder) {
  auto log = std::make_shared<FakeWindowLog>();
  EXPECT_EQ(runShell(fakeSeams(log)), 0);
  // The families are listed before the asset store is asked for, because runShell registers them
  // before it builds the context. Their setups come much later, after those of the built-in window
  // and webview families.
  EXPECT_EQ(log->events,
            (std::vector<std::string>{"program families", "asset store", "context on an 8 MiB stack", "event loop",
                                      "setup window", "setup webview", "setup updater", "setup process", "setup fs",
                                      "setup dialog", "setup opener", "loop running", "window main", "loop ended"}));
}

// The first line comes from the context thread, which catches the exception and leaves the result
// empty; the second comes from the waiting thread after the join. The closing $ lets nothing
// follow it.
TEST(RunShellDeathTest, AContextFailureEndsWith101AndTheContextLineLast) {
  auto seams = fakeSeams(std::make_shared<FakeWindowLog>());
  seams.buildContext = [](EmbeddedAssetStore) -> ShellContext { throw std::runtime_error("version text does not parse"); };
  EXPECT_EXIT(runShell(seams), ::testing::ExitedWithCode(101),
              "version text does not parse\nerror: the generated application context failed during its creation\n$");
}

TEST(RunShellDeathTest, AnUpdaterEntryThatDoesNotParseStopsStartUp) {
  auto seams = fakeSeams(std::make_shared<FakeWindowLog>());
  seams.buildContext = [](EmbeddedAssetStore store) {
    ShellContext context = build_shell_context(std::move(store));
    // Removes one field from an otherwise complete context, so the missing key is the only reason
    // for setup to fail.
    context.config.pluginSettings["updater"].erase("pubkey");
    return context;
  };
  seams.programFamilies = [] {
    std::vector<window::CommandFamily> list;
    // The real family is needed here, since a recorded one would never parse its entry.
    list.push_back(families::makeUpdaterFamily());
    return list;
  };
  EXPECT_EXIT(runShell(seams), ::testing::ExitedWithCode(101),
              "error while running the application: failed to set up family updater: error deserializing "
              "'plugins.updater': missing field `pubkey`");
}

TEST(RunShellDeathTest, NoEventLoopEndsWith101BeforeAnyWindow) {
  auto log = std::make_shared<FakeWindowLog>();
  auto seams = fakeSeams(log);
  seams.windowSystem = [log] {
    auto windows = std::make_unique<FakeWindowSystem>(log);
    // The seam itself succeeds and the failure comes later, so the error passes through runShell's
    // handler, which adds the "error while running the application" prefix.
    windows->failEventLoop = true;
    return windows;
  };
  // The statement runs in a child process, so what it logs is not visible here; only the exit code
  // and stderr are checked.
  EXPECT_EXIT(runShell(seams), ::testing::ExitedWithCode(101),
              "error while running the application: failed to create the event loop: no display");
}

}  // namespace
}  // namespace velmora::startup
