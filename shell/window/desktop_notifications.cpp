/*
 * Shows page notifications through asynchronous D-Bus calls and carries the user's clicks and
 * closes back as callbacks. An entry in shown_ begins in show(), queues in waiting_ until onBus
 * has a connection, goes out in send() and gets the service's id in onNotified, after which
 * onSignal can match signals to it. Callers use their own key while the service uses its id, so
 * close() has to work at each of these stages. The callbacks run from the GLib main context and
 * must not touch the object once its cancellable is cancelled.
 */
#include "window/desktop_notifications.h"

#include "window/notifications_interface.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace velmora::window {
namespace {

using notifications_interface::kInterface;
using notifications_interface::kPath;
using notifications_interface::kService;

// Travels with one Notify call. It carries the key, not a pointer to the entry, so onNotified
// looks the entry up afresh.
struct NotifyCall {
  DesktopNotifications* owner;
  std::uint64_t key;
};

bool cancelled(const GError* error) { return error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

}  // namespace

DesktopNotifications::DesktopNotifications(std::string appName, std::string desktopEntry)
    : appName_(std::move(appName)), desktopEntry_(std::move(desktopEntry)), cancellable_(g_cancellable_new()) {
  g_bus_get(G_BUS_TYPE_SESSION, cancellable_, onBus, this);
}

DesktopNotifications::~DesktopNotifications() {
  // Answers still on their way find the cancellation and leave this object alone.
  g_cancellable_cancel(cancellable_);
  // bus_ is still null if onBus has not delivered a connection. onSignal gets the raw object
  // pointer, so the subscription has to end here. Notifications already on the desktop stay there.
  if (bus_) {
    if (signals_) g_dbus_connection_signal_unsubscribe(bus_, signals_);
    g_object_unref(bus_);
  }
  g_object_unref(cancellable_);
}

void DesktopNotifications::onBus(GObject*, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  // Tested before data is used: after a cancellation it points to a destroyed object.
  if (cancelled(error)) {
    g_error_free(error);
    return;
  }
  auto* self = static_cast<DesktopNotifications*>(data);
  if (!bus) {
    // No session bus: nothing can be shown, and the page is not kept waiting for it.
    g_warning("desktop notifications are off: no session bus (%s)", error ? error->message : "unknown error");
    if (error) g_error_free(error);
    self->shown_.clear();
    self->waiting_.clear();
    return;
  }
  self->bus_ = bus;
  // Subscribed before the queue goes out, so early signals are not missed. The null member name
  // lets both ActionInvoked and NotificationClosed through.
  self->signals_ = g_dbus_connection_signal_subscribe(bus, kService, kInterface, nullptr, kPath, nullptr,
                                                      G_DBUS_SIGNAL_FLAGS_NONE, onSignal, self, nullptr);
  for (std::uint64_t key : std::exchange(self->waiting_, {})) self->send(key);
}

void DesktopNotifications::show(std::uint64_t key, DesktopNotification notification) {
  Shown shown{std::move(notification)};
  // The same tag again: the desktop replaces the earlier notification in place.
  const std::string& tag = shown.notification.tag;
  if (!tag.empty()) {
    for (auto it = shown_.begin(); it != shown_.end(); ++it) {
      if (it->second.notification.tag != tag || it->second.closedByPage) continue;
      // With a known id, say 41, the new call carries replaces = 41 and the old entry goes without
      // its closed callback. With no id yet, close() drops the unsent entry or marks it to be
      // closed when its answer comes.
      if (it->second.id) {
        shown.replaces = it->second.id;
        shown_.erase(it);
      } else {
        close(it->first);
      }
      // The entry may be erased by now, so the iterator must not be advanced. A tag has at most
      // one open entry, so there is nothing more to find.
      break;
    }
  }
  shown_[key] = std::move(shown);
  if (bus_)
    send(key);
  else
    waiting_.push_back(key);
}

void DesktopNotifications::send(std::uint64_t key) {
  // at() relies on waiting_ and shown_ agreeing: close() removes an unsent key from both.
  Shown& shown = shown_.at(key);
  shown.sent = true;
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // Actions are pairs of id and label. onSignal compares against this same id, so the two must
  // change together.
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", shown.notification.openLabel.c_str());
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (!desktopEntry_.empty())
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(desktopEntry_.c_str()));
  // -1: the desktop's own expiry.
  GVariant* parameters = g_variant_new("(susssasa{sv}i)", appName_.c_str(), shown.replaces, "",
                                       shown.notification.title.c_str(), shown.notification.body.c_str(), &actions,
                                       &hints, -1);
  // No time limit: a slow service shows it late rather than not at all.
  g_dbus_connection_call(bus_, kService, kPath, kInterface, "Notify", parameters, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, G_MAXINT, cancellable_, onNotified, new NotifyCall{this, key});
}

