#include "window/desktop_notifications.h"

#include "window/notifications_interface.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace velmora::window {
namespace {

using notifications_interface::kIntrospection;

// Runs the main context until the condition holds (or 20 s pass, which fails the test).
template <typename Condition>
bool runUntil(Condition condition) {
  // The condition is tested before the clock, so one that already holds succeeds without an
  // iteration. The iteration does not block; a blocking one could sleep past the deadline when no
  // event comes.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

// The desktop's notification service on a private session bus: it records every call and,
// while `holding`, keeps its answers to Notify back, as a busy desktop's service does.
struct RecordingService {
  struct Notified {
    std::string summary;
    std::string body;
    guint32 replaces;
    std::vector<std::string> actions;
    std::string desktopEntry;
  };
  GDBusConnection* connection = nullptr;
  guint nameOwner = 0;
  bool owned = false;
  bool holding = false;
  guint32 nextId = 41;
  std::vector<Notified> notified;
  // Notify calls not answered yet. Returning a value uses an invocation up, so each one may be
  // answered just once.
  std::vector<GDBusMethodInvocation*> held;
  std::vector<guint32> closed;

  explicit RecordingService(const char* address) {
    GError* error = nullptr;
    // A connection of its own, apart from the shared one that g_bus_get gives the client, so calls
    // and signals really cross the bus. The message bus flag makes it register there and get a
    // unique name.
    connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection) ADD_FAILURE() << error->message;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {onCall, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so whoever finds the name owned also
    // finds the object.
    g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications", node->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    g_dbus_node_info_unref(node);
    nameOwner = g_bus_own_name_on_connection(
        connection, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer self) { static_cast<RecordingService*>(self)->owned = true; },
        nullptr, this, nullptr);
    // The name is acquired through a main context callback. Without this wait the client's first
    // call could go out before anyone owns the name.
    EXPECT_TRUE(runUntil([this] { return owned; }));
  }
  ~RecordingService() {
    g_bus_unown_name(nameOwner);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
  }

  static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<RecordingService*>(data);
    if (g_strcmp0(method, "CloseNotification") == 0) {
      guint32 id = 0;
      g_variant_get(parameters, "(u)", &id);
      self->closed.push_back(id);
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    // The & formats borrow strings from parameters, while the @ formats hand out references that
    // are released below. The nulls skip the application name, the icon and the expiry.
    const gchar *summary, *body;
    guint32 replaces = 0;
    GVariant* actions = nullptr;
    GVariant* hints = nullptr;
    g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", nullptr, &replaces, nullptr, &summary, &body, &actions, &hints,
                  nullptr);
    Notified call{summary, body, replaces, {}, {}};
    gsize count = 0;
    // The array is newly allocated but its strings belong to actions. Only the array is freed, and
    // the strings are copied before actions is released.
    const gchar** items = g_variant_get_strv(actions, &count);
    call.actions.assign(items, items + count);
    g_free(items);
    const gchar* entry = nullptr;
    if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) call.desktopEntry = entry;
    g_variant_unref(actions);
    g_variant_unref(hints);
    self->notified.push_back(call);
    // Each call goes through held, even when it is answered at once, so there is a single path for
    // giving out ids.
    self->held.push_back(invocation);
    if (!self->holding) self->answer();
  }

  // Answers every Notify kept back so far, each with the next id.
  void answer() {
    for (GDBusMethodInvocation* invocation : held) {
      // A replacement keeps the id it names, as a real service does; other calls take the next
      // number. A first call gets 41, one replacing 41 gets 41 again, and the next new one gets
      // 42.
      const guint32 id = replacesOf(invocation) ? replacesOf(invocation) : nextId++;
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    }
    held.clear();
  }
  static guint32 replacesOf(GDBusMethodInvocation* invocation) {
    guint32 replaces = 0;
    // Child 1 of the Notify arguments is the id to replace, right after the application name.
    g_variant_get_child(g_dbus_method_invocation_get_parameters(invocation), 1, "u", &replaces);
    return replaces;
  }

  void emit(const char* signal, GVariant* parameters) {
    // The null destination makes it a broadcast, which reaches the client through its
    // subscription. The flush sends it out before the test goes on.
    g_dbus_connection_emit_signal(connection, nullptr, "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", signal, parameters, nullptr);
    g_dbus_connection_flush_sync(connection, nullptr, nullptr);
  }
};

class DesktopNotificationsTest : public testing::Test {
 protected:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    // Starting the test bus also points the session bus address of this process at it, so
    // g_bus_get inside DesktopNotifications connects here and not to the user's desktop.
    g_test_dbus_up(bus_);
  }
  void TearDown() override {
    // This waits for the shared session connection to go away, so the client must have released
    // it. The test's local objects are destroyed before TearDown, which takes care of that.
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }
  const char* address() { return g_test_dbus_get_bus_address(bus_); }

  GTestDBus* bus_ = nullptr;
};

// The counters are held by pointer and must outlive any signal handled for the notification. Left
// null, the callbacks do nothing.
DesktopNotification mail(const char* from, const char* tag, int* clicks = nullptr, int* closes = nullptr) {
  DesktopNotification n;
  n.title = from;
  n.body = "Engines\nThe analytical engine";
  n.tag = tag;
  n.openLabel = "Open";
  n.clicked = [clicks] { if (clicks) ++*clicks; };
  n.closed = [closes] { if (closes) ++*closes; };
  return n;
}

