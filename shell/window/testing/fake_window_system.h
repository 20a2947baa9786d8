/*
 * Appends a line of text to a shared FakeWindowLog for the main steps an application takes, so a
 * test can check their order. run calls onReady, then works through the queue that postToMain
 * fills, and returns exitCode. The log is held by shared_ptr because the test and the families'
 * setup callbacks use it too. The failure flags must be set before the call they are to break.
 */
#pragma once
// A window system without a display for the tests: records what the
// application asks of it and runs posted tasks when the loop "runs".
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "window/application.h"

namespace velmora::window::testing {

struct FakeWindowLog {
  std::vector<std::string> events;
};

class FakeWindowSystem final : public WindowSystem {
 public:
  explicit FakeWindowSystem(std::shared_ptr<FakeWindowLog> log) : log_(std::move(log)) {}

  bool failEventLoop = false;
  bool failWindow = false;
  int exitCode = 0;

  void createEventLoop(const ShellConfig&) override {
    log_->events.push_back("event loop");
    if (failEventLoop) throw std::runtime_error("no display");
  }
  CommandFamily makeWindowFamily(ShellHandle&) override { return named("window"); }
  CommandFamily makeWebviewFamily(ShellHandle&) override { return named("webview"); }
  int run(std::function<void()> onReady) override {
    log_->events.push_back("loop running");
    onReady();
    while (!tasks_.empty()) {
      // Moved out and removed before it runs, because a task may post more; those run in this same
      // loop, which ends only when the queue is empty.
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      task();
    }
    log_->events.push_back("loop ended");
    return exitCode;
  }
  void createWindow(const MainWindowSettings& settings, const WebViewSetup& setup) override {
    // Throws before anything is recorded, so a failed window leaves no event, label or setup,
    // whereas a failed event loop has already logged its line.
    if (failWindow) throw std::runtime_error("the web view could not be created");
    log_->events.push_back("window " + settings.label);
    labels_.push_back(settings.label);
    lastSetup = setup;
  }
  NativeWindow nativeWindow(std::string_view) const override { return nullptr; }
  std::vector<std::string> windowLabels() const override { return labels_; }
  void postToMain(std::function<void()> task) override { tasks_.push_back(std::move(task)); }
  // Only stores the code: tasks still queued run to the end, and the last code stored before then
  // is what run returns.
  void quit(int code) override { exitCode = code; }
  void deliverChannelMessage(const ChannelHub::Delivery&) override {}
  std::optional<RgbaPixels> decodeImage(const std::string&) const override { return std::nullopt; }

  WebViewSetup lastSetup;

 private:
  CommandFamily named(const char* name) {
    CommandFamily family;
    family.name = name;
    // The callback holds its own copies of the log pointer and the name, so it stays valid after
    // this object is gone.
    family.setup = [log = log_, n = std::string(name)](ShellHandle&, const Json&) { log->events.push_back("setup " + n); };
    return family;
  }
  std::shared_ptr<FakeWindowLog> log_;
  std::vector<std::string> labels_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace velmora::window::testing
