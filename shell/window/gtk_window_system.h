#pragma once
// The window shell on GTK 3 and WebKitGTK 4.1: event loop, windows and web
// views, the asset scheme, the bridge between page and dispatcher, and the
// navigation policy.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "window/application.h"
#include "window/desktop_notifications.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace velmora::window {

struct GtkWindowSystemOptions {
  // Opens an address with the system's handler; the default uses the desktop's
  // default application for the scheme.
  std::function<void(const std::string& url)> openExternally;
  // Folder name under the XDG data and cache folders ("com.velmora.mail").
  std::string dataFolderName = "com.velmora.mail";
  // Called for each new web view before it loads its first page (measuring
  // tools attach their own script handlers here).
  std::function<void(WebKitWebView* webview)> onWebViewCreated;
  // Where later starts on the same profile reach this instance; their request
  // brings the window to the front. None for test beds.
  std::shared_ptr<class InstanceListener> instance;
};

// One window with its one web view; the web view has the window's label.
struct ShellWindow {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* webview = nullptr;
  const WebViewSetup* setup = nullptr;
  class GtkWindowSystem* owner = nullptr;
  std::uint64_t pageId = 0;  // counts committed documents; stale channel messages are dropped
};

class GtkWindowSystem final : public WindowSystem {
 public:
  explicit GtkWindowSystem(GtkWindowSystemOptions options = {});
  ~GtkWindowSystem() override;

  void createEventLoop(const ShellConfig& config) override;
  CommandFamily makeWindowFamily(ShellHandle& shell) override;
  CommandFamily makeWebviewFamily(ShellHandle& shell) override;
  CommandFamily makeMenuFamily(ShellHandle& shell) override;
  int run(std::function<void()> onReady) override;
  void createWindow(const MainWindowSettings& settings, const WebViewSetup& setup) override;
  NativeWindow nativeWindow(std::string_view label) const override;
  std::vector<std::string> windowLabels() const override;
  void postToMain(std::function<void()> task) override;
  void quit(int exitCode) override;
  void deliverChannelMessage(const ChannelHub::Delivery& delivery) override;
  std::optional<RgbaPixels> decodeImage(const std::string& bytes) const override;

  const ShellWindow* find(std::string_view label) const;
  // The window that shows this web view, or nullptr.
  const ShellWindow* findByWebView(const WebKitWebView* webview) const;
  // What the asset scheme serves with (set with the first web view).
  const WebViewSetup* schemeSetup() const { return schemeSetup_; }
  const std::map<std::string, std::unique_ptr<ShellWindow>, std::less<>>& windows() const { return windows_; }
  void openExternally(const std::string& url) const;
  // Called when a window is gone; the loop ends with the last one.
  void forget(const std::string& label);
  // A later start handed over: the first window comes to the front.
  void answerLaterStart();

 private:
  WebKitWebContext* webContext(const WebViewSetup& setup);

  GtkWindowSystemOptions options_;
  WebKitWebContext* context_ = nullptr;
  // Where the user's answer to the notification prompt is kept; outlives the web views.
  std::string notificationDecisionPath_;
  // The pages' notifications on the desktop; outlives the web views (declared before them).
  std::unique_ptr<DesktopNotifications> notifications_;
  const WebViewSetup* schemeSetup_ = nullptr;
  std::map<std::string, std::unique_ptr<ShellWindow>, std::less<>> windows_;
  std::atomic<int> exitCode_{0};
  bool running_ = false;
};

}  // namespace velmora::window
