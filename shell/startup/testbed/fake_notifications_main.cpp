// A stand-in for the desktop's notification service (org.freedesktop.Notifications
// on the session bus), for the desktop end-to-end tests, which start it under
// dbus-run-session beside the shell. It prints one line per call on standard
// output:
//   FAKE_NOTIFICATIONS {"ready":true,"pid":…}       once it owns the name
//   NOTIFY {"id":…,"app_name":…,"summary":…,"body":…,"actions":[…],"hints":{…},"replaces_id":…}
//   CLOSE {"id":…}                                   CloseNotification from the client
// SIGUSR1 clicks the latest notification the way a user does: ActionInvoked
// with the "default" action, then NotificationClosed with reason 2 (dismissed).
// VELMORA_FAKE_NOTIFICATIONS_ANSWER_MS makes it answer every call that many
// milliseconds late, as a desktop's service does on a busy machine.
#include <gio/gio.h>
#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "window/notifications_interface.h"

namespace {

using Json = nlohmann::json;

using velmora::window::notifications_interface::kIntrospection;
using velmora::window::notifications_interface::kInterface;
using velmora::window::notifications_interface::kPath;

// State shared by the method handler and the SIGUSR1 handler; both run from the main loop, so it
// needs no lock. Ids start at 1 because 0 means "replaces nothing" in a Notify call, and latest at
// 0 means nothing was shown yet.
struct Service {
  GDBusConnection* connection = nullptr;
  guint32 nextId = 1;
  guint32 latest = 0;
};

// Invalid UTF-8 in a client's text is replaced in the dump instead of throwing, and the flush gets
// each line at once to a test reading through a pipe.
void print(const char* tag, const Json& value) {
  std::printf("%s %s\n", tag, value.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
  std::fflush(stdout);
}

// Hints as JSON: texts, numbers and flags as they are; anything else by its type.
Json hintsJson(GVariant* hints) {
  Json out = Json::object();
  GVariantIter iter;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  g_variant_iter_init(&iter, hints);
  // The key is borrowed from the hints, while each value comes with its own reference, given back
  // at the end of the loop body. A hint of type (iiibiiay), for example, becomes the text
  // "<(iiibiiay)>".
  while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
      out[key] = g_variant_get_string(value, nullptr);
    else if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
      out[key] = static_cast<bool>(g_variant_get_boolean(value));
    else if (g_variant_is_of_type(value, G_VARIANT_TYPE_BYTE))
      out[key] = g_variant_get_byte(value);
    else if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32))
      out[key] = g_variant_get_int32(value);
    else if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
      out[key] = g_variant_get_uint32(value);
    else
      out[key] = std::string("<") + g_variant_get_type_string(value) + ">";
    g_variant_unref(value);
  }
  return out;
}

// Replies once on each path, and the reply gives up the invocation. The parameters and the strings
// borrowed from them belong to it, so they have to be printed before the reply.
void answer(Service* service, GDBusMethodInvocation* invocation) {
  const std::string name(g_dbus_method_invocation_get_method_name(invocation));
  GVariant* parameters = g_dbus_method_invocation_get_parameters(invocation);
  if (name == "GetCapabilities") {
    const gchar* caps[] = {"actions", "body", "persistence", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
  } else if (name == "GetServerInformation") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "velmora-tests", "1.0", "1.2"));
  } else if (name == "Notify") {
    const gchar *appName, *icon, *summary, *body;
    guint32 replaces = 0;
    gint32 timeout = 0;
    GVariant* actions = nullptr;
    GVariant* hints = nullptr;
    g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &appName, &replaces, &icon, &summary, &body, &actions, &hints,
                  &timeout);
    // New notifications get 1, 2, 3. A Notify with replaces_id 1 then keeps id 1, becomes the
    // latest again and leaves the counter alone.
    const guint32 id = replaces ? replaces : service->nextId++;
    service->latest = id;
    Json actionList = Json::array();
    gsize count = 0;
    // Only the array is allocated here; its strings still live in actions, which must therefore
    // outlast the copy into JSON.
    const gchar** items = g_variant_get_strv(actions, &count);
    for (gsize i = 0; i < count; ++i) actionList.push_back(items[i]);
    g_free(items);
    print("NOTIFY", Json{{"id", id}, {"app_name", appName}, {"app_icon", icon}, {"summary", summary}, {"body", body},
                         {"actions", actionList}, {"hints", hintsJson(hints)}, {"replaces_id", replaces}});
    g_variant_unref(actions);
    g_variant_unref(hints);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
  } else if (name == "CloseNotification") {
    guint32 id = 0;
    g_variant_get(parameters, "(u)", &id);
    print("CLOSE", Json{{"id", id}});
    // A null value is the empty reply. The signal after it carries reason 3, a close asked for by
    // the client, where a click sends 2.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    g_dbus_connection_emit_signal(service->connection, nullptr, kPath, kInterface, "NotificationClosed",
                                  g_variant_new("(uu)", id, 3u), nullptr);
  } else {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s",
                                          name.c_str());
  }
}

