#pragma once
// Where the shell keeps its own state: the web view's storage, its cache and
// the user's kept answers. None of it lies where the page's file commands
// reach (the fs scope refuses these folders), so a page cannot rewrite its
// own storage or grant itself a permission for the next start.
#include <string>

#include "context/access/system_folders.h"

namespace velmora::window {

struct ShellFolders {
  std::string state;                 // the shell's state folder
  std::string webData;               // the web view's storage (local storage, IndexedDB, ...)
  std::string webCache;              // the web view's cache
  std::string notificationDecision;  // the user's answer to the notification prompt
  std::string instanceLock;          // held by the one instance of this profile
  std::string legacyData;            // where earlier versions kept the storage and the answer
};

// The folders for this user, named by the folder name ("com.velmora.mail"):
// state below $XDG_STATE_HOME, cache below $XDG_CACHE_HOME.
ShellFolders shellFolders(const access::SystemFolders& system, const std::string& folderName);

// Moves the web view's storage and the kept answer out of the application-data
// folder, where earlier versions kept them, into the state folder, on the first
// start that makes that folder; later starts never look at the old place.
void moveLegacyShellState(const ShellFolders& folders);

}  // namespace velmora::window
