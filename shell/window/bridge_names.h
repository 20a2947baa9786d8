#pragma once
// Names the native side and the page scripts share.
#include <string_view>

namespace velmora::window {

// The script world that holds the bridge forwarder and the reply handler.
inline constexpr std::string_view kBridgeWorldName = "velmora-bridge";
// The reply handler's name under window.webkit.messageHandlers (that world only).
inline constexpr std::string_view kBridgeHandlerName = "velmoraBridge";
// The handler the page-language script posts to (in the bridge world).
inline constexpr std::string_view kLanguageHandlerName = "velmoraLanguage";
// Function of the forwarder that takes one channel message.
inline constexpr std::string_view kChannelMessageFunction = "__velmoraChannelMessage";
// A ShellChannel as it arrives among the arguments.
inline constexpr std::string_view kChannelArgPrefix = "__CHANNEL__:";

}  // namespace velmora::window
