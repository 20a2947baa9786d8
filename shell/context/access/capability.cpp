/*
 * Turns a capability into the grants, denials and scopes that calls are checked against. Each
 * permission reference is split into manifest and identifier, then followed through groups down to
 * single permissions. A permission that names commands adds entries under keys such as
 * "plugin:fs|exists"; one that names none adds its scope to the whole family. References are taken
 * in order and their results pile up in one Resolver, so a command reached twice gets two entries.
 * A reference that cannot be resolved throws, and no partial result is returned.
 */
#include "context/access/capability.h"

#include <functional>

namespace velmora::access {
namespace {

constexpr int kMaxGroupDepth = 16;  // groups nest shallowly; this only stops cycles

// Holds the manifests and the capability by reference, so both must outlive it.
struct Resolver {
  const ManifestTable& manifests;
  const Capability& capability;
  ResolvedAccess out;
  // Ids are unique only within one Resolver; the results of two resolutions cannot be merged
  // without renumbering.
  std::uint64_t nextScopeId = 1;

  // Entries of one capability differ only in their scope id; a call granted without a scope of its
  // own gets an empty one.
  GrantEntry entryFor(std::optional<std::uint64_t> scopeId) const {
    GrantEntry entry;
    entry.origin = capability.origin;
    entry.remoteUrlPattern = capability.remoteUrlPattern;
    entry.windowPatterns = capability.windows;
    entry.webviewPatterns = capability.webviews;
    entry.scopeId = scopeId;
    return entry;
  }

  // The reference is passed only to name the culprit in the error text.
  const FamilyPermissionManifest& manifest(const std::string& key, const std::string& reference) const {
    auto it = manifests.find(key);
    if (it == manifests.end()) throw UnknownPermission("unknown permission manifest in " + reference);
    return it->second;
  }

  // Calls visit(manifestKey, permission) for every permission the reference
  // reaches, in member order.
  void expand(const std::string& reference, int depth,
              const std::function<void(const std::string&, const NamedPermission&)>& visit) const {
    // The first call has depth 0, so depth 16 is still followed and 17 throws. Without this, a
    // group that contains itself would recurse until the stack ran out.
    if (depth > kMaxGroupDepth) throw UnknownPermission("permission groups nest too deeply at " + reference);
    PermissionReference ref = splitPermissionReference(reference);
    const FamilyPermissionManifest& m = manifest(ref.manifest, reference);
    const PermissionGroup* group = nullptr;
    // "default" is looked up before the named groups, and groups before permissions, so a group
    // hides a permission with the same identifier.
    if (ref.identifier == "default") {
      if (!m.defaultGroup) throw UnknownPermission("no default group in " + reference);
      group = &*m.defaultGroup;
    } else if (auto g = m.groups.find(ref.identifier); g != m.groups.end()) {
      group = &g->second;
    }
    if (group) {
      for (const std::string& member : group->members) {
        // A member with a colon is a complete reference and may lead to another manifest. One
        // without stays in the current manifest: "write-all" inside an "fs" group becomes
        // "fs:write-all".
        bool full = member.find(':') != std::string::npos;
        expand(full ? member : ref.manifest + ":" + member, depth + 1, visit);
      }
      return;
    }
    auto p = m.permissions.find(ref.identifier);
    if (p == m.permissions.end()) throw UnknownPermission("unknown permission " + reference);
    visit(ref.manifest, p->second);
  }

