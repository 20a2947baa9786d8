// A stand-in for the desktop portal's file chooser (org.freedesktop.portal.Desktop
// on the session bus), for the desktop end-to-end tests and benches, which start
// it under dbus-run-session beside a shell run with GTK_USE_PORTAL=1: GTK's
// native chooser then asks this service instead of drawing a dialog, and the
// test decides what the user picks. GIO asks the portal too under that
// setting, so it also answers as a machine on a plain network would: online,
// no proxy. Each OpenFile answers with the path written
// in the file $VELMORA_FAKE_PORTAL_PICK at that moment (missing or empty: the
// user cancelled). It prints one line per call on standard output:
//   FAKE_PORTAL {"ready":true,"pid":…}        once it owns the name
//   FILE_CHOOSER {"method":…,"title":…,"filters":[…],"multiple":…,"directory":…,"picked":…}
#include <gio/gio.h>
#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

constexpr const char* kPath = "/org/freedesktop/portal/desktop";
// The order of the interfaces matters: main registers them by index, 0 for the file chooser, 1 for
// the network monitor and 2 for the proxy resolver. GDBus also checks calls against this text, so
// the handlers see only the methods and argument types declared here.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.portal.FileChooser">
    <method name="OpenFile">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/>
    </method>
    <method name="SaveFile">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.NetworkMonitor">
    <method name="GetStatus"><arg type="a{sv}" direction="out"/></method>
    <method name="GetAvailable"><arg type="b" direction="out"/></method>
    <method name="GetMetered"><arg type="b" direction="out"/></method>
    <method name="GetConnectivity"><arg type="u" direction="out"/></method>
    <method name="CanReach"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="b" direction="out"/></method>
    <property name="available" type="b" access="read"/>
    <property name="metered" type="b" access="read"/>
    <property name="connectivity" type="u" access="read"/>
    <property name="version" type="u" access="read"/>
    <signal name="changed"/>
  </interface>
  <interface name="org.freedesktop.portal.ProxyResolver">
    <method name="Lookup"><arg type="s" direction="in"/><arg type="as" direction="out"/></method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)";

// Shared by GetStatus, GetConnectivity and the connectivity property, so that the three cannot
// disagree.
constexpr guint32 kFullConnectivity = 4;

// Titles and paths may hold bytes that are not UTF-8; they are replaced in the dump, which would
// otherwise throw.
void print(const char* tag, const Json& value) {
  std::printf("%s %s\n", tag, value.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
  std::fflush(stdout);
}

// What the test wants picked now: the first line of the pick file.
std::string wantedPick() {
  const char* file = g_getenv("VELMORA_FAKE_PORTAL_PICK");
  if (!file) return {};
  // Opened afresh on each call, so a test can change the pick between two dialogs. A file that
  // cannot be opened leaves the line empty, which counts as a cancel.
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// The filters as the chooser offers them: [{name, patterns}].
Json filtersJson(GVariant* options) {
  Json out = Json::array();
  // Gives a new reference, or null when the option is absent or has another type; both cases are
  // reported as an empty list.
  GVariant* filters = g_variant_lookup_value(options, "filters", G_VARIANT_TYPE("a(sa(us))"));
  if (!filters) return out;
  GVariantIter iter;
  const gchar* name = nullptr;
  GVariant* rules = nullptr;
  g_variant_iter_init(&iter, filters);
  // The name is borrowed from the filters, but the rules come as a new reference that each round
  // must release. A filter "Images" with the rules (0, "*.png") and (0, "*.jpg") becomes
  // {"name":"Images","patterns":["*.png","*.jpg"]}; the number in each rule is read but not
  // reported.
  while (g_variant_iter_next(&iter, "(&s@a(us))", &name, &rules)) {
    Json patterns = Json::array();
    GVariantIter each;
    guint32 kind = 0;
    const gchar* pattern = nullptr;
    g_variant_iter_init(&each, rules);
    while (g_variant_iter_next(&each, "(u&s)", &kind, &pattern)) patterns.push_back(pattern);
    out.push_back(Json{{"name", name}, {"patterns", patterns}});
    g_variant_unref(rules);
  }
  g_variant_unref(filters);
  return out;
}

// A missing option, or one that is not a boolean, counts as false.
bool flag(GVariant* options, const char* key) {
  // Must be a gboolean, which is an int: the lookup writes that many bytes through the pointer,
  // more than a C++ bool holds.
  gboolean value = FALSE;
  return g_variant_lookup(options, key, "b", &value) && value;
}

// What the later signal needs, held as copies because the strings of the method call are gone once
// it has been replied to. One is made per call, and respond deletes it.
struct Answer {
  GDBusConnection* connection;
  std::string caller;
  std::string handle;
  std::string picked;
};

// The portal answers on the request object, to the caller alone, after the call has returned.
gboolean respond(gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  if (!answer->picked.empty()) {
    gchar* uri = g_filename_to_uri(answer->picked.c_str(), nullptr, nullptr);
    if (uri) g_variant_builder_add(&uris, "s", uri);
    g_free(uri);
  }
  GVariantBuilder results;
  g_variant_builder_init(&results, G_VARIANT_TYPE("a{sv}"));
  // The list goes out even when it is empty. Ending a builder gives a floating value which the
  // enclosing container takes over, so nothing here needs an unref.
  g_variant_builder_add(&results, "{sv}", "uris", g_variant_builder_end(&uris));
  // The first value of the signal is the outcome: 0 with the URI list for a pick, 1 with an empty
  // list when the pick was empty.
  g_dbus_connection_emit_signal(answer->connection, answer->caller.c_str(), answer->handle.c_str(),
                                "org.freedesktop.portal.Request", "Response",
                                g_variant_new("(u@a{sv})", answer->picked.empty() ? 1u : 0u, g_variant_builder_end(&results)),
                                nullptr);
  delete answer;
  return G_SOURCE_REMOVE;
}

void onNetworkCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                   GDBusMethodInvocation* invocation, gpointer) {
  const std::string name(method);
  if (name == "GetStatus") {
    GVariantBuilder status;
    g_variant_builder_init(&status, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&status, "{sv}", "available", g_variant_new_boolean(TRUE));
    g_variant_builder_add(&status, "{sv}", "metered", g_variant_new_boolean(FALSE));
    g_variant_builder_add(&status, "{sv}", "connectivity", g_variant_new_uint32(kFullConnectivity));
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a{sv})", g_variant_builder_end(&status)));
  } else if (name == "GetConnectivity") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", kFullConnectivity));
  } else {
    // Three methods reach this branch: GetAvailable and CanReach answer true, whatever host is
    // asked about, and GetMetered answers false.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", name != "GetMetered"));
  }
}

