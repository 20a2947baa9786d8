/*
 * Builds the page scripts by filling placeholders in texts compiled into the program; scripts
 * without placeholders are returned as plain copies. The same invoke key has to go into the shim
 * and the forwarder.
 */
#include "window/page_scripts.h"

#include <nlohmann/json.hpp>
#include <string_view>

#include "window/bridge_names.h"
#include "window/byte_tickets.h"

namespace velmora::window {

namespace scripts {
extern const std::string_view bridge_shim;
extern const std::string_view bridge_forwarder;
extern const std::string_view dialog;
extern const std::string_view opener_links;
extern const std::string_view page_language;
}  // namespace scripts

namespace {
std::string replaceOnce(std::string_view text, std::string_view placeholder, std::string_view value) {
  std::string out(text);
  // Replaces the first occurrence only, and returns the text unchanged when the placeholder is
  // missing, without reporting it.
  auto at = out.find(placeholder);
  if (at != std::string::npos) out.replace(at, placeholder.size(), value);
  return out;
}
}  // namespace

std::string bridgeShimScript(const std::string& invokeKey) {
  // As JSON string literals, so no key character can end the script's string.
  std::string script = replaceOnce(scripts::bridge_shim, "__VELMORA_INVOKE_KEY__", nlohmann::json(invokeKey).dump());
  script = replaceOnce(script, "__VELMORA_BYTES_PATH__", nlohmann::json(std::string(kBytesPath)).dump());
  return replaceOnce(script, "__VELMORA_BYTES_KEY_HEADER__", nlohmann::json(std::string(kBytesKeyHeader)).dump());
}

std::string bridgeForwarderScript(const std::string& invokeKey) {
  // The handler name goes in without quotes because the script uses it as a property name, as in
  // messageHandlers.velmoraBridge.
  std::string script = replaceOnce(scripts::bridge_forwarder, "__VELMORA_HANDLER__", kBridgeHandlerName);
  // dump() adds the quotes itself, so the template holds the bare placeholder: a"b becomes "a\"b".
  // It throws if the key is not valid UTF-8.
  return replaceOnce(script, "__VELMORA_INVOKE_KEY__", nlohmann::json(invokeKey).dump());
}

std::string dialogPageScript() { return std::string(scripts::dialog); }

std::string openerLinkInterceptionScript() { return std::string(scripts::opener_links); }

std::string pageLanguageScript() { return std::string(scripts::page_language); }

}  // namespace velmora::window
