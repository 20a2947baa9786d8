/*
 * Tests building and running the application without a display, using a fake window system. The
 * fake and the recording families write to one shared log, and comparing that log with an expected
 * list checks the order of steps. The fake also keeps the last WebViewSetup it was given, so tests
 * can call the callbacks a real window would call. Failures that end the process are checked in
 * death tests, which run the code in a child process and look at its exit code and standard error.
 */
#include "window/application.h"

#include <gtest/gtest.h>

#include "window/testing/fake_window_system.h"

namespace velmora::window {
namespace {

using testing::FakeWindowLog;
using testing::FakeWindowSystem;

// Makes a family whose setup only logs its name and, when asked, stores the settings it received.
// The settings vector is not owned and must outlive the build.
CommandFamily recorded(const std::string& name, std::shared_ptr<FakeWindowLog> log, std::vector<Json>* settings = nullptr) {
  CommandFamily family;
  family.name = name;
  family.setup = [name, log, settings](ShellHandle&, const Json& entry) {
    log->events.push_back("setup " + name);
    if (settings) settings->push_back(entry);
  };
  return family;
}

// The asset store is empty, but the configuration is the shell's own: the tests rely on its "main"
// window and its updater entry.
ShellContext context() { return build_shell_context(EmbeddedAssetStore{}); }

TEST(ApplicationBuilder, SetsUpBuiltInsAtOnceThenTheProgramsFamiliesWithTheirSettings) {
  auto log = std::make_shared<FakeWindowLog>();
  std::vector<Json> settings;
  ApplicationBuilder builder;
  for (const char* name : {"updater", "process", "fs", "dialog", "opener"})
    builder.registerFamily(recorded(name, log, &settings));

  auto app = std::move(builder).build(context(), std::make_unique<FakeWindowSystem>(log));

  // Registration order and setup order differ. The program's families come first in the registry
  // because they were registered before build(), yet the log below shows them set up last.
  EXPECT_EQ(app->registry().names(),
            (std::vector<std::string>{"updater", "process", "fs", "dialog", "opener", "path", "event", "window", "webview",
                                      "app", "resources", "image", "menu", "__channel__"}));
  EXPECT_EQ(log->events, (std::vector<std::string>{"event loop", "setup window", "setup webview", "setup updater",
                                                   "setup process", "setup fs", "setup dialog", "setup opener"}));
  // The settings arrive in registration order: index 0 is the updater, which has an entry, and the
  // other four have none and get null.
  ASSERT_EQ(settings.size(), 5u);
  EXPECT_TRUE(settings[0].is_object());
  EXPECT_TRUE(settings[0].contains("pubkey"));
  for (std::size_t i = 1; i < settings.size(); ++i) EXPECT_TRUE(settings[i].is_null());
  EXPECT_EQ(app->invokeKey().size(), 20u);
}

TEST(ApplicationBuilder, ReportsAFamilyThatCannotBeSetUpByName) {
  auto log = std::make_shared<FakeWindowLog>();
  ApplicationBuilder builder;
  CommandFamily broken;
  broken.name = "updater";
  broken.setup = [](ShellHandle&, const Json&) { throw FamilySetupError("error deserializing 'plugins.updater': bad"); };
  builder.registerFamily(std::move(broken));
  try {
    std::move(builder).build(context(), std::make_unique<FakeWindowSystem>(log));
    FAIL() << "build succeeded";
  } catch (const BuildError& e) {
    // The whole text is compared: build() puts the family's name in front of the setup's own
    // message and leaves that message unchanged.
    EXPECT_STREQ(e.what(), "failed to set up family updater: error deserializing 'plugins.updater': bad");
  }
}

TEST(ApplicationBuilder, FailsWhenTheEventLoopCannotBeCreated) {
  auto log = std::make_shared<FakeWindowLog>();
  auto windows = std::make_unique<FakeWindowSystem>(log);
  windows->failEventLoop = true;
  // build() can be called only on an rvalue; the temporary builder is one already, so no std::move
  // is needed.
  EXPECT_THROW(ApplicationBuilder().build(context(), std::move(windows)), BuildError);
}

TEST(Application, CreatesTheMainWindowWhenTheLoopIsReadyThenRunsTheHook) {
  auto log = std::make_shared<FakeWindowLog>();
  ApplicationBuilder builder;
  builder.registerFamily(recorded("dialog", log));
  builder.setStartupHook([log](ShellHandle& shell) {
    log->events.push_back("hook sees " + std::to_string(shell.windowLabels().size()) + " window");
  });
  auto windows = std::make_unique<FakeWindowSystem>(log);
  // The application takes ownership of the fake, so this pointer is good only while app lives.
  FakeWindowSystem* fake = windows.get();
  auto app = std::move(builder).build(context(), std::move(windows));
  // Drops the events logged during the build, so the list below holds only what run() caused.
  log->events.clear();

  EXPECT_EQ(app->run(), 0);
  // The hook counts one window, which shows that the configured windows exist before it runs.
  EXPECT_EQ(log->events, (std::vector<std::string>{"loop running", "window main", "hook sees 1 window", "loop ended"}));
  EXPECT_EQ(fake->lastSetup.invokeKey, app->invokeKey());
  ASSERT_TRUE(fake->lastSetup.openerAllows);
  EXPECT_TRUE(fake->lastSetup.openerAllows("mailto:a@example.com"));
  EXPECT_FALSE(fake->lastSetup.openerAllows("file:///etc/passwd"));
}

TEST(Application, AResourceOfAPageIsFreedWhenItsWindowLoadsAnotherAndWhenItCloses) {
  auto log = std::make_shared<FakeWindowLog>();
  auto windows = std::make_unique<FakeWindowSystem>(log);
  FakeWindowSystem* fake = windows.get();
  auto app = ApplicationBuilder().build(context(), std::move(windows));
  // Running once makes the fake receive its WebViewSetup. The callbacks in it remain usable after
  // the loop has ended because app is still alive.
  ASSERT_EQ(app->run(), 0);
  ASSERT_TRUE(fake->lastSetup.pageShown && fake->lastSetup.windowGone);

  fake->lastSetup.pageShown({"main", 1});
  auto image = std::make_shared<RgbaPixels>();
  // The image is moved into the table below, so the table is its only owner and the weak pointer
  // expires as soon as the resource is freed.
  std::weak_ptr<RgbaPixels> watched = image;
  const auto rid = app->resources().add(PageRef{"main", 1}, std::move(image));
  fake->lastSetup.pageShown({"main", 2});  // the page reloaded
  EXPECT_TRUE(watched.expired());
  EXPECT_EQ(app->resources().get<RgbaPixels>({"main", 1}, rid), nullptr);

  app->resources().add(PageRef{"main", 2}, std::make_shared<RgbaPixels>());
  // The second resource belongs to the page now shown, so only closing the window frees it.
  fake->lastSetup.windowGone("main");
  EXPECT_EQ(app->resources().size(), 0u);
}

// A family's background work reports into the shell's tables: it must end before they go.
TEST(Application, EndsEveryFamilyOnceAfterTheLoopWhileTheShellStillExists) {
  auto log = std::make_shared<FakeWindowLog>();
  ApplicationBuilder builder;
  for (const char* name : {"updater", "fs"}) {
    CommandFamily family = recorded(name, log);
    // The shell does not exist yet when the family is made. This shared cell is filled by setup
    // and read by teardown.
    auto shell = std::make_shared<ShellHandle*>(nullptr);
    // Replaces the recording setup, so these families log only their end.
    family.setup = [shell](ShellHandle& handle, const Json&) { *shell = &handle; };
    family.teardown = [log, shell, name = std::string(name)] {
      (*shell)->resources().add(PageRef{"main", 1}, std::make_shared<int>(1));  // the table is still there
      log->events.push_back("end " + name);
    };
    builder.registerFamily(std::move(family));
  }
  auto app = std::move(builder).build(context(), std::make_unique<FakeWindowSystem>(log));
  log->events.clear();
  EXPECT_EQ(app->run(), 0);
  // "fs" was registered last and ends first. Both ends come after "loop ended" and before run()
  // returns.
  EXPECT_EQ(log->events, (std::vector<std::string>{"loop running", "window main", "loop ended", "end fs", "end updater"}));
  // The destructor calls endFamilies() again, and the log must not grow from its five events.
  app.reset();
  EXPECT_EQ(log->events.size(), 5u);  // not a second time on the way out
}

TEST(ApplicationDeathTest, AWindowThatCannotBeCreatedEndsWith101) {
  auto run = [] {
    auto log = std::make_shared<FakeWindowLog>();
    auto windows = std::make_unique<FakeWindowSystem>(log);
    windows->failWindow = true;
    // The build succeeds here; the failure comes while run() creates the window, once the loop is
    // ready.
    ApplicationBuilder().build(context(), std::move(windows))->run();
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(101), "Failed to setup app: the web view could not be created");
}

TEST(Application, ARequestedExitEndsTheLoopWithItsCode) {
  auto log = std::make_shared<FakeWindowLog>();
  auto windows = std::make_unique<FakeWindowSystem>(log);
  windows->exitCode = 7;
  auto app = ApplicationBuilder().build(context(), std::move(windows));
  EXPECT_FALSE(app->commandLine().empty());
  // The exit is requested before the loop starts. The result must be 3, the requested code, and
  // not the 7 set on the fake.
  app->requestExit(3);
  EXPECT_EQ(app->run(), 3);
}

}  // namespace
}  // namespace velmora::window

