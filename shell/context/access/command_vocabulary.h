#pragma once
// The words the page, the access list and the dispatcher share: the origin
// the shell serves its pages from, how a command key is spelled, and the text
// a refused call gets. Header only, so every layer can use it without a link
// dependency.
#include <string>
#include <string_view>

namespace velmora {

// Origin of the pages the shell serves from its embedded asset store, over its
// own scheme (WebKitGTK cannot serve plain http from memory).
inline constexpr std::string_view kAssetOrigin = "velmora://localhost";

// Commands of a family are called as "plugin:{family}|{command}".
inline constexpr std::string_view kPluginPrefix = "plugin:";

// The data channel's fetch command; it passes without any check.
inline constexpr std::string_view kChannelFetchKey = "plugin:__channel__|fetch";

// True for the asset origin itself and anything below it; "velmora://localhost.example"
// or "velmora://localhost:8080" is another origin.
constexpr bool isAssetOriginUrl(std::string_view url) {
  if (!url.starts_with(kAssetOrigin)) return false;
  std::string_view rest = url.substr(kAssetOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

// "plugin:fs|read_dir" -> {plugin, "fs", "read_dir"}; a key without the
// prefix is all command.
struct CommandKey {
  bool plugin = false;
  std::string_view family;
  std::string_view command;
};

constexpr CommandKey splitCommandKey(std::string_view key) {
  CommandKey out;
  if (!key.starts_with(kPluginPrefix)) {
    out.command = key;
    return out;
  }
  out.plugin = true;
  std::string_view rest = key.substr(kPluginPrefix.size());
  auto bar = rest.find('|');
  out.family = rest.substr(0, bar);
  if (bar != std::string_view::npos) {
    std::string_view command = rest.substr(bar + 1);
    out.command = command.substr(0, command.find('|'));
  }
  return out;
}

// What the page hears when an argument of a command is unusable.
inline std::string invalidArgsText(std::string_view name, std::string_view command, std::string_view why) {
  return "invalid args `" + std::string(name) + "` for command `" + std::string(command) + "`: " + std::string(why);
}

// What the page hears when the access list refuses a call.
inline std::string accessRefusalText(std::string_view key) {
  return "Command " + std::string(key) + " not allowed by ACL";
}

}  // namespace velmora
