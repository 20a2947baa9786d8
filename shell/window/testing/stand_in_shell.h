#pragma once
// The running shell as a family sees it, for tests without a display: the
// program's context, a resource table, and a window "main" whose native
// handle is whatever the test gives (never looked inside). Posted tasks run
// at once.
#include <functional>
#include <string>
#include <vector>

#include "context/shell_context.h"
#include "window/command_family.h"

namespace velmora::window::testing {

class StandInShell final : public ShellHandle {
 public:
  explicit StandInShell(NativeWindow mainWindow = nullptr)
      : context_(build_shell_context(EmbeddedAssetStore{})), mainWindow_(mainWindow) {}
  const ShellContext& context() const override { return context_; }
  NativeWindow nativeWindow(std::string_view label) const override { return label == "main" ? mainWindow_ : nullptr; }
  std::vector<std::string> windowLabels() const override { return {"main"}; }
  void postToMain(std::function<void()> task) override { task(); }
  void requestExit(int) override {}
  const std::vector<std::string>& commandLine() const override { return commandLine_; }
  ResourceTable& resources() override { return resources_; }

 private:
  ShellContext context_;
  NativeWindow mainWindow_;
  std::vector<std::string> commandLine_;
  ResourceTable resources_;
};

}  // namespace velmora::window::testing
