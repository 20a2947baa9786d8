/*
 * Decides each native call by its command key first and its caller second: a denied or ungranted
 * key is refused before the caller is looked at, and a granted key still needs an entry whose
 * origin and label both fit. The entries that fit go back with the answer. The builder fills the
 * maps that the check reads, so the check only makes sense on a built list.
 */
#include "context/access/command_access_list.h"

#include "context/access/capability.h"
#include "context/access/glob.h"

namespace velmora::access {
namespace {

bool anyMatches(const std::vector<std::string>& patterns, std::string_view label) {
  for (const std::string& pattern : patterns) {
    if (matchesPlainGlob(pattern, label)) return true;
  }
  return false;
}

bool originMatches(const GrantEntry& entry, const CallingPage& caller) {
  // Grants are for whole pages: a sub-frame, whatever it loaded, gets none.
  if (!caller.mainFrame) return false;
  if (entry.origin == GrantEntry::Origin::Local) return isAssetOriginUrl(caller.pageUrl);
  return matchesPlainGlob(entry.remoteUrlPattern, caller.pageUrl);
}

}  // namespace

AccessDecision CommandAccessList::check(std::string_view key, const CallingPage& caller) const {
  AccessDecision decision;
  if (key == kChannelFetchKey) {
    decision.allowed = true;
    return decision;
  }
  CommandKey parts = splitCommandKey(key);
  if (!parts.plugin) {
    decision.allowed = true;  // the application's own handler answers (it has no commands)
    return decision;
  }
  // Clears matched so that a refused decision carries no entries, then returns a copy of the
  // captured decision.
  auto refuse = [&] {
    decision.allowed = false;
    decision.matched.clear();
    decision.refusal = accessRefusalText(key);
    return decision;
  };
  // A denial counts by its key alone: its origin and label patterns are not consulted, so it beats
  // a grant for every caller.
  if (denials.find(key) != denials.end()) return refuse();
  auto granted = grants.find(key);
  if (granted == grants.end()) return refuse();
  // Goes through all entries instead of stopping at the first fit, because each one may carry its
  // own scopeId.
  for (const GrantEntry& entry : granted->second) {
    if (!originMatches(entry, caller)) continue;
    if (anyMatches(entry.windowPatterns, caller.windowLabel) ||
        anyMatches(entry.webviewPatterns, caller.webviewLabel)) {
      decision.matched.push_back(entry);
    }
  }
  if (decision.matched.empty()) return refuse();
  decision.allowed = true;
  return decision;
}

// The pointer leads into the familyScopes map, so it must not outlive this list.
const FamilyScope* CommandAccessList::familyScope(std::string_view family) const {
  auto it = familyScopes.find(family);
  return it == familyScopes.end() ? nullptr : &it->second;
}

CommandAccessList buildProgramAccessList() {
  CommandAccessList list;
  list.manifests = buildProgramManifests();
  ResolvedAccess resolved = resolveCapability(list.manifests, programCapability());
  list.grants = std::move(resolved.grants);
  list.denials = std::move(resolved.denials);
  list.commandScopes = std::move(resolved.commandScopes);
  list.familyScopes = std::move(resolved.familyScopes);
  return list;
}

}  // namespace velmora::access
