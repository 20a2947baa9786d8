#pragma once
// A capability names permissions of the manifests for a set of windows and a
// page origin; resolving it yields the grants and scopes the access list
// checks against.
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/access/command_access_list.h"
#include "context/access/permission_manifest.h"

namespace velmora::access {

struct CapabilityReference {
  std::string reference;                   // "fs:allow-exists", "core:default"
  std::vector<nlohmann::json> scopeAllow;  // the reference's own scope entries
  std::vector<nlohmann::json> scopeDeny;
};

struct Capability {
  std::vector<CapabilityReference> permissions;
  std::vector<std::string> windows;   // window-label patterns
  std::vector<std::string> webviews;  // web-view-label patterns
  GrantEntry::Origin origin = GrantEntry::Origin::Local;
  std::string remoteUrlPattern;       // with Origin::Remote
};

struct ResolvedAccess {
  CommandGrant grants;
  CommandGrant denials;
  CommandScopes commandScopes;
  FamilyScopes familyScopes;
};

// Thrown for a reference to a manifest or identifier that does not exist.
class UnknownPermission : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// "core:window:default" -> {"core:window", "default"}: split at the last ":".
struct PermissionReference {
  std::string manifest;
  std::string identifier;
};
PermissionReference splitPermissionReference(const std::string& reference);

// The family name a manifest's commands are addressed by ("core:window" ->
// "window").
std::string familyOfManifest(const std::string& manifestKey);

ResolvedAccess resolveCapability(const ManifestTable& manifests, const Capability& capability);

// The one capability of this program: the main window, the shell's own pages.
Capability programCapability();

}  // namespace velmora::access
