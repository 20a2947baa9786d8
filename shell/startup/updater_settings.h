#pragma once
// The updater's settings, read from the configuration's "updater" plug-in
// entry when the family is set up. An entry that does not fit stops start-up.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::families {

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // feed address templates, in the order tried
  std::string pubkey;                  // Base64 of the minisign public-key file
  std::string windowsInstallMode = "passive";
  std::vector<std::string> installerArgs;
  bool dangerousInsecureTransportProtocol = false;
  bool dangerousAcceptInvalidCerts = false;
  bool dangerousAcceptInvalidHostnames = false;
};

// Throws std::runtime_error "error deserializing 'plugins.updater': {reason}".
UpdaterSettings parseUpdaterSettings(const nlohmann::json& entry);

}  // namespace velmora::families
