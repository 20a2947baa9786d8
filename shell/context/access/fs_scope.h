#pragma once
// The fs family's path test: refuses parent-folder steps, resolves symbolic
// links, then admits a path only inside the family scope's folders or a
// folder the user picked in the folder dialog during this run, and never one
// inside the shell's own folders (web view storage, kept answers).
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/access/command_access_list.h"
#include "context/access/glob.h"
#include "context/access/system_folders.h"
#include "context/result.h"

namespace velmora::access {

// Whether the command acts on what a final symbolic link points to (read,
// write, list) or on the link itself (remove, rename).
enum class FinalLink { Follow, Keep };

inline constexpr std::string_view kTraversalError =
    "cannot traverse directory, rewrite the path without the use of `../`";

// True when the path has a ".." component.
bool hasParentComponent(std::string_view path);

// "/a//b/./c/" -> "/a/b/c"; no link resolution, keeps "..".
std::string normalizePath(std::string_view path);

// Resolves every symbolic link in the path's existing prefix (and in the
// final component with FinalLink::Follow); the missing rest is appended as
// written.
std::string resolveLinks(const std::string& normalizedAbsolutePath, FinalLink finalLink);

// Files and folders the user picked in a dialog during this run. Shared by
// the dialog family, which adds to it, and the fs family, which tests against
// it; it lives in memory only, so a restart forgets every pick.
class PickedPaths {
 public:
  // The folder itself and either everything below it or only its direct
  // entries.
  void addFolder(std::string_view folder, bool recursive);
  // A picked file joins alone.
  void addFile(std::string_view file);
  bool admits(std::string_view resolvedPath) const;

 private:
  mutable std::mutex mutex_;  // dialogs add while file commands test
  std::vector<PathPattern> patterns_;
};

class FsScope {
 public:
  FsScope(FamilyScope familyScope, SystemFolders folders,
          std::shared_ptr<PickedPaths> picked = std::make_shared<PickedPaths>());

  // Admits one path argument of a command: the path absolute, normalised and
  // with its links resolved, or the refusal. argName and command only shape
  // the traversal refusal. commandScopes are the own scopes of the grants that
  // admitted the call; they join the family scope.
  Result<std::string> admit(std::string_view argName, std::string_view command, std::string_view path,
                   FinalLink finalLink = FinalLink::Follow,
                   const std::vector<FamilyScope>& commandScopes = {}) const;

  PickedPaths& picked() const { return *picked_; }

 private:
  struct Compiled {
    std::vector<PathPattern> allow;
    std::vector<PathPattern> deny;
  };

  FamilyScope familyScope_;
  SystemFolders folders_;
  std::shared_ptr<PickedPaths> picked_;

  Compiled compile(const std::vector<FamilyScope>& commandScopes) const;
  void appendPatterns(const nlohmann::json& entry, std::vector<PathPattern>& out) const;
};

}  // namespace velmora::access
