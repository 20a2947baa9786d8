/*
 * Turns the updater's JSON entry into an UpdaterSettings, field by field, and stops at the first
 * value that does not fit. Refusals go through one helper that throws std::runtime_error with a
 * fixed prefix, so a caller gets either a complete result or an exception. Keys the parser does
 * not look up are ignored, and an optional setting that is absent keeps the struct's default.
 */
#include "startup/updater_settings.h"

#include "context/shell_config.h"

namespace velmora::families {

namespace {

[[noreturn]] void fail(const std::string& reason) {
  throw std::runtime_error("error deserializing 'plugins.updater': " + reason);
}

std::string text(const nlohmann::json& value, const std::string& field) {
  if (!value.is_string()) fail("invalid type for field `" + field + "`: expected a string");
  return value.get<std::string>();
}

// A switch is off when absent or null. Anything else must be a real boolean: "yes" or 1 is
// refused, not converted.
bool flag(const nlohmann::json& entry, const char* field) {
  auto it = entry.find(field);
  if (it == entry.end() || it->is_null()) return false;
  if (!it->is_boolean()) fail(std::string("invalid type for field `") + field + "`: expected a boolean");
  return it->get<bool>();
}

}  // namespace

UpdaterSettings parseUpdaterSettings(const nlohmann::json& entry) {
  if (entry.is_null()) fail("the entry is missing");
  if (!entry.is_object()) fail("expected an object");
  UpdaterSettings s;

  auto endpoints = entry.find("endpoints");
  if (endpoints != entry.end() && !endpoints->is_null()) {
    if (!endpoints->is_array()) fail("invalid type for field `endpoints`: expected a list of addresses");
    for (const auto& e : *endpoints) {
      std::string address = text(e, "endpoints");
      // One bad address refuses the whole entry; it is not dropped from the list.
      if (!parseUrl(address)) fail("invalid address in `endpoints`: " + address);
      s.endpoints.push_back(std::move(address));
    }
  }

  // Null does not count as absent here, unlike for the endpoints: it reaches text() and is refused
  // as a wrong type.
  auto pubkey = entry.find("pubkey");
  if (pubkey == entry.end()) fail("missing field `pubkey`");
  s.pubkey = text(*pubkey, "pubkey");

  if (auto windows = entry.find("windows"); windows != entry.end() && !windows->is_null()) {
    if (!windows->is_object()) fail("invalid type for field `windows`: expected an object");
    if (auto mode = windows->find("installMode"); mode != windows->end()) {
      s.windowsInstallMode = text(*mode, "installMode");
      // The match is exact, case included, so "Quiet" is refused. Without this key the default
      // "passive" stands.
      if (s.windowsInstallMode != "passive" && s.windowsInstallMode != "basicUi" && s.windowsInstallMode != "quiet")
        fail("unknown variant `" + s.windowsInstallMode + "` for field `installMode`, expected one of `basicUi`, `quiet`, `passive`");
    }
    if (auto args = windows->find("installerArgs"); args != windows->end() && !args->is_null()) {
      if (!args->is_array()) fail("invalid type for field `installerArgs`: expected a list of strings");
      for (const auto& a : *args) s.installerArgs.push_back(text(a, "installerArgs"));
    }
  }
  s.dangerousInsecureTransportProtocol = flag(entry, "dangerousInsecureTransportProtocol");
  s.dangerousAcceptInvalidCerts = flag(entry, "dangerousAcceptInvalidCerts");
  s.dangerousAcceptInvalidHostnames = flag(entry, "dangerousAcceptInvalidHostnames");
  return s;
}

}  // namespace velmora::families
