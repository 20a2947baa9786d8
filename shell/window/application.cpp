/*
 * Assembles the application in a fixed order and runs it. Building moves the builder's parts into
 * a heap-allocated Application, creates the event loop, sets up the built-in families, then the
 * program's, and finally makes the command dispatcher and the opener test. Running hands each
 * window pointers to these shared parts, creates the windows once the loop is ready, calls the
 * start-up hook and ends the families after the loop. Families and callbacks keep references into
 * the Application, so its address and the order of its members matter.
 */
#include "window/application.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "context/access/opener_scope.h"
#include "families/family_factories.h"
#include "window/builtin_families.h"
#include "window/invoke_key.h"

namespace velmora::window {

void fatalStop(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  // std::_Exit does not flush the C streams, so output still buffered would be lost without these
  // calls.
  std::fflush(stderr);
  std::fflush(stdout);
  // No unwinding: other threads may still hold the objects destructors would free.
  std::_Exit(101);
}

void runMainThreadTask(const std::function<void()>& task) {
  constexpr std::string_view failure = "fatal error in a task on the main thread";
  try {
    task();
  } catch (const std::exception& e) {
    fatalStop(std::string(failure) + ": " + e.what());
  } catch (...) {
    fatalStop(std::string(failure));
  }
}

std::vector<std::string> currentCommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::string current;
  // Each argument ends with a NUL byte, so "app\0\0-v\0" gives "app", "" and "-v": an empty
  // argument in the middle is kept. If the file cannot be read, the result is an empty list.
  for (char c : raw) {
    if (c == '\0') {
      args.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) args.push_back(std::move(current));
  return args;
}

// The window:: prefix is needed: inside this member the plain name would find the member itself,
// not the free function.
CommandFamily WindowSystem::makeMenuFamily(ShellHandle&) { return window::makeMenuFamily(); }

// The key exists from construction on, so a caller can copy it before build() moves it out of the
// builder.
ApplicationBuilder::ApplicationBuilder() : invokeKey_(generateInvokeKey()) {}

ApplicationBuilder& ApplicationBuilder::registerFamily(CommandFamily family) {
  registry_.add(std::move(family));
  return *this;
}

ApplicationBuilder& ApplicationBuilder::setStartupHook(StartupHook hook) {
  hook_ = std::move(hook);
  return *this;
}

ApplicationBuilder& ApplicationBuilder::setAccessCheck(AccessCheck check) {
  check_ = std::move(check);
  return *this;
}

Application::Application(ShellContext context, std::unique_ptr<WindowSystem> windows)
    : context_(std::move(context)), windows_(std::move(windows)) {}

std::unique_ptr<Application> ApplicationBuilder::build(ShellContext context, std::unique_ptr<WindowSystem> windows) && {
  // From here on the context lives in the application and the parameter is moved from. Later steps
  // must read a.context_.
  std::unique_ptr<Application> app(new Application(std::move(context), std::move(windows)));
  Application& a = *app;
  a.registry_ = std::move(registry_);
  a.hook_ = std::move(hook_);
  a.invokeKey_ = std::move(invokeKey_);

  // The families registered so far are the program's; they are set up last.
  const std::vector<std::string> programFamilies = a.registry_.names();

  try {
    a.windows_->createEventLoop(a.context_.config);
  } catch (const std::exception& e) {
    throw BuildError(std::string("failed to create the event loop: ") + e.what());
  }

  auto addAndSetUp = [&a](CommandFamily family) {
    // The name is copied first because the next line moves the family away; setup then runs on the
    // registry's own entry, found by that name. Built-in families get null settings.
    std::string name = family.name;
    a.registry_.add(std::move(family));
    CommandFamily* added = a.registry_.find(name);
    if (!added->setup) return;
    try {
      added->setup(a, Json());
    } catch (const std::exception& e) {
      throw BuildError("failed to set up family " + name + ": " + e.what());
    }
  };
  addAndSetUp(families::makePathFamily());
  addAndSetUp(makeEventFamily(a.resources_));
  addAndSetUp(a.windows_->makeWindowFamily(a));
  addAndSetUp(a.windows_->makeWebviewFamily(a));
  addAndSetUp(makeAppFamily(a));
  addAndSetUp(makeResourcesFamily(a.resources_));
  // The image family keeps this raw pointer. It stays valid because windows_ is declared before
  // registry_ and so is destroyed after it.
  WindowSystem* display = a.windows_.get();
  addAndSetUp(makeImageFamily(a.resources_, [display](const std::string& bytes) { return display->decodeImage(bytes); }));
  addAndSetUp(a.windows_->makeMenuFamily(a));

  a.commandLine_ = currentCommandLine();

  WindowSystem* ws = a.windows_.get();
  // The hub hands its messages to the main thread, where deliverChannelMessage must run. The hub
  // has to exist before the channel family, which takes a reference to it.
  a.channels_ = std::make_unique<ChannelHub>([ws](ChannelHub::Delivery delivery) {
    ws->postToMain([ws, d = std::move(delivery)] { ws->deliverChannelMessage(d); });
  });
  addAndSetUp(makeChannelFamily(*a.channels_));

  for (const auto& name : programFamilies) {
    CommandFamily* family = a.registry_.find(name);
    if (!family || !family->setup) continue;
    const Json& all = a.context_.config.pluginSettings;
    // A family without an entry gets null and decides itself what that means: the updater refuses
    // it, which fails the build.
    Json settings = all.is_object() && all.contains(name) ? all.at(name) : Json();
    try {
      family->setup(a, settings);
    } catch (const std::exception& e) {
      throw BuildError("failed to set up family " + name + ": " + e.what());
    }
  }

  AccessCheck check = check_;
  if (!check) {
    // Points at the list inside the heap-allocated application, so the check stays valid after
    // build() returns.
    const access::CommandAccessList* list = &a.context_.accessList;
    check = [list](std::string_view key, const access::CallingPage& page) { return list->check(key, page); };
  }
  // The dispatcher keeps a plain pointer to the ticket store, so the store is made first and, by
  // member order, destroyed last of the two.
  a.byteTickets_ = std::make_unique<ByteTicketStore>();
  a.dispatcher_ =
      std::make_unique<CommandDispatcher>(a.registry_, std::move(check), a.invokeKey_, fatalStop, a.byteTickets_.get());

  const access::FamilyScope* openerScope = a.context_.accessList.familyScope("opener");
  // Without an "opener" scope in the access list, an empty scope is used. The shared pointer lets
  // copies of the callback, such as the one in WebViewSetup, use the same scope.
  auto scope = std::make_shared<access::OpenerScope>(openerScope ? *openerScope : access::FamilyScope{});
  a.openerAllows_ = [scope](std::string_view url) { return scope->checkUrl(url).ok(); };
  return app;
}

int Application::run() {
  WebViewSetup setup;
  setup.invokeKey = invokeKey_;
  setup.pageScripts = registry_.pageScripts();
  setup.dispatcher = dispatcher_.get();
  setup.channels = channels_.get();
  setup.byteTickets = byteTickets_.get();
  setup.context = &context_;
  setup.openerAllows = openerAllows_;
  // A new page in a window replaces the earlier one in both tables. After page 1 of "main",
  // showing page 2 frees what page 1 had made.
  setup.pageShown = [this](const PageRef& page) {
    channels_->beginPage(page);
    resources_.beginPage(page);
  };
  setup.windowGone = [this](const std::string& label) {
    channels_->endWindow(label);
    resources_.endWindow(label);
  };

  // setup is captured by reference, which holds because this call returns only when the loop has
  // ended.
  const int code = windows_->run([this, &setup] {
    try {
      for (const auto& settings : context_.config.windowSettings)
        if (settings.create) windows_->createWindow(settings, setup);
      if (hook_) hook_(*this);
    } catch (const std::exception& e) {
      fatalStop(std::string("Failed to setup app: ") + e.what());
    }
  });
  // Work still running (a download, a file read) ends before the caller takes the shell down.
  endFamilies();
  return code;
}

Application::~Application() { endFamilies(); }

// run() and the destructor both come here. The flag is set before the first teardown, so a second
// call, even one made from inside a teardown, does nothing.
void Application::endFamilies() {
  if (familiesEnded_) return;
  familiesEnded_ = true;
  const auto& families = registry_.families();
  for (auto it = families.rbegin(); it != families.rend(); ++it)
    if (it->teardown) it->teardown();
}

NativeWindow Application::nativeWindow(std::string_view label) const { return windows_->nativeWindow(label); }
std::vector<std::string> Application::windowLabels() const { return windows_->windowLabels(); }

void Application::postToMain(std::function<void()> task) {
  // Wraps the task so that an exception ends the process here and does not reach the event loop.
  windows_->postToMain([task = std::move(task)] { runMainThreadTask(task); });
}

void Application::requestExit(int code) { windows_->quit(code); }

}  // namespace velmora::window