guint answerDelayMs() {
  const char* value = std::getenv("VELMORA_FAKE_NOTIFICATIONS_ANSWER_MS");
  // Text that does not begin with a number parses as 0, the same as no delay.
  return value ? static_cast<guint>(std::strtoul(value, nullptr, 10)) : 0;
}

// Carries one call across its delay and is freed by the timer callback after the reply. The
// service pointer stays good because main keeps the service in static storage.
struct LateAnswer {
  Service* service;
  GDBusMethodInvocation* invocation;
};

void onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                  GDBusMethodInvocation* invocation, gpointer data) {
  auto* service = static_cast<Service*>(data);
  static const guint delay = answerDelayMs();
  // A delayed call gets a timer of its own and the loop keeps running: at 500, two calls arriving
  // 100 ms apart are also answered about 100 ms apart.
  if (delay == 0) return answer(service, invocation);
  // The answer takes the invocation's reference with it.
  g_timeout_add(delay, [](gpointer late) {
    auto* call = static_cast<LateAnswer*>(late);
    answer(call->service, call->invocation);
    delete call;
    return G_SOURCE_REMOVE;
  }, new LateAnswer{service, invocation});
}

// GLib runs this from the main loop, not in signal context, so printing and D-Bus calls are
// allowed. Returning G_SOURCE_CONTINUE keeps the handler installed for the next click.
gboolean clickLatest(gpointer data) {
  auto* service = static_cast<Service*>(data);
  if (!service->latest || !service->connection) return G_SOURCE_CONTINUE;
  print("CLICKED", Json{{"id", service->latest}});
  g_dbus_connection_emit_signal(service->connection, nullptr, kPath, kInterface, "ActionInvoked",
                                g_variant_new("(us)", service->latest, "default"), nullptr);
  g_dbus_connection_emit_signal(service->connection, nullptr, kPath, kInterface, "NotificationClosed",
                                g_variant_new("(uu)", service->latest, 2u), nullptr);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
  // Static, so that the lambdas below, which GLib takes as plain function pointers and which
  // cannot capture, can still name it.
  static Service service;
  static const GDBusInterfaceVTable vtable = {onMethodCall, nullptr, nullptr, {}};
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGUSR1, clickLatest, &service);
  g_unix_signal_add(SIGTERM, [](gpointer l) { g_main_loop_quit(static_cast<GMainLoop*>(l)); return G_SOURCE_REMOVE; }, loop);
  g_bus_own_name(
      G_BUS_TYPE_SESSION, kInterface, G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection* connection, const gchar*, gpointer data) {
        // This callback runs before the name is requested, so the object is in place by the time
        // the ready line is printed.
        auto* n = static_cast<GDBusNodeInfo*>(data);
        service.connection = connection;
        g_dbus_connection_register_object(connection, kPath, n->interfaces[0], &vtable, &service, nullptr, nullptr);
      },
      [](GDBusConnection*, const gchar*, gpointer) { print("FAKE_NOTIFICATIONS", Json{{"ready", true}, {"pid", ::getpid()}}); },
      [](GDBusConnection*, const gchar* name, gpointer) {
        std::fprintf(stderr, "fake notifications: could not own %s\n", name);
        std::exit(2);
      },
      node, nullptr);
  g_main_loop_run(loop);
  return 0;
}
