#pragma once
// Scripts the shell adds to pages served from the asset origin (top frame
// only), compiled into the executable as resources.
#include <string>

namespace velmora::window {

// Main world: defines ShellBridge and ShellChannel around the invoke key.
std::string bridgeShimScript(const std::string& invokeKey);
// Isolated world: relays ShellBridge calls to the native handler with the
// page's real origin, and replies and channel messages back.
std::string bridgeForwarderScript(const std::string& invokeKey);
// Replaces alert (non-blocking "plugin:dialog|message") and confirm (a
// promise of "plugin:dialog|confirm").
std::string dialogPageScript();
// Hands qualifying link clicks to "plugin:opener|open_url".
std::string openerLinkInterceptionScript();
// Isolated world: tells the shell the language the page shows (its root
// element's lang) over the handler kLanguageHandlerName.
std::string pageLanguageScript();

}  // namespace velmora::window
