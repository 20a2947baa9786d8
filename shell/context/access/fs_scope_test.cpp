/*
 * Runs the fs path test against a real temporary tree, because link resolution asks the file
 * system and cannot be checked on strings alone. Each test gets a new tree from the fixture,
 * changes the folders or the environment map where it needs to, and then builds a scope that holds
 * its own copy of that map. Most tests use the program's real fs scope; the last two supply small
 * scopes of their own to isolate the deny and command scope rules. Expected values cover both the
 * verdict and, where it matters, the exact refusal text.
 */
#include "context/access/fs_scope.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "context/access/command_access_list.h"

namespace velmora::access {
namespace {

namespace fs = std::filesystem;

// A temporary tree standing in for the user's folders:
//   home/                 HOME, with Downloads and a link "escape" -> outside
//   docs/                 the Documents folder, outside the home folder
//   data/com.velmora.mail the application-data folder
//   outside/              reachable only by picking it in the folder dialog
class FsScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "velmora-scope-XXXXXX").string();
    // mkdtemp writes the final name into the template, so the string has to be writable and is the
    // folder's name afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    // The temporary folder may itself lie behind a link. Taking the canonical form here lets the
    // tests compare their expected strings with the resolved paths that admit returns.
    root = fs::canonical(tmpl);
    home = root / "home";
    fs::create_directories(home / ".config");
    fs::create_directories(home / "Downloads" / "deep" / "er");
    fs::create_directories(root / "docs" / "a" / "b");
    fs::create_directories(root / "data" / "com.velmora.mail");
    fs::create_directories(root / "outside" / "sub");
    // The link lies inside the scope and its target outside, so a test of the spelling alone would
    // let it through.
    fs::create_directory_symlink(root / "outside", home / "escape");
    std::ofstream(home / ".config" / "user-dirs.dirs")
        << "# written by xdg-user-dirs-update\n"
        << "XDG_DOCUMENTS_DIR=\"" << (root / "docs").string() << "\"\n"
        << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
    // Names missing from this map look unset to SystemFolders, so the real environment of whoever
    // runs the tests does not reach it through the lookup.
    env = {{"HOME", home.string()}, {"XDG_DATA_HOME", (root / "data").string()}};
  }
  void TearDown() override { fs::remove_all(root); }

  FsScope scope() const {
    // The lambda keeps this copy, so a change to env after scope() has no effect on a scope
    // already built.
    auto vars = env;
    // The access list is a temporary, yet the pointer into it is good here: the scope is copied
    // into the constructor's parameter before the full expression ends. The dereference relies on
    // the program's list having an fs family scope.
    return FsScope(*buildProgramAccessList().familyScope("fs"),
                   SystemFolders([vars](std::string_view name) -> std::optional<std::string> {
                     auto it = vars.find(std::string(name));
                     if (it == vars.end()) return std::nullopt;
                     return it->second;
                   }));
  }

  fs::path root, home;
  std::map<std::string, std::string> env;
};

TEST_F(FsScopeTest, AdmitsTheScopeFoldersAtAnyDepthAndNothingElse) {
  const FsScope s = scope();
  struct Case {
    std::string path;
    bool allowed;
  };
  // The refused rows sit close to admitted ones on purpose: "data" is the parent of an admitted
  // folder, "/mediafoo" shares its first letters with "/media", and "HOME" differs from "home"
  // only in case. Many of the paths do not exist, which also shows that a file can be admitted
  // before it is created.
  const std::vector<Case> cases = {
      {home.string(), true},
      {(home / "file.txt").string(), true},
      {(home / "not" / "yet" / "made.eml").string(), true},
      {(home / ".hidden" / "x").string(), true},
      {(root / "docs").string(), true},
      {(root / "docs" / "a" / "b" / "c.eml").string(), true},
      {(home / "Downloads" / "deep" / "er" / "f").string(), true},
      {(root / "data" / "com.velmora.mail" / "index.json").string(), true},
      {(root / "data" / "other-app" / "x").string(), false},
      {(root / "data").string(), false},
      {(root / "outside" / "x").string(), false},
      {root.string(), false},
      {"/etc/passwd", false},
      {"/", false},
      {"/Volumes/Stick/mail", true},
      {"/media/user/Stick/x.eml", true},
      {"/run/media/user/Stick", true},
      {"/mediafoo/x", false},
      {"relative/path", false},
      {"", false},
      // A literal "%2E%2E" is a file name in a JSON argument, not a step up.
      {(home / "%2E%2E" / "x").string(), true},
      // Paths compare as the file system does: case-sensitively here.
      {(root / "HOME" / "file").string(), false},
  };
  for (const auto& c : cases) {
    Result<std::string> r = s.admit("path", "read_text_file", c.path);
    EXPECT_EQ(r.ok(), c.allowed) << c.path << " -> " << (r ? std::string() : r.refusal());
    // Only absolute paths are refused with a text that goes on with a slash. The empty check comes
    // first because front() on an empty string is undefined.
    if (!c.allowed && !c.path.empty() && c.path.front() == '/') {
      EXPECT_EQ(r.refusal().rfind("forbidden path: /", 0), 0u);
    }
  }
}

