/*
 * Checks which calls the access list lets through, using both the list the program builds for
 * itself and a small one filled by hand. Each check passes a command key and a caller, made of
 * window label, web-view label, page address and main-frame flag, and reads the decision that
 * comes back. The hand-filled list covers rules the program's own grants do not exercise: denials,
 * web-view patterns and remote origins. The last test covers only how a key is split.
 */
#include <gtest/gtest.h>

#include "context/access/command_access_list.h"

namespace velmora::access {
namespace {

const std::string kHostPage = "velmora://localhost/webmail";

// One call and its expected outcome; the name is used only to trace a failing row.
struct CheckCase {
  const char* name;
  std::string key;
  std::string window;
  std::string pageUrl;
  bool mainFrame;
  bool allowed;
};

TEST(AccessCheck, GrantsOnlyTheMainWindowOnTheShellsOwnPages) {
  const CommandAccessList list = buildProgramAccessList();
  const std::vector<CheckCase> cases = {
      {"granted key, main, asset origin", "plugin:fs|read_text_file", "main", kHostPage, true, true},
      {"granted at the origin root", "plugin:process|restart", "main", "velmora://localhost", true, true},
      {"granted twice behaves as once", "plugin:dialog|open", "main", kHostPage, true, true},
      {"tray passes the list (dispatch answers it)", "plugin:tray|new", "main", kHostPage, true, true},
      {"popup window", "plugin:fs|read_text_file", "popup", kHostPage, true, false},
      {"label only resembling main", "plugin:fs|read_text_file", "main2", kHostPage, true, false},
      {"sub-frame of the host page", "plugin:fs|read_text_file", "main", kHostPage, false, false},
      {"dev server origin", "plugin:fs|read_text_file", "main", "http://127.0.0.1:8787/", true, false},
      {"remote page", "plugin:opener|open_url", "main", "https://mail.example/", true, false},
      {"look-alike host", "plugin:fs|exists", "main", "velmora://localhost.example/", true, false},
      {"credentials trick", "plugin:fs|exists", "main", "velmora://localhost@example/", true, false},
      {"other port", "plugin:fs|exists", "main", "velmora://localhost:1/", true, false},
      {"no page address", "plugin:fs|exists", "main", "", true, false},
      {"confirm is not a dialog command", "plugin:dialog|confirm", "main", kHostPage, true, false},
      {"exit is not granted", "plugin:process|exit", "main", kHostPage, true, false},
      {"write_file is not granted", "plugin:fs|write_file", "main", kHostPage, true, false},
      {"unknown family", "plugin:nothing|here", "main", kHostPage, true, false},
      {"key in other letter case", "plugin:FS|exists", "main", kHostPage, true, false},
      {"channel fetch passes unchecked", std::string(kChannelFetchKey), "popup", "https://x.example/", false, true},
      {"application key goes to dispatch", "greet", "popup", "https://x.example/", true, true},
  };
  // Each refused row with a known key spoils one condition of a call that would otherwise pass,
  // such as "main2" for "main" or port 1 on the same host, so a failure points at the condition
  // that broke.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The row's label serves as both the window and the web-view label, in that order.
    AccessDecision d = list.check(c.key, {c.window, c.window, c.pageUrl, c.mainFrame});
    EXPECT_EQ(d.allowed, c.allowed);
    if (c.allowed) {
      EXPECT_TRUE(d.refusal.empty());
    } else {
      // The refusal text is compared word for word, with the full key in it, so rewording the
      // message breaks this test.
      EXPECT_EQ(d.refusal, "Command " + c.key + " not allowed by ACL");
      EXPECT_TRUE(d.matched.empty());
    }
  }
}

TEST(AccessCheck, MatchedEntriesTravelWithTheCall) {
  const CommandAccessList list = buildProgramAccessList();
  // mkdir is granted by "fs:default" and again by "fs:allow-mkdir", so two entries match. remove
  // comes only from "fs:allow-remove", so one does.
  EXPECT_EQ(list.check("plugin:fs|mkdir", {"main", "main", kHostPage, true}).matched.size(), 2u);
  EXPECT_EQ(list.check("plugin:fs|remove", {"main", "main", kHostPage, true}).matched.size(), 1u);
}

TEST(AccessCheck, DenialsWinOverGrantsAndWebviewPatternsAdmit) {
  CommandAccessList list;
  // No window pattern is set, so a match has to come from the web-view label alone.
  GrantEntry byWebview;
  byWebview.webviewPatterns = {"panel-*"};
  GrantEntry remote;
  remote.origin = GrantEntry::Origin::Remote;
  remote.remoteUrlPattern = "https://trusted.example/*";
  remote.windowPatterns = {"*"};
  list.grants["plugin:a|x"] = {byWebview};
  list.grants["plugin:a|y"] = {byWebview};
  list.grants["plugin:a|r"] = {remote};
  // The same entry stands among grants and denials for this key, so a caller that matches it
  // matches both, and the refusal below shows that the denial decides.
  list.denials["plugin:a|y"] = {byWebview};

  EXPECT_TRUE(list.check("plugin:a|x", {"other", "panel-1", kHostPage, true}));
  EXPECT_FALSE(list.check("plugin:a|x", {"other", "main", kHostPage, true}));
  EXPECT_FALSE(list.check("plugin:a|y", {"other", "panel-1", kHostPage, true}));
  EXPECT_TRUE(list.check("plugin:a|r", {"w", "w", "https://trusted.example/page", true}));
  // The "*" window pattern admits window "w", yet the call is refused: a remote entry does not
  // cover the shell's own pages.
  EXPECT_FALSE(list.check("plugin:a|r", {"w", "w", kHostPage, true}));
}

TEST(CommandKeys, SplitIntoFamilyAndCommand) {
  struct Case {
    std::string key;
    bool plugin;
    std::string family, command;
  };
  // A key without a command yields an empty command, text after a second "|" is dropped, and a key
  // without the "plugin:" prefix becomes the command whole, with an empty family.
  for (const auto& c : std::vector<Case>{{"plugin:fs|read_dir", true, "fs", "read_dir"},
                                         {"plugin:fs", true, "fs", ""},
                                         {"plugin:a|b|c", true, "a", "b"},
                                         {"plugin:|x", true, "", "x"},
                                         {"greet", false, "", "greet"}}) {
    CommandKey k = splitCommandKey(c.key);
    EXPECT_EQ(k.plugin, c.plugin) << c.key;
    EXPECT_EQ(k.family, c.family) << c.key;
    EXPECT_EQ(k.command, c.command) << c.key;
  }
}

}  // namespace
}  // namespace velmora::access