GVariant* onNetworkProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                            gpointer) {
  const std::string property(name);
  if (property == "available") return g_variant_new_boolean(TRUE);
  if (property == "metered") return g_variant_new_boolean(FALSE);
  if (property == "connectivity") return g_variant_new_uint32(kFullConnectivity);
  // Only the version is left at this point, since GDBus asks for declared properties alone.
  return g_variant_new_uint32(3);
}

void onProxyCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                 GDBusMethodInvocation* invocation, gpointer) {
  // The method name is not looked at because Lookup is the interface's only one. The answer means
  // a direct connection for whichever URI was asked.
  const gchar* direct[] = {"direct://", nullptr};
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", direct));
}

GVariant* onVersion(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**, gpointer) {
  return g_variant_new_uint32(1);
}

// Serves OpenFile and SaveFile in two steps: the call itself returns only the path of a request
// object, and the pick follows as a signal on that path.
void onMethodCall(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                  GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  const gchar* parent = nullptr;
  const gchar* title = nullptr;
  GVariant* options = nullptr;
  g_variant_get(parameters, "(&s&s@a{sv})", &parent, &title, &options);
  const gchar* token = nullptr;
  // The token is borrowed from the options, so it is copied into a string before they are
  // released.
  std::string tokenText = g_variant_lookup(options, "handle_token", "&s", &token) ? token : "fake";
  // The request object's path as the caller computes it: its unique name without ':' and '.' → '_'.
  std::string caller = sender + (sender[0] == ':' ? 1 : 0);
  for (char& c : caller) {
    if (c == '.') c = '_';
  }
  // A caller ":1.42" with the token "gtk7" gives
  // "/org/freedesktop/portal/desktop/request/1_42/gtk7". The caller listens on the path it worked
  // out itself, so a difference here would leave its dialog waiting.
  const std::string handle = std::string(kPath) + "/request/" + caller + "/" + tokenText;
  // SaveFile never reads the pick file and is therefore always answered as cancelled.
  const std::string picked = std::string(method) == "OpenFile" ? wantedPick() : std::string();
  // Printed before the options are released and the reply is sent, because the title and the
  // method name are borrowed from the call.
  print("FILE_CHOOSER", Json{{"method", method}, {"title", title}, {"filters", filtersJson(options)},
                             {"multiple", flag(options, "multiple")}, {"directory", flag(options, "directory")},
                             {"picked", picked}});
  g_variant_unref(options);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", handle.c_str()));
  // Queued behind the reply, so the caller has the handle before the signal comes. The sender is
  // passed in its original form, ":1.42", since it is the bus address the signal goes to, not part
  // of a path.
  g_idle_add(respond, new Answer{connection, sender, handle, picked});
}

GVariant* onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError** error,
                        gpointer) {
  if (std::string(name) == "version") return g_variant_new_uint32(3);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return nullptr;
}

}  // namespace

int main() {
  // Set once the name is held; it lets the name-lost callback tell a normal end, exit code 0, from
  // a failed start, exit code 2. Static, as are the tables below, because the callbacks cannot
  // capture.
  static bool owned = false;
  static const GDBusInterfaceVTable chooser = {onMethodCall, onGetProperty, nullptr, {}};
  static const GDBusInterfaceVTable network = {onNetworkCall, onNetworkProperty, nullptr, {}};
  static const GDBusInterfaceVTable proxy = {onProxyCall, onVersion, nullptr, {}};
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGTERM, [](gpointer l) { g_main_loop_quit(static_cast<GMainLoop*>(l)); return G_SOURCE_REMOVE; }, loop);
  g_bus_own_name(
      G_BUS_TYPE_SESSION, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection* connection, const gchar*, gpointer data) {
        auto* n = static_cast<GDBusNodeInfo*>(data);
        // All three interfaces live on the same object path. They are registered before the name
        // is requested, so a client that sees the name finds them there.
        g_dbus_connection_register_object(connection, kPath, n->interfaces[0], &chooser, nullptr, nullptr, nullptr);
        g_dbus_connection_register_object(connection, kPath, n->interfaces[1], &network, nullptr, nullptr, nullptr);
        g_dbus_connection_register_object(connection, kPath, n->interfaces[2], &proxy, nullptr, nullptr, nullptr);
      },
      [](GDBusConnection*, const gchar*, gpointer) {
        owned = true;
        print("FAKE_PORTAL", Json{{"ready", true}, {"pid", ::getpid()}});
      },
      [](GDBusConnection*, const gchar* name, gpointer) {
        // Losing the name after owning it is the session ending.
        if (owned) std::exit(0);
        std::fprintf(stderr, "fake portal: could not own %s\n", name);
        std::exit(2);
      },
      node, nullptr);
  g_main_loop_run(loop);
  return 0;
}