namespace velmora::window {
namespace {

// Sends a command through the real dispatcher to a handler that throws std::logic_error, and
// expects the fatalStop that build() passed in to end the process.
TEST(ApplicationDeathTest, AFatalErrorInsideAHandlerEndsWith101) {
  auto run = [] {
    auto log = std::make_shared<testing::FakeWindowLog>();
    ApplicationBuilder builder;
    CommandFamily broken;
    broken.name = "process";
    broken.commands["restart"] = [](const Invocation&) { throw std::logic_error("restart state is corrupt"); };
    builder.registerFamily(std::move(broken));
    // Allows every call, so the access list cannot stop the command before it reaches the handler.
    builder.setAccessCheck([](std::string_view, const access::CallingPage&) { return access::AccessDecision{true, {}, {}}; });
    // Copied before the build, which moves the key out of the builder.
    std::string key = builder.invokeKey();
    auto app = std::move(builder).build(context(), std::make_unique<testing::FakeWindowSystem>(log));
    BridgeMessage message;
    message.key = "plugin:process|restart";
    message.invokeKey = key;
    message.origin = "velmora://localhost";
    app->dispatcher().dispatch(message, {"main", "main", "velmora://localhost/", "velmora://localhost"},
                               Responder([](CommandReply) {}));
  };
  // The expected text is a regular expression, so the "|" in the command key is escaped; unescaped
  // it would mean "either side".
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(101), "fatal error in command plugin:process\\|restart: restart state is corrupt");
}

}  // namespace
}  // namespace velmora::window