// The shell keeps the web view's storage and the user's answers (whether the
// page may show notifications) below the home folder, which the page reaches:
// the page must not rewrite them, by any path.
TEST_F(FsScopeTest, NeverAdmitsTheShellsOwnFolders) {
  fs::create_directories(home / ".local" / "state" / "com.velmora.mail" / "web-data");
  fs::create_directories(home / ".cache" / "com.velmora.mail");
  // A second route to the state folder under a harmless name, which only link resolution can
  // uncover.
  fs::create_directory_symlink(home / ".local" / "state" / "com.velmora.mail", home / "innocent");
  const FsScope s = scope();
  const fs::path state = home / ".local" / "state" / "com.velmora.mail";
  struct Case {
    fs::path path;
    FinalLink link;
    bool allowed;
  };
  // The Keep rows show what the last component does. For the state folder itself, the parent is
  // resolved and the name put back, which still gives the private folder, so it is refused. For
  // "innocent", the same steps give the link's own place in the home folder, which is admitted.
  // The folder of the same name under "data" is application data and not private, so it stays
  // reachable.
  const std::vector<Case> cases = {
      {state / "notification-permission", FinalLink::Follow, false},
      {state, FinalLink::Keep, false},
      {state / "web-data" / "storage" / "x", FinalLink::Follow, false},
      {home / ".cache" / "com.velmora.mail" / "WebKitCache", FinalLink::Follow, false},
      {home / "innocent" / "notification-permission", FinalLink::Follow, false},
      {home / "innocent", FinalLink::Follow, false},
      {home / "innocent", FinalLink::Keep, true},  // removing the link itself is harmless
      {home / ".local" / "state" / "com.velmora.mail-other", FinalLink::Follow, true},
      {home / ".local" / "state" / "other-app", FinalLink::Follow, true},
      {root / "data" / "com.velmora.mail" / "notification-permission", FinalLink::Follow, true},
  };
  for (const Case& c : cases) {
    Result<std::string> r = s.admit("path", "write_text_file", c.path.string(), c.link);
    EXPECT_EQ(r.ok(), c.allowed) << c.path << " -> " << (r ? *r : r.refusal());
  }
}

TEST_F(FsScopeTest, RefusesParentStepsBeforeAnyScopeTest) {
  const FsScope s = scope();
  const std::string traversal =
      "invalid args `path` for command `mkdir`: cannot traverse directory, rewrite the path without the use of `../`";
  // "../etc" is relative as well, yet it gets the traversal text, which pins the order of the
  // first two checks in admit. The last path ends in a slash, so its ".." is not the end of the
  // string.
  for (const std::string& path : {(home / "a" / ".." / "b").string(), (home / "..").string(),
                                  std::string("../etc"), (home / "Downloads" / "..").string() + "/"}) {
    EXPECT_EQ(s.admit("path", "mkdir", path).refusal(), traversal) << path;
  }
  // Neither "/x" nor "/y" is in the scope, but the parent step is reported first. The text carries
  // the argument and command names that were passed in.
  EXPECT_EQ(s.admit("oldPath", "rename", "/x/../y").refusal().rfind("invalid args `oldPath` for command `rename`", 0), 0u);
  // Dots inside a name are no step up.
  EXPECT_TRUE(s.admit("path", "mkdir", (home / "a..b" / "...").string()).ok());
}

TEST_F(FsScopeTest, ResolvesSymbolicLinksSoALinkCannotLeaveTheScope) {
  const FsScope s = scope();
  // "x" does not exist, so the prefix up to "escape/sub" is resolved to "outside/sub" and "x" is
  // appended. The refusal therefore shows the real target and not the path as passed.
  Result<std::string> through = s.admit("path", "write_text_file", (home / "escape" / "sub" / "x").string());
  EXPECT_EQ(through.refusal(), "forbidden path: " + (root / "outside" / "sub" / "x").string());
  EXPECT_FALSE(s.admit("path", "read_dir", (home / "escape").string()).ok());
  // Removing or renaming the link itself stays inside the home folder.
  Result<std::string> link = s.admit("path", "remove", (home / "escape").string(), FinalLink::Keep);
  // Stops the test here on a refusal, since the next line reads the admitted value.
  ASSERT_TRUE(link.ok()) << link.refusal();
  EXPECT_EQ(*link, (home / "escape").string());
  // A link that leads into the scope is followed to where it really points.
  fs::create_directory_symlink(root / "docs", root / "outside" / "docs-link");
  EXPECT_TRUE(s.admit("path", "read_dir", (root / "outside" / "docs-link" / "a").string()).ok());
}