  void add(const CapabilityReference& reference) {
    const bool ownScope = !reference.scopeAllow.empty() || !reference.scopeDeny.empty();
    std::optional<std::uint64_t> scopeId;
    expand(reference.reference, 0, [&](const std::string& manifestKey, const NamedPermission& permission) {
      const std::string family = familyOfManifest(manifestKey);
      const bool namesCommands = !permission.allowCommands.empty() || !permission.denyCommands.empty();
      // The id is taken at the first permission that names commands and shared by the later ones
      // of this reference, so its scope is stored once. A reference that reaches no commands uses
      // up no id.
      if (namesCommands && ownScope && !scopeId) {
        scopeId = nextScopeId++;
        out.commandScopes[*scopeId] = FamilyScope{reference.scopeAllow, reference.scopeDeny};
      }
      for (const std::string& command : permission.allowCommands) {
        out.grants["plugin:" + family + "|" + command].push_back(entryFor(scopeId));
      }
      for (const std::string& command : permission.denyCommands) {
        out.denials["plugin:" + family + "|" + command].push_back(entryFor(scopeId));
      }
      if (!namesCommands) {
        // operator[] creates the family's scope if it is new; otherwise the additions below go
        // after those of earlier references.
        FamilyScope& scope = out.familyScopes[family];
        if (permission.scopeAllow) {
          scope.allow.insert(scope.allow.end(), permission.scopeAllow->begin(), permission.scopeAllow->end());
        }
        if (permission.scopeDeny) {
          scope.deny.insert(scope.deny.end(), permission.scopeDeny->begin(), permission.scopeDeny->end());
        }
        scope.allow.insert(scope.allow.end(), reference.scopeAllow.begin(), reference.scopeAllow.end());
        scope.deny.insert(scope.deny.end(), reference.scopeDeny.begin(), reference.scopeDeny.end());
        // Removes the entry made above when nothing was added, so a family is listed only if it
        // has a scope. It must come last, since erasing ends the life of what scope refers to.
        if (scope.allow.empty() && scope.deny.empty()) out.familyScopes.erase(family);
      }
    });
  }
};

}  // namespace

PermissionReference splitPermissionReference(const std::string& reference) {
  // The last colon splits, because manifest keys may contain one themselves. "fs", ":x" and "fs:"
  // all throw, so neither part is ever empty.
  auto colon = reference.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == reference.size()) {
    throw UnknownPermission("malformed permission reference " + reference);
  }
  return {reference.substr(0, colon), reference.substr(colon + 1)};
}

std::string familyOfManifest(const std::string& manifestKey) {
  // The colon belongs to the prefix: "core:window" gives "window", while plain "core" and "fs"
  // come back unchanged.
  constexpr std::string_view prefix = "core:";
  if (manifestKey.starts_with(prefix)) return manifestKey.substr(prefix.size());
  return manifestKey;
}

ResolvedAccess resolveCapability(const ManifestTable& manifests, const Capability& capability) {
  Resolver resolver{manifests, capability, {}};
  for (const CapabilityReference& reference : capability.permissions) resolver.add(reference);
  return std::move(resolver.out);
}

Capability programCapability() {
  auto ref = [](std::string r) { return CapabilityReference{std::move(r), {}, {}}; };
  std::vector<nlohmann::json> fsFolders;
  // Each folder gives two entries, one for the folder itself and one for what lies beneath it, so
  // six folders make twelve.
  for (const char* folder : {"$HOME", "$DOCUMENT", "$DOWNLOAD", "$APPDATA", "$APPLOCALDATA", "/Volumes"}) {
    fsFolders.push_back({{"path", folder}});
    fsFolders.push_back({{"path", std::string(folder) + "/**"}});
  }
  Capability c;
  c.windows = {"main"};
  c.origin = GrantEntry::Origin::Local;
  // Some commands are named both by a family's default and by a reference of their own, which
  // gives them two entries. The folders are attached to "fs:scope", which names no commands, so
  // they apply to the whole fs family and not to a single command.
  c.permissions = {
      ref("core:default"),
      ref("dialog:default"),
      ref("dialog:allow-open"),
      ref("fs:default"),
      ref("fs:allow-exists"),
      ref("fs:allow-mkdir"),
      ref("fs:allow-read-dir"),
      ref("fs:allow-read-text-file"),
      ref("fs:allow-write-text-file"),
      ref("fs:allow-copy-file"),
      ref("fs:allow-remove"),
      ref("fs:allow-rename"),
      CapabilityReference{"fs:scope", std::move(fsFolders), {}},
      ref("opener:default"),
      ref("opener:allow-reveal-item-in-dir"),
      ref("opener:allow-open-path"),
      ref("process:allow-restart"),
      ref("transfer:default"),
      ref("updater:default"),
  };
  return c;
}

}  // namespace velmora::access
