/*
 * Turns a path argument into a resolved absolute path and judges that result, so a caller has to
 * go on with the returned string and not with the one it passed in. The order is fixed: parent
 * steps, relative paths, link resolution, shell folders, deny patterns, allow patterns, picked
 * paths. Folders named by a variable and picked paths go through the same link resolution as the
 * argument, so both sides compare in the same form. A mutex guards the picks, which other threads
 * may add to during a test.
 */
#include "context/access/fs_scope.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace velmora::access {
namespace {

// On Linux removable media appear below these roots, the counterpart of
// "/Volumes" elsewhere; the entry itself is kept as written.
const std::vector<std::string_view> kRemovableMediaRoots = {"/media", "/run/media"};

// A count of 0 gives "/", so the shortest prefix that resolveLinks tries is the root.
std::string joinComponents(const std::vector<std::string_view>& parts, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    out += '/';
    out += parts[i];
  }
  return out.empty() ? "/" : out;
}

// Given a null buffer, realpath allocates its result with malloc, hence the free deleter. It fails
// when the path does not exist, which resolveLinks takes as the signal to try a shorter prefix.
std::optional<std::string> realPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

std::string appendComponents(std::string base, const std::vector<std::string_view>& parts, std::size_t from) {
  for (std::size_t i = from; i < parts.size(); ++i) {
    // Avoids a double slash when the resolved prefix is the root, which already ends in one.
    if (base.empty() || base.back() != '/') base += '/';
    base += parts[i];
  }
  return base;
}

// A folder for a pattern: its links resolved where it exists, so that it
// compares with resolved paths.
std::string resolvedFolder(std::string_view folder) {
  return resolveLinks(normalizePath(folder), FinalLink::Follow);
}

}  // namespace

bool hasParentComponent(std::string_view path) {
  for (std::string_view part : splitPathComponents(path)) {
    if (part == "..") return true;
  }
  return false;
}

std::string normalizePath(std::string_view path) {
  auto parts = splitPathComponents(path);
  return joinComponents(parts, parts.size());
}

std::string resolveLinks(const std::string& path, FinalLink finalLink) {
  auto parts = splitPathComponents(path);
  std::size_t limit = parts.size();
  // With Keep, "/home/u/link" is resolved only as far as "/home/u" and "link" is appended
  // untouched, so the result names the link and not its target.
  if (finalLink == FinalLink::Keep && limit > 0) --limit;
  // Longest prefix that exists, resolved by the system; the rest cannot hold
  // links because it does not exist yet.
  for (std::size_t n = limit;; --n) {
    // For "/home/u/new/f" where only "/home/u" exists, n runs 4, 3, 2; the third try resolves, and
    // "new" and "f" are appended from index 2.
    std::string prefix = joinComponents(parts, n);
    if (auto resolved = realPath(prefix)) return appendComponents(*resolved, parts, n);
    // n is unsigned, so the loop has to end here before the decrement wraps it.
    if (n == 0) break;
  }
  return path;
}

FsScope::FsScope(FamilyScope familyScope, SystemFolders folders, std::shared_ptr<PickedPaths> picked)
    : familyScope_(std::move(familyScope)), folders_(std::move(folders)), picked_(std::move(picked)) {}

void FsScope::appendPatterns(const nlohmann::json& entry, std::vector<PathPattern>& out) const {
  // An entry of another shape, such as one with a "url" key, adds no pattern and raises no error.
  if (!entry.is_object() || !entry.contains("path") || !entry["path"].is_string()) return;
  const std::string text = entry["path"].get<std::string>();
  if (text.starts_with('$')) {
    auto slash = text.find('/');
    std::string name = text.substr(0, slash);
    std::string suffix = slash == std::string::npos ? "" : text.substr(slash);
    // A folder the system does not have admits nothing.
    if (auto folder = folders_.variable(name)) out.push_back(PathPattern::fromFolder(resolvedFolder(*folder), suffix));
    return;
  }
  out.push_back(PathPattern::fromGlob(text));
  constexpr std::string_view kVolumes = "/Volumes";
  if (text == kVolumes || text.starts_with(std::string(kVolumes) + "/")) {
    std::string suffix = text.substr(kVolumes.size());
    for (std::string_view root : kRemovableMediaRoots) out.push_back(PathPattern::fromFolder(root, suffix));
  }
}

FsScope::Compiled FsScope::compile(const std::vector<FamilyScope>& commandScopes) const {
  // Compiled for each test: the user folders may appear or move while the
  // program runs, and a dozen patterns cost nothing next to the file work.
  Compiled compiled;
  auto add = [&](const FamilyScope& scope) {
    for (const auto& entry : scope.allow) appendPatterns(entry, compiled.allow);
    for (const auto& entry : scope.deny) appendPatterns(entry, compiled.deny);
  };
  add(familyScope_);
  // The lists are pooled, so a deny entry from one command scope also cuts into what the family
  // scope allows.
  for (const FamilyScope& scope : commandScopes) add(scope);
  return compiled;
}

Result<std::string> FsScope::admit(std::string_view argName, std::string_view command, std::string_view path,
                                   FinalLink finalLink, const std::vector<FamilyScope>& commandScopes) const {
  auto forbidden = [](std::string_view what) { return Refusal{"forbidden path: " + std::string(what)}; };
  // Has to come before link resolution, where the system would follow a ".." that normalizePath
  // leaves in place.
  if (hasParentComponent(path)) return Refusal{invalidArgsText(argName, command, kTraversalError)};
  if (path.empty() || path.front() != '/') return forbidden(path);
  const std::string resolved = resolveLinks(normalizePath(path), finalLink);

  // Runs ahead of the patterns and the picks, so neither an allow entry nor a picked parent folder
  // opens these folders.
  for (const std::string& own : folders_.shellPrivateFolders()) {
    const std::string folder = resolvedFolder(own);
    // The character after the folder must be a slash; otherwise a sibling such as
    // "com.velmora.mail-other" would be taken for a part of "com.velmora.mail".
    if (resolved == folder || (resolved.size() > folder.size() && resolved.starts_with(folder) && resolved[folder.size()] == '/'))
      return forbidden(resolved);
  }
  Compiled compiled = compile(commandScopes);
  for (const PathPattern& deny : compiled.deny) {
    if (deny.matches(resolved)) return forbidden(resolved);
  }
  bool allowed = false;
  for (const PathPattern& allow : compiled.allow) {
    if (allow.matches(resolved)) {
      allowed = true;
      break;
    }
  }
  // Picks widen the allow side only; a path that a deny pattern matches has already been refused.
  if (!allowed) allowed = picked_->admits(resolved);
  if (!allowed) return forbidden(resolved);
  return resolved;
}

void PickedPaths::addFolder(std::string_view folder, bool recursive) {
  // Resolved before the lock is taken, so that file system work does not hold up a running test.
  std::string base = resolvedFolder(folder);
  std::lock_guard lock(mutex_);
  patterns_.push_back(PathPattern::fromFolder(base, ""));
  patterns_.push_back(PathPattern::fromFolder(base, recursive ? "/**" : "/*"));
}

void PickedPaths::addFile(std::string_view file) {
  std::string base = resolvedFolder(file);
  std::lock_guard lock(mutex_);
  patterns_.push_back(PathPattern::fromFolder(base, ""));
}

bool PickedPaths::admits(std::string_view resolvedPath) const {
  std::lock_guard lock(mutex_);
  for (const PathPattern& pattern : patterns_) {
    if (pattern.matches(resolvedPath)) return true;
  }
  return false;
}

}  // namespace velmora::access
