/*
 * Checks the path functions in two parts: a table of pure text cases, then folder lookup against a
 * temporary home folder. The lookup test replaces the environment with a map, so the user's real
 * settings play no part.
 */
#include "families/path/path_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace velmora::families::paths {
namespace {

TEST(PathCommands, FollowPosixPathRules) {
  struct Case {
    std::string in, normalized, dir, base, ext;
  };
  // The dir column shows that dirname does not normalize: "/a//b/./c/" keeps its double slash and
  // dot step.
  for (const auto& c : std::vector<Case>{
           {"/a/b/c.eml", "/a/b/c.eml", "/a/b", "c.eml", ".eml"},
           {"/a//b/./c/", "/a/b/c", "/a//b/.", "c", ""},
           {"a/../../b", "../b", "a/../..", "b", ""},
           {"/../x", "/x", "/..", "x", ""},
           {"/", "/", "/", "", ""},
           {"", ".", ".", "", ""},
           {".bashrc", ".bashrc", ".", ".bashrc", ""},
           {"archive.tar.gz", "archive.tar.gz", ".", "archive.tar.gz", ".gz"},
           {"name.", "name.", ".", "name.", "."},
       }) {
    EXPECT_EQ(normalize(c.in), c.normalized) << c.in;
    EXPECT_EQ(dirname(c.in), c.dir) << c.in;
    EXPECT_EQ(basename(c.in), c.base) << c.in;
    EXPECT_EQ(extname(c.in), c.ext) << c.in;
  }
  EXPECT_EQ(basename("/a/c.eml", ".eml"), "c");
  EXPECT_EQ(basename("/a/.eml", ".eml"), ".eml");
  EXPECT_TRUE(isAbsolute("/x"));
  EXPECT_FALSE(isAbsolute("x/y"));
  // The empty part is skipped, and "../Mail" then cancels "Velmora Mail".
  EXPECT_EQ(join({"/home/u", "Velmora Mail", "", "../Mail"}), "/home/u/Mail");
  EXPECT_EQ(join({}), ".");
  // "/b" ends the walk from the right, so neither "a" nor the cwd appears; "c" is cancelled by
  // "..".
  EXPECT_EQ(resolve({"a", "/b", "c", "../d"}, "/cwd"), "/b/d");
  EXPECT_EQ(resolve({"a", "b"}, "/cwd"), "/cwd/a/b");
}

TEST(PathCommands, ResolveDirectoryNamesTheFolderOrSaysItIsMissing) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "velmora-path-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const fs::path home = tmpl;
  fs::create_directories(home / ".config");
  std::map<std::string, std::string> env = {{"HOME", home.string()}};
  // Only HOME is defined; any other variable reads as unset.
  access::SystemFolders folders([&env](std::string_view n) -> std::optional<std::string> {
    auto it = env.find(std::string(n));
    return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
  });

  // No user-dirs file (a minimal system): the folder's default name in the home folder.
  EXPECT_EQ(resolveDirectory(folders, 6), (home / "Documents").string());
  // Without XDG_RUNTIME_DIR there is no runtime folder at all.
  EXPECT_THROW(
      {
        try {
          // The inner catch checks the text and rethrows, so that EXPECT_THROW still sees the
          // exception.
          resolveDirectory(folders, 22);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "the Runtime folder is not set on this system");
          throw;
        }
      },
      std::runtime_error);
  // The file is written after the first lookup, yet the same SystemFolders object has to return
  // the new name.
  std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  EXPECT_EQ(resolveDirectory(folders, 6), (home / "Dokumente").string());
  EXPECT_EQ(resolveDirectory(folders, 6, "Velmora Mail"), (home / "Dokumente" / "Velmora Mail").string());
  EXPECT_EQ(resolveDirectory(folders, 21), home.string());
  // An unknown number fails, as a known folder that is not set does, with a runtime_error.
  EXPECT_THROW(resolveDirectory(folders, 99), std::runtime_error);
  fs::remove_all(home);
}

}  // namespace
}  // namespace velmora::families::paths
