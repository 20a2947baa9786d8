/*
 * Decides whether an address or path may be opened: both public checks pass their key, "url" or
 * "path", to check(), which asks matches() for a scope entry whose glob fits the value.
 */
#include "context/access/opener_scope.h"

#include "context/access/glob.h"

namespace velmora::access {

bool OpenerScope::matches(std::string_view key, std::string_view value) const {
  auto entryMatches = [&](const nlohmann::json& entry) {
    // The contains() test must come first: on a const object, operator[] needs the key to exist.
    // Entries of another shape count as no match.
    return entry.is_object() && entry.contains(key) && entry[std::string(key)].is_string() &&
           matchesPlainGlob(entry[std::string(key)].get<std::string>(), value);
  };
  // Deny entries are read first, so one hit outweighs any allow entry. With no hit in either list
  // the answer is no.
  for (const auto& entry : scope_.deny) {
    if (entryMatches(entry)) return false;
  }
  for (const auto& entry : scope_.allow) {
    if (entryMatches(entry)) return true;
  }
  return false;
}

Result<void> OpenerScope::check(std::string_view key, std::string_view value,
                                std::optional<std::string_view> program) const {
  // A named program skips the scope test, so even an allowed address is refused.
  if (!program && matches(key, value)) return {};
  std::string refusal = "Not allowed to open " + std::string(key) + " " + std::string(value);
  if (program) refusal += " with " + std::string(*program);
  return Refusal{std::move(refusal)};
}

Result<void> OpenerScope::checkUrl(std::string_view url, std::optional<std::string_view> program) const {
  return check("url", url, program);
}

Result<void> OpenerScope::checkPath(std::string_view path, std::optional<std::string_view> program) const {
  return check("path", path, program);
}

}  // namespace velmora::access