TEST_F(DesktopNotificationsTest, ALateServiceStillShowsItAndItsClickAndCloseComeBackOnce) {
  RecordingService service(address());
  service.holding = true;
  DesktopNotifications notifications("Velmora Mail", "com.velmora.mail");
  int clicks = 0;
  int closes = 0;
  // No main context iteration has run since the constructor, so the bus is not there yet: this one
  // goes through the waiting queue.
  notifications.show(7, mail("Ada Lovelace", "", &clicks, &closes));
  ASSERT_TRUE(runUntil([&] { return service.notified.size() == 1; }));
  // The service takes its time; nothing gives up meanwhile.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  // The result is ignored on purpose: the condition is just the 300 ms passing while the main
  // context keeps running.
  runUntil([&] { return std::chrono::steady_clock::now() > until; });
  service.answer();
  EXPECT_EQ(service.notified[0].summary, "Ada Lovelace");
  EXPECT_EQ(service.notified[0].body, "Engines\nThe analytical engine");
  EXPECT_EQ(service.notified[0].actions, (std::vector<std::string>{"default", "Open"}));
  EXPECT_EQ(service.notified[0].desktopEntry, "com.velmora.mail");

  // The service's signals reach the shell after its answer, in order.
  service.emit("ActionInvoked", g_variant_new("(us)", 41u, "default"));
  ASSERT_TRUE(runUntil([&] { return clicks == 1; }));
  service.emit("ActionInvoked", g_variant_new("(us)", 41u, "other-action"));
  service.emit("ActionInvoked", g_variant_new("(us)", 99u, "default"));  // someone else's
  service.emit("NotificationClosed", g_variant_new("(uu)", 41u, 2u));
  ASSERT_TRUE(runUntil([&] { return closes == 1; }));
  // The first close erased the entry, so this repeat and the click after it must leave both
  // counters at 1.
  service.emit("NotificationClosed", g_variant_new("(uu)", 41u, 2u));
  service.emit("ActionInvoked", g_variant_new("(us)", 41u, "default"));
  // A later notification's click comes after those two: once it is in, they were handled.
  int laterClicks = 0;
  notifications.show(8, mail("Grace Hopper", "", &laterClicks));
  ASSERT_TRUE(runUntil([&] { return service.notified.size() == 2; }));
  // The service is still holding, so the second notification needs its own answer, which gives it
  // id 42.
  service.answer();
  service.emit("ActionInvoked", g_variant_new("(us)", 42u, "default"));
  ASSERT_TRUE(runUntil([&] { return laterClicks == 1; }));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(closes, 1);
  // Closed by the desktop: the page's own close afterwards sends nothing.
  notifications.close(7);
  EXPECT_TRUE(service.closed.empty());
}

TEST_F(DesktopNotificationsTest, WhatThePageClosesLeavesTheDesktopEvenBeforeTheServiceAnswered) {
  RecordingService service(address());
  DesktopNotifications notifications("Velmora Mail", "com.velmora.mail");
  notifications.show(1, mail("Answered first", ""));
  // An empty held list means the service has answered with id 41, before holding starts for the
  // second one.
  ASSERT_TRUE(runUntil([&] { return service.notified.size() == 1 && service.held.empty(); }));
  service.holding = true;
  notifications.show(2, mail("Still unanswered", ""));
  ASSERT_TRUE(runUntil([&] { return service.notified.size() == 2; }));
  // Sent but without an id, so the entry is only marked. The second close sees the mark and
  // returns, and the answer with 42 then triggers a single CloseNotification.
  notifications.close(2);
  notifications.close(2);  // twice: still one close
  service.answer();        // id 42
  ASSERT_TRUE(runUntil([&] { return !service.closed.empty(); }));
  // The one with its id already known closes straight away.
  notifications.close(1);
  ASSERT_TRUE(runUntil([&] { return service.closed.size() == 2; }));
  // Order matters here: 42 was closed on its late answer, and 41 afterwards by the direct call.
  EXPECT_EQ(service.closed, (std::vector<guint32>{42u, 41u}));
}

TEST_F(DesktopNotificationsTest, TheSameTagReplacesTheEarlierNotificationInPlace) {
  RecordingService service(address());
  DesktopNotifications notifications("Velmora Mail", "com.velmora.mail");
  int clicksOfFirst = 0;
  int closesOfFirst = 0;
  notifications.show(1, mail("First", "velmora-mail-m1", &clicksOfFirst, &closesOfFirst));
  ASSERT_TRUE(runUntil([&] { return service.notified.size() == 1 && service.held.empty(); }));
  // Its click comes back: the shell knows the service's id for it.
  service.emit("ActionInvoked", g_variant_new("(us)", 41u, "default"));
  // An empty held list shows just that the service answered. The counted click proves that the
  // client has stored 41, so the next show takes the replace path and not the close path.
  ASSERT_TRUE(runUntil([&] { return clicksOfFirst == 1; }));
  int closesOfSecond = 0;
  notifications.show(2, mail("Second", "velmora-mail-m1", nullptr, &closesOfSecond));
  // An empty tag must not match anything, so this one goes out with replaces 0 and gets id 42.
  notifications.show(4, mail("Untagged", ""));
  ASSERT_TRUE(runUntil([&] { return service.notified.size() == 3 && service.held.empty(); }));
  EXPECT_EQ(service.notified[1].summary, "Second");
  EXPECT_EQ(service.notified[1].replaces, 41u);
  EXPECT_EQ(service.notified[2].replaces, 0u);
  // The id now belongs to the second: the desktop's close of it reaches that one only.
  service.emit("NotificationClosed", g_variant_new("(uu)", 41u, 1u));
  ASSERT_TRUE(runUntil([&] { return closesOfSecond == 1; }));
  // The first entry was dropped when the second took over its id, so its closed callback stays
  // silent even though the signal names 41.
  EXPECT_EQ(closesOfFirst, 0);
}

}  // namespace
}  // namespace velmora::window
