#pragma once
// The compiled-in access list: which native commands a page may call, from
// which window and origin, and the family-wide scopes that limit what the fs
// and opener families may touch. Built once, read-only afterwards.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/access/command_vocabulary.h"
#include "context/access/permission_manifest.h"

namespace velmora::access {

struct GrantEntry {
  enum class Origin { Local, Remote };
  Origin origin = Origin::Local;
  std::string remoteUrlPattern;              // only for Origin::Remote
  std::vector<std::string> windowPatterns;   // glob patterns over window labels
  std::vector<std::string> webviewPatterns;  // glob patterns over web-view labels
  std::optional<std::uint64_t> scopeId;      // into commandScopes

  bool operator==(const GrantEntry&) const = default;
};

// Scope entries are JSON objects with one key: "path" (fs) or "url" (opener).
struct FamilyScope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;

  bool operator==(const FamilyScope&) const = default;
};

// Command key -> every entry that grants (or denies) it; never merged.
using CommandGrant = std::map<std::string, std::vector<GrantEntry>, std::less<>>;
using CommandScopes = std::map<std::uint64_t, FamilyScope>;
using FamilyScopes = std::map<std::string, FamilyScope, std::less<>>;

// Who is calling: the window and web view labels and the calling document.
struct CallingPage {
  std::string_view windowLabel;
  std::string_view webviewLabel;
  std::string_view pageUrl;  // address of the calling document
  bool mainFrame = true;     // false for a call from a sub-frame
};

struct AccessDecision {
  bool allowed = false;
  std::vector<GrantEntry> matched;  // the entries that admitted the call
  std::string refusal;              // "Command {key} not allowed by ACL"

  explicit operator bool() const { return allowed; }
};

class CommandAccessList {
 public:
  ManifestTable manifests;
  CommandGrant grants;
  CommandGrant denials;
  CommandScopes commandScopes;
  FamilyScopes familyScopes;

  // The access check for one call. Keys without "plugin:" pass unchecked;
  // the dispatcher then answers them as not found.
  AccessDecision check(std::string_view key, const CallingPage& caller) const;

  // The family-wide scope of a family, or nullptr.
  const FamilyScope* familyScope(std::string_view family) const;
};

// The program's access list: its capability resolved against its manifests.
CommandAccessList buildProgramAccessList();

}  // namespace velmora::access
