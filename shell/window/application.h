#pragma once
// The application builder and the built application: the family registry,
// the start-up hook, the invoke key, and the order in which building sets
// everything up. The display side is behind WindowSystem, so the order can be
// checked without a display.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "context/shell_context.h"
#include "window/builtin_families.h"
#include "window/byte_tickets.h"
#include "window/channel_hub.h"
#include "window/command_dispatch.h"
#include "window/command_family.h"
#include "window/family_registry.h"
#include "window/navigation_policy.h"
#include "window/resource_table.h"

namespace velmora::window {

// Runs once after the configured windows exist; throws to stop the program.
using StartupHook = std::function<void(ShellHandle& shell)>;

// Building failed: the event loop or a family could not be set up.
class BuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Everything a window's web view needs from the application.
struct WebViewSetup {
  std::string invokeKey;
  // Main-world scripts after ShellBridge, in registry order.
  std::vector<std::string> pageScripts;
  const CommandDispatcher* dispatcher = nullptr;
  ChannelHub* channels = nullptr;
  // Called on the main thread when a window shows a new document and when it
  // is gone: what the earlier pages made (channels, resources) is freed.
  std::function<void(const PageRef& page)> pageShown;
  std::function<void(const std::string& windowLabel)> windowGone;
  // Bodies and byte results of calls, carried through the asset scheme.
  ByteTicketStore* byteTickets = nullptr;
  const ShellContext* context = nullptr;
  // The opener family's scope test, for links that leave the asset origin.
  OpenerAllows openerAllows;
};

// The display side: GTK and WebKitGTK in the program, a stand-in in tests.
class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // Creates the event loop on the calling thread, naming the program after the
  // configuration's identifier first; throws std::runtime_error.
  virtual void createEventLoop(const ShellConfig& config) = 0;
  virtual CommandFamily makeWindowFamily(ShellHandle& shell) = 0;
  virtual CommandFamily makeWebviewFamily(ShellHandle& shell) = 0;
  // Runs the loop on the calling thread. onReady runs once the loop is
  // running. Returns the exit code the loop ended with.
  virtual int run(std::function<void()> onReady) = 0;
  // Creates a window and its web view; throws std::runtime_error.
  virtual void createWindow(const MainWindowSettings& settings, const WebViewSetup& setup) = 0;
  virtual NativeWindow nativeWindow(std::string_view label) const = 0;
  virtual std::vector<std::string> windowLabels() const = 0;
  // Any thread.
  virtual void postToMain(std::function<void()> task) = 0;
  // Any thread: ends the loop with this exit code.
  virtual void quit(int exitCode) = 0;
  // Delivers one channel message to the window's page (main thread).
  virtual void deliverChannelMessage(const ChannelHub::Delivery& delivery) = 0;
  // Decodes an image file's bytes for the image family; nothing when unreadable.
  virtual std::optional<RgbaPixels> decodeImage(const std::string& bytes) const = 0;
  // The application menu's family. The default keeps menus without drawing them.
  virtual CommandFamily makeMenuFamily(ShellHandle& shell);
};

// Ends the process with exit code 101 after writing the text to standard error.
[[noreturn]] void fatalStop(const std::string& text);

// Runs a task posted to the main thread. One that throws ends the process
// through fatalStop with its text: an exception must never unwind into the
// event loop's C frames, which would abort without a word.
void runMainThreadTask(const std::function<void()>& task);

class Application;

class ApplicationBuilder {
 public:
  ApplicationBuilder();  // draws a fresh invoke key

  // Removes a family of the same name, then appends this one.
  ApplicationBuilder& registerFamily(CommandFamily family);
  ApplicationBuilder& setStartupHook(StartupHook hook);
  ApplicationBuilder& setAccessCheck(AccessCheck check);

  const FamilyRegistry& registry() const { return registry_; }
  const std::string& invokeKey() const { return invokeKey_; }

  // Registers and sets up the built-in families, keeps the command line,
  // adds the data channel, then sets up the program's families with their
  // plug-in settings. Throws BuildError.
  std::unique_ptr<Application> build(ShellContext context, std::unique_ptr<WindowSystem> windows) &&;

 private:
  FamilyRegistry registry_;
  StartupHook hook_;
  AccessCheck check_;
  std::string invokeKey_;
};

class Application final : public ShellHandle {
 public:
  // Ends the families first (see endFamilies), while what they hold on to exists.
  ~Application() override;

  // Runs the loop: creates the windows marked for creation when it is
  // ready, then the start-up hook. Returns the exit code once the families
  // have ended; a window that cannot be created or a failing hook ends the
  // process with 101.
  int run();

  // Runs every family's teardown once, last registered first.
  void endFamilies();

  const FamilyRegistry& registry() const { return registry_; }
  const CommandDispatcher& dispatcher() const { return *dispatcher_; }
  const std::string& invokeKey() const { return invokeKey_; }

  const ShellContext& context() const override { return context_; }
  NativeWindow nativeWindow(std::string_view label) const override;
  std::vector<std::string> windowLabels() const override;
  void postToMain(std::function<void()> task) override;
  void requestExit(int code) override;
  const std::vector<std::string>& commandLine() const override { return commandLine_; }
  ResourceTable& resources() override { return resources_; }

 private:
  friend class ApplicationBuilder;
  Application(ShellContext context, std::unique_ptr<WindowSystem> windows);

  ShellContext context_;
  std::unique_ptr<WindowSystem> windows_;
  FamilyRegistry registry_;
  StartupHook hook_;
  std::string invokeKey_;
  std::vector<std::string> commandLine_;
  ResourceTable resources_;
  std::unique_ptr<ChannelHub> channels_;
  std::unique_ptr<ByteTicketStore> byteTickets_;
  std::unique_ptr<CommandDispatcher> dispatcher_;
  OpenerAllows openerAllows_;
  bool familiesEnded_ = false;
};

// The process's command line, for a restart ("/proc/self/cmdline").
std::vector<std::string> currentCommandLine();

}  // namespace velmora::window
