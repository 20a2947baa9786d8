/*
 * Gives the callers and the answering side one shared set of D-Bus names and signatures, so that
 * the two cannot drift apart.
 */
#pragma once
// The desktop's notification service on the session bus, as the shell calls it and as the
// stand-ins of the tests answer it.
namespace velmora::window::notifications_interface {

// The bus name and the interface name are the same text but fill different places in a call.
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// The arguments carry no names, so order and type are the whole contract: Notify takes
// (susssasa{sv}i) and returns one u, the id that CloseNotification takes and both signals carry
// first.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

}  // namespace velmora::window::notifications_interface
