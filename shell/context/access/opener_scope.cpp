#include "context/access/opener_scope.h"

#include "context/access/glob.h"

namespace velmora::access {

bool OpenerScope::matches(std::string_view key, std::string_view value) const {
  auto entryMatches = [&](const nlohmann::json& entry) {
    return entry.is_object() && entry.contains(key) && entry[std::string(key)].is_string() &&
           matchesPlainGlob(entry[std::string(key)].get<std::string>(), value);
  };
  for (const auto& entry : scope_.deny) {
    if (entryMatches(entry)) return false;
  }
  for (const auto& entry : scope_.allow) {
    if (entryMatches(entry)) return true;
  }
  return false;
}

std::optional<std::string> OpenerScope::checkUrl(std::string_view url, std::optional<std::string_view> program) const {
  if (!program && matches("url", url)) return std::nullopt;
  std::string error = "Not allowed to open url " + std::string(url);
  if (program) error += " with " + std::string(*program);
  return error;
}

std::optional<std::string> OpenerScope::checkPath(std::string_view path, std::optional<std::string_view> program) const {
  if (!program && matches("path", path)) return std::nullopt;
  std::string error = "Not allowed to open path " + std::string(path);
  if (program) error += " with " + std::string(*program);
  return error;
}

}  // namespace velmora::access
