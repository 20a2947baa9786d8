/*
 * Tests where the shell's folders lie and how an earlier profile moves into them, inside a
 * temporary home folder. The paths are worked out from a made-up environment, so the real user's
 * folders are not involved. Working them out creates nothing, which matters because the move runs
 * only while the state folder does not exist.
 */
#include "window/shell_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace velmora::window {
namespace {

namespace fs = std::filesystem;

// Reads the bytes as they are, white space included; a missing file gives an empty string.
std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class ShellFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so it needs this writable string and
    // not a temporary.
    std::string tmpl = (fs::temp_directory_path() / "velmora-folders-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    // Symbolic links in the temporary path are resolved, so that comparing paths as text cannot
    // fail over them.
    home = fs::canonical(tmpl);
    // Only HOME is set, so the folders fall back to their defaults below it. The lookup copies the
    // map and does not depend on this local variable.
    const std::map<std::string, std::string> env = {{"HOME", home.string()}};
    folders = shellFolders(access::SystemFolders([env](std::string_view n) -> std::optional<std::string> {
                             auto it = env.find(std::string(n));
                             return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
                           }),
                           "com.velmora.mail");
    legacy = home / ".local" / "share" / "com.velmora.mail";
  }
  void TearDown() override { fs::remove_all(home); }

  fs::path home, legacy;
  ShellFolders folders;
};

TEST_F(ShellFoldersTest, TheShellsStateLiesOutsideTheApplicationDataFolder) {
  EXPECT_EQ(folders.state, (home / ".local" / "state" / "com.velmora.mail").string());
  EXPECT_EQ(folders.webData, folders.state + "/web-data");
  EXPECT_EQ(folders.notificationDecision, folders.state + "/notification-permission");
  EXPECT_EQ(folders.webCache, (home / ".cache" / "com.velmora.mail").string());
  EXPECT_EQ(folders.legacyData, legacy.string());
}

// A profile of an earlier version keeps its mail storage and the user's
// answer; what the page itself wrote into the folder stays where it is.
TEST_F(ShellFoldersTest, AnEarlierProfilesStorageAndAnswerMoveOnceAndThePagesFilesStay) {
  fs::create_directories(legacy / "storage" / "origin");
  std::ofstream(legacy / "storage" / "origin" / "IndexedDB.sqlite3") << "mail";
  fs::create_directories(legacy / "localstorage");
  std::ofstream(legacy / "notification-permission") << "allowed\n";
  // This name is not among the entries the web engine writes, so the move has to leave it behind.
  std::ofstream(legacy / "archive-index.json") << "the page's own";

  moveLegacyShellState(folders);

  EXPECT_EQ(readBytes(fs::path(folders.webData) / "storage" / "origin" / "IndexedDB.sqlite3"), "mail");
  EXPECT_TRUE(fs::is_directory(fs::path(folders.webData) / "localstorage"));
  EXPECT_EQ(readBytes(folders.notificationDecision), "allowed\n");
  EXPECT_FALSE(fs::exists(legacy / "storage"));
  EXPECT_FALSE(fs::exists(legacy / "notification-permission"));
  EXPECT_EQ(readBytes(legacy / "archive-index.json"), "the page's own");

  // Later: a file the page writes under the old name is never taken in.
  fs::remove(folders.notificationDecision);
  // The kept answer was removed first because an existing target would by itself prevent the move.
  // Now only the state folder's existence, which ends the second call early, can keep this file
  // out.
  std::ofstream(legacy / "notification-permission") << "allowed\n";
  moveLegacyShellState(folders);
  EXPECT_FALSE(fs::exists(folders.notificationDecision));
  // The folder is open to its owner alone (0700), whatever the umask allowed when it was created.
  EXPECT_EQ(fs::status(folders.state).permissions() & fs::perms::all, fs::perms::owner_all);
}

}  // namespace
}  // namespace velmora::window
