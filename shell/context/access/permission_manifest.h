#pragma once
// Permission manifests: each command family's vocabulary of named
// permissions and groups, from which the program's grants are resolved.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::access {

struct NamedPermission {
  std::string identifier;                  // lower-case words joined by "-"
  std::vector<std::string> allowCommands;  // command names, "_"-joined
  std::vector<std::string> denyCommands;
  std::optional<std::vector<nlohmann::json>> scopeAllow;
  std::optional<std::vector<nlohmann::json>> scopeDeny;
  std::optional<std::string> description;
  // Room the record keeps for per-platform codes and a non-zero number;
  // no family fills them.
  std::optional<std::vector<std::uint8_t>> byteCodes;
  std::optional<std::uint64_t> nonZeroNumber;
};

struct PermissionGroup {
  std::string identifier;  // "default" for a manifest's default group
  std::string description;
  // Identifiers of the same manifest, or full references ("core:path:default").
  std::vector<std::string> members;
};

struct FamilyPermissionManifest {
  std::optional<PermissionGroup> defaultGroup;
  std::map<std::string, NamedPermission> permissions;  // by identifier
  std::map<std::string, PermissionGroup> groups;       // by identifier
  std::optional<nlohmann::json> scopeSchema;
};

// The app family's command that reports the window shell's own version.
inline constexpr std::string_view kShellVersionCommand = "shell_version";

// Manifest key ("fs", "core:window", "core") -> manifest, in byte order.
using ManifestTable = std::map<std::string, FamilyPermissionManifest>;

// The sixteen manifests of the families this program knows, generated from
// each family's command list and naming rules.
ManifestTable buildProgramManifests();

}  // namespace velmora::access
