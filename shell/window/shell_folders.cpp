#include "window/shell_folders.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace velmora::window {
namespace {

// What the web engine writes into its data folder.
constexpr const char* kWebDataEntries[] = {
    "storage",     "localstorage",   "databases", "mediakeys",           "deviceidhashsalts",
    "serviceworkers", "itp", "resourceLoadStatistics", "hsts-storage.sqlite", "cookies.sqlite",
};

std::string below(const std::string& folder, const std::string& name) { return folder + "/" + name; }

void moveIfNew(const std::string& from, const std::string& to) {
  struct stat info {};
  if (::lstat(from.c_str(), &info) != 0 || ::lstat(to.c_str(), &info) == 0) return;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(to).parent_path(), ec);
  if (::rename(from.c_str(), to.c_str()) != 0)
    std::fprintf(stderr, "[shell] could not move %s to %s: %s\n", from.c_str(), to.c_str(), std::strerror(errno));
}

}  // namespace

ShellFolders shellFolders(const access::SystemFolders& system, const std::string& folderName) {
  ShellFolders folders;
  const std::string stateBase = system.shellStateFolder().value_or("/tmp/" + folderName + "-state");
  // The state folder's own name follows the folder name, so test runs that pick another keep apart.
  folders.state = below(stateBase.substr(0, stateBase.rfind('/')), folderName);
  folders.webData = below(folders.state, "web-data");
  folders.notificationDecision = below(folders.state, "notification-permission");
  folders.instanceLock = below(folders.state, "instance.lock");
  const std::string cacheBase = system.folder(access::BaseDirectory::Cache).value_or("/tmp");
  folders.webCache = below(cacheBase, folderName);
  const std::string dataBase = system.folder(access::BaseDirectory::Data).value_or("/tmp");
  folders.legacyData = below(dataBase, folderName);
  return folders;
}

void moveLegacyShellState(const ShellFolders& folders) {
  // Once only, on the first start that has the state folder: afterwards a file the page
  // writes under an old name (a forged answer, say) is never taken in.
  struct stat info {};
  if (::lstat(folders.state.c_str(), &info) == 0) return;
  std::error_code ec;
  std::filesystem::create_directories(folders.state, ec);
  if (ec) {
    std::fprintf(stderr, "[shell] could not create %s: %s\n", folders.state.c_str(), ec.message().c_str());
    return;
  }
  std::filesystem::permissions(folders.state, std::filesystem::perms::owner_all, ec);
  for (const char* entry : kWebDataEntries) moveIfNew(below(folders.legacyData, entry), below(folders.webData, entry));
  moveIfNew(below(folders.legacyData, "notification-permission"), folders.notificationDecision);
}

}  // namespace velmora::window
