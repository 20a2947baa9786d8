#pragma once
// The page's notifications on the desktop's notification service
// (org.freedesktop.Notifications on the session bus). Every call is asynchronous
// and may take as long as the service needs: on a busy desktop a notification
// shows late but is never dropped, and the window never waits for the service.
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace velmora::window {

struct DesktopNotification {
  std::string title;
  std::string body;
  // A later notification with the same tag takes this one's place on the desktop.
  std::string tag;
  // The desktop names its default action (the click on the notification) with this.
  std::string openLabel;
  // The user clicked it in the desktop's list.
  std::function<void()> clicked;
  // The desktop took it away (dismissed, expired, replaced there).
  std::function<void()> closed;
};

class DesktopNotifications {
 public:
  // appName and desktopEntry tell the desktop whose notifications these are.
  DesktopNotifications(std::string appName, std::string desktopEntry);
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  // key names the notification for close(); each key is shown once.
  void show(std::uint64_t key, DesktopNotification notification);
  // The page took it back: it leaves the desktop too, even if the service has not answered yet.
  void close(std::uint64_t key);

 private:
  struct Shown {
    DesktopNotification notification;
    std::uint32_t replaces = 0;
    // The service's id once it has answered; 0 until then.
    std::uint32_t id = 0;
    bool sent = false;
    bool closedByPage = false;
  };

  static void onBus(GObject* source, GAsyncResult* result, gpointer data);
  static void onNotified(GObject* source, GAsyncResult* result, gpointer data);
  static void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                       GVariant* parameters, gpointer data);
  void send(std::uint64_t key);
  void closeOnDesktop(std::uint32_t id);
  std::map<std::uint64_t, Shown>::iterator findById(std::uint32_t id);

  std::string appName_;
  std::string desktopEntry_;
  GCancellable* cancellable_;
  GDBusConnection* bus_ = nullptr;
  guint signals_ = 0;
  std::map<std::uint64_t, Shown> shown_;
  // Shown before the session bus was at hand; sent once it is.
  std::vector<std::uint64_t> waiting_;
};

}  // namespace velmora::window