void DesktopNotifications::onNotified(GObject* source, GAsyncResult* result, gpointer data) {
  // Frees the record on each path out, the cancelled one included, where owner must not be
  // followed.
  std::unique_ptr<NotifyCall> call(static_cast<NotifyCall*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (cancelled(error)) {
    g_error_free(error);
    return;
  }
  DesktopNotifications* self = call->owner;
  auto it = self->shown_.find(call->key);
  if (!reply) {
    g_warning("the desktop did not show a notification: %s", error ? error->message : "unknown error");
    if (error) g_error_free(error);
    if (it != self->shown_.end()) self->shown_.erase(it);
    return;
  }
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  if (it == self->shown_.end()) return;
  if (it->second.closedByPage) {
    self->shown_.erase(it);
    self->closeOnDesktop(id);
    return;
  }
  it->second.id = id;
}

// What happens depends on how far the entry got: unsent, it just leaves the queue; sent but
// unanswered, it is marked and stays for onNotified; answered, it is closed by id at once. An
// unknown or already marked key does nothing.
void DesktopNotifications::close(std::uint64_t key) {
  auto it = shown_.find(key);
  if (it == shown_.end() || it->second.closedByPage) return;
  if (!it->second.sent) {
    waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), key), waiting_.end());
    shown_.erase(it);
  } else if (!it->second.id) {
    // Closed once the service says which one it is.
    it->second.closedByPage = true;
  } else {
    const std::uint32_t id = it->second.id;
    shown_.erase(it);
    closeOnDesktop(id);
  }
}

// Callers have an id from the service, so bus_ is set. They erase the entry first, so a
// NotificationClosed that follows finds nothing and the closed callback does not run.
void DesktopNotifications::closeOnDesktop(std::uint32_t id) {
  g_dbus_connection_call(bus_, kService, kPath, kInterface, "CloseNotification", g_variant_new("(u)", id), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, cancellable_, nullptr, nullptr);
}

std::map<std::uint64_t, DesktopNotifications::Shown>::iterator DesktopNotifications::findById(std::uint32_t id) {
  // Unanswered entries hold id 0, so a signal carrying 0 must match none of them.
  return std::find_if(shown_.begin(), shown_.end(),
                      [id](const auto& entry) { return id && entry.second.id == id && !entry.second.closedByPage; });
}

void DesktopNotifications::onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                                    GVariant* parameters, gpointer data) {
  auto* self = static_cast<DesktopNotifications*>(data);
  const std::string name(signal);
  // The service's signals can also concern other programs' notifications; those ids find no entry.
  // The type is checked first because g_variant_get needs a matching format.
  if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    guint32 id = 0;
    const gchar* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    auto it = self->findById(id);
    if (it == self->shown_.end() || g_strcmp0(action, "default") != 0) return;
    // A copy: the handler may close the notification, which drops its entry.
    std::function<void()> clicked = it->second.notification.clicked;
    if (clicked) clicked();
  } else if (name == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    guint32 id = 0;
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    auto it = self->findById(id);
    if (it == self->shown_.end()) return;
    // Moved out and erased before the call, so the callback may show or close notifications
    // freely, and a repeated signal for this id finds nothing.
    std::function<void()> closed = std::move(it->second.notification.closed);
    self->shown_.erase(it);
    if (closed) closed();
  }
}

}  // namespace velmora::window
