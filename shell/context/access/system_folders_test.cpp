/*
 * Checks that folders follow from a given environment and the text of a user-dirs file, not from
 * the account running the tests. The file's text is first parsed by itself, and the same rules are
 * then seen through SystemFolders, whose variables come from a map. One test uses a home that
 * should not exist, so the default names apply; another writes a real user-dirs file below the
 * temporary folder.
 */
#include "context/access/system_folders.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace velmora::access {
namespace {

TEST(UserDirsFile, ReadsEntriesAsTheFormatDefinesThem) {
  // Each line carries a rule of the format: a commented entry does not count, blanks around the
  // name and the equals sign do no harm, and a key given twice takes its last value, so TEMPLATES
  // ends as /home/u/b.
  const std::string file =
      "# comment XDG_DOCUMENTS_DIR=\"/nope\"\n"
      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      "  XDG_DOCUMENTS_DIR = \"$HOME/Dokumente\"\n"
      "XDG_DOWNLOAD_DIR=\"/data/dl/\"\n"
      "XDG_MUSIC_DIR=\"relative/music\"\n"
      "XDG_PICTURES_DIR=\"$HOMEsick/pics\"\n"
      "XDG_VIDEOS_DIR=\"$HOME/My \\\"Videos\\\"\"\n"
      "XDG_TEMPLATES_DIR=\"$HOME/a\"\nXDG_TEMPLATES_DIR=\"$HOME/b\"\n";
  struct Case {
    const char* key;
    std::optional<std::string> value;
  };
  // DOWNLOAD loses its trailing slash. PICTURES gives nothing because $HOME counts only as a whole
  // name: $HOMEsick stays unexpanded and so is not absolute.
  for (const auto& c : std::vector<Case>{{"DESKTOP", "/home/u/Desktop"},
                                         {"DOCUMENTS", "/home/u/Dokumente"},
                                         {"DOWNLOAD", "/data/dl"},
                                         {"MUSIC", std::nullopt},
                                         {"PICTURES", std::nullopt},
                                         {"VIDEOS", "/home/u/My \"Videos\""},
                                         {"TEMPLATES", "/home/u/b"},
                                         {"PUBLICSHARE", std::nullopt}}) {
    EXPECT_EQ(parseUserDirsEntry(file, c.key, "/home/u"), c.value) << c.key;
  }
}

// The lookup holds its own copy of the map, so the result stays usable after vars is gone. A name
// missing from the map reads as unset, which differs from set but empty.
SystemFolders withEnv(std::map<std::string, std::string> vars) {
  return SystemFolders(
      [vars](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(std::string(name));
        return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
      },
      "/opt/velmora");
}

TEST(SystemFolders, BaseFoldersFollowTheXdgRules) {
  // No user-dirs file below this fake home: the user folders take their default names.
  const SystemFolders defaults = withEnv({{"HOME", "/nonexistent/u/"}});
  const SystemFolders custom =
      withEnv({{"HOME", "/nonexistent/u"}, {"XDG_DATA_HOME", "/srv/data"}, {"XDG_CONFIG_HOME", "conf"}});
  struct Case {
    const SystemFolders* folders;
    BaseDirectory directory;
    std::optional<std::string> folder;
  };
  for (const auto& c : std::vector<Case>{
           {&defaults, BaseDirectory::Home, "/nonexistent/u"},
           {&defaults, BaseDirectory::AppData, "/nonexistent/u/.local/share/com.velmora.mail"},
           {&defaults, BaseDirectory::AppLocalData, "/nonexistent/u/.local/share/com.velmora.mail"},
           {&defaults, BaseDirectory::AppConfig, "/nonexistent/u/.config/com.velmora.mail"},
           {&defaults, BaseDirectory::Document, "/nonexistent/u/Documents"},
           {&defaults, BaseDirectory::Download, "/nonexistent/u/Downloads"},
           {&defaults, BaseDirectory::Picture, "/nonexistent/u/Pictures"},
           {&defaults, BaseDirectory::Desktop, "/nonexistent/u/Desktop"},
           {&defaults, BaseDirectory::Runtime, std::nullopt},
           {&defaults, BaseDirectory::Temp, "/tmp"},
           {&defaults, BaseDirectory::Resource, "/opt/velmora"},
           {&custom, BaseDirectory::AppData, "/srv/data/com.velmora.mail"},
           {&custom, BaseDirectory::Config, "/nonexistent/u/.config"},  // a relative XDG value is ignored
       }) {
    EXPECT_EQ(c.folders->folder(c.directory), c.folder) << baseDirectoryName(c.directory);
  }
  // Without HOME in the injected environment the home folder is unknown; the password database is
  // not expected to step in here.
  EXPECT_EQ(withEnv({}).folder(BaseDirectory::Home), std::nullopt);
  EXPECT_EQ(defaults.variable("$APPLOCALDATA"), defaults.folder(BaseDirectory::AppLocalData));
  EXPECT_EQ(defaults.variable("$NOPE"), std::nullopt);
}

TEST(SystemFolders, AUserDirsFileWithoutAUsableEntryFallsBackToTheDefaultName) {
  // The process id keeps test runs at the same time out of each other's folder.
  const std::filesystem::path home = std::filesystem::temp_directory_path() / ("velmora-userdirs-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home / ".config");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before any folder is asked for.
  std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n"
                                                        "XDG_MUSIC_DIR=\"relative/music\"\n";
  const SystemFolders folders = withEnv({{"HOME", home.string()}});
  EXPECT_EQ(folders.folder(BaseDirectory::Download), (home / "Fetched").string());
  EXPECT_EQ(folders.folder(BaseDirectory::Document), (home / "Documents").string());
  EXPECT_EQ(folders.folder(BaseDirectory::Audio), (home / "Music").string());
  EXPECT_EQ(folders.variable("$DOCUMENT"), (home / "Documents").string());
  // Reached even when a check above fails, since EXPECT carries on where ASSERT would return and
  // leave the folder behind.
  std::filesystem::remove_all(home);
}

TEST(SystemFolders, NumbersAreTheOnesThePageSends) {
  EXPECT_EQ(baseDirectoryFromNumber(6), BaseDirectory::Document);
  EXPECT_EQ(baseDirectoryFromNumber(21), BaseDirectory::Home);
  // 0 and 24 lie just outside the enum's range of 1 to 23.
  EXPECT_EQ(baseDirectoryFromNumber(0), std::nullopt);
  EXPECT_EQ(baseDirectoryFromNumber(24), std::nullopt);
}

}  // namespace
}  // namespace velmora::access