TEST_F(FsScopeTest, AHomeFolderWithGlobCharactersMatchesOnlyItself) {
  // Read as a glob, "h*me" would also match "hXme". fromFolder stores folder components as
  // literals, so the star stands only for itself.
  fs::path starHome = root / "h*me";
  fs::create_directories(starHome);
  fs::create_directories(root / "hXme");
  // Has to be set before scope(), which copies the map.
  env["HOME"] = starHome.string();
  const FsScope s = scope();
  EXPECT_TRUE(s.admit("path", "exists", (starHome / "f").string()).ok());
  EXPECT_FALSE(s.admit("path", "exists", (root / "hXme" / "f").string()).ok());
}

TEST_F(FsScopeTest, WithoutTheUserDirsFileTheUserFoldersAreTheirDefaultsInHome) {
  // Removed before the scope is built, so the result does not depend on when SystemFolders reads
  // the file.
  fs::remove(home / ".config" / "user-dirs.dirs");
  const FsScope s = scope();
  // This refusal is the telling check: "docs" was admitted only through the removed file, while
  // the two paths below lie in the home folder, which is in scope at any depth anyway.
  EXPECT_FALSE(s.admit("path", "exists", (root / "docs" / "a").string()).ok());
  EXPECT_TRUE(s.admit("path", "exists", (home / "Documents" / "a").string()).ok());
  EXPECT_TRUE(s.admit("path", "exists", (home / "Downloads").string()).ok());
}

TEST_F(FsScopeTest, PickedFoldersJoinTheScopeRecursivelyOrOneLevel) {
  struct Case {
    bool recursive;
    fs::path path;
    bool allowed;
  };
  const fs::path picked = root / "outside";
  const std::vector<Case> cases = {
      {false, picked, true},
      {false, picked / "file.eml", true},
      {false, picked / "sub" / "file.eml", false},  // "*" never crosses "/"
      {true, picked, true},
      {true, picked / "sub" / "deeper" / "file.eml", true},
      {true, root / "outside-sibling", false},
  };
  for (const auto& c : cases) {
    // A new scope for each case, because picks add up and nothing removes them; a recursive pick
    // would otherwise decide the later cases.
    FsScope s = scope();
    s.picked().addFolder(picked.string(), c.recursive);
    EXPECT_EQ(s.admit("path", "exists", c.path.string()).ok(), c.allowed)
        << (c.recursive ? "recursive " : "one level ") << c.path;
  }
  // A new run (a new scope) has forgotten every pick.
  EXPECT_FALSE(scope().admit("path", "exists", picked.string()).ok());
}

TEST_F(FsScopeTest, APickedFileJoinsAlone) {
  FsScope s = scope();
  // Neither file exists. The pick still works, because the folder is resolved and the name
  // appended in the same way for the pick and for the tested path.
  s.picked().addFile((root / "outside" / "one.eml").string());
  EXPECT_TRUE(s.admit("path", "read_file", (root / "outside" / "one.eml").string()).ok());
  EXPECT_FALSE(s.admit("path", "read_file", (root / "outside" / "two.eml").string()).ok());
}

TEST_F(FsScopeTest, DenyEntriesWinOverAllowEntries) {
  // The deny folder lies inside the allow folder, so ".ssh/id" matches both lists and only their
  // order decides.
  FamilyScope family{{{{"path", "$HOME/**"}}}, {{{"path", "$HOME/.ssh/**"}}}};
  auto vars = env;
  FsScope s(family, SystemFolders([vars](std::string_view n) -> std::optional<std::string> {
              auto it = vars.find(std::string(n));
              return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
            }));
  EXPECT_TRUE(s.admit("path", "read_file", (home / "notes").string()).ok());
  EXPECT_FALSE(s.admit("path", "read_file", (home / ".ssh" / "id").string()).ok());
}

TEST_F(FsScopeTest, ACommandsOwnScopeJoinsTheFamilyScopeForThatCall) {
  auto vars = env;
  // With an empty family scope and no picks nothing is admitted, so any success below comes from
  // the scope passed with the call.
  FsScope s(FamilyScope{}, SystemFolders([vars](std::string_view n) -> std::optional<std::string> {
              auto it = vars.find(std::string(n));
              return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
            }));
  const std::string notes = (home / "notes" / "a.txt").string();
  const std::string secret = (home / "notes" / "secret").string();
  const FamilyScope own{{{{"path", "$HOME/notes/*"}}}, {{{"path", "$HOME/notes/secret"}}}};
  EXPECT_FALSE(s.admit("path", "read_file", notes).ok());
  EXPECT_TRUE(s.admit("path", "read_file", notes, FinalLink::Follow, {own}).ok());
  // "secret" is one component below "notes" and so matches the allow entry too; the deny entry of
  // the same command scope is tested first and refuses it.
  EXPECT_FALSE(s.admit("path", "read_file", secret, FinalLink::Follow, {own}).ok());
}

}  // namespace
}  // namespace velmora::access
