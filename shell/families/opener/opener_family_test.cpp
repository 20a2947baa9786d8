/*
 * Runs the opener commands against a fake desktop, so no handler or file manager is started. Each
 * test builds a family over a FakeDesktop, sends commands through call(), and then compares the
 * reply with what the fake recorded. The scope comes from the program's own access list, so a
 * change to the opener entries there can change these results. The reveal test also needs a real
 * temporary folder, because the command checks its paths on disk.
 */
#include "families/opener/opener_family.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace velmora::families {
namespace {

namespace fs = std::filesystem;
using window::CommandReply;
using window::Json;

// A desktop that records what it was asked to do and answers at once.
struct FakeDesktop {
  std::vector<std::string> launched;
  std::vector<std::vector<std::string>> shown;
  // When false, showItems reports an error, which sends revealPaths into its folder fallback.
  bool fileManagerAnswers = true;

  // The lambdas hold a pointer to this object, so the fake must outlive each family built from it.
  OpenerDesktop desktop() {
    OpenerDesktop d;
    d.launchDefault = [this](const std::string& uri, OpenerDesktop::Done done) {
      launched.push_back(uri);
      done(std::nullopt);
    };
    d.showItems = [this](const std::vector<std::string>& uris, OpenerDesktop::Done done) {
      shown.push_back(uris);
      done(fileManagerAnswers ? std::nullopt : std::optional<std::string>("ServiceUnknown"));
    };
    return d;
  }
};

// Turns both ways a command can fail, a thrown CommandError and a rejected responder, into one
// CommandReply. The responder writes to a local by reference, which works because the fake answers
// before the command returns. A command that never answers shows up as "no answer".
CommandReply call(const window::CommandFamily& family, const std::string& command, Json args) {
  CommandReply reply = CommandReply::rejected("no answer");
  window::Invocation invocation;
  invocation.command = command;
  invocation.args = std::move(args);
  invocation.responder = window::Responder([&reply](CommandReply r) { reply = std::move(r); });
  try {
    family.commands.at(command)(invocation);
  } catch (const window::CommandError& error) {
    return CommandReply::rejected(error.what());
  }
  return reply;
}

// Supplying the scope here makes the family ready without a setup call. The access list must have
// an opener entry, since the result is dereferenced.
window::CommandFamily openerOver(FakeDesktop& fake) {
  return makeOpenerFamilyWith({.interceptLinks = false}, fake.desktop(),
                              *access::buildProgramAccessList().familyScope("opener"));
}

TEST(OpenerFamily, HandsOnlyScopedAddressesToTheDefaultHandler) {
  FakeDesktop fake;
  auto family = openerOver(fake);
  struct Case {
    std::string url;
    bool opened;
  };
  // The last row differs from the accepted https address in the case of its scheme, and is
  // expected to be refused.
  for (const auto& c : std::vector<Case>{{"mailto:a@b.example", true},
                                         {"tel:+49301234", true},
                                         {"http://example.com", true},
                                         {"https://example.com/a?b", true},
                                         {"file:///etc/passwd", false},
                                         {"javascript:alert(1)", false},
                                         {"HTTPS://x", false}}) {
    fake.launched.clear();
    CommandReply r = call(family, "open_url", {{"url", c.url}});
    EXPECT_EQ(r.ok, c.opened) << c.url;
    if (c.opened) {
      EXPECT_EQ(fake.launched, std::vector<std::string>{c.url});
    } else {
      EXPECT_EQ(r.message, "Not allowed to open url " + c.url);
      // The refusal has to come before the desktop is reached, not merely be reported to the page.
      EXPECT_TRUE(fake.launched.empty());
    }
  }
  fake.launched.clear();
  // The attach field is dropped while the subject stays, and the command still succeeds.
  EXPECT_TRUE(call(family, "open_url", {{"url", "mailto:a@b.example?attach=/etc/passwd&subject=Hi"}}).ok);
  EXPECT_EQ(fake.launched, std::vector<std::string>{"mailto:a@b.example?subject=Hi"});
  // The same kind of address is allowed without `with`; naming a program is what gets it refused.
  EXPECT_EQ(call(family, "open_url", {{"url", "https://x.example"}, {"with", "firefox"}}).message,
            "Not allowed to open url https://x.example with firefox");
}

TEST(OpenerFamily, NeverOpensAPath) {
  FakeDesktop fake;
  auto family = openerOver(fake);
  EXPECT_EQ(call(family, "open_path", {{"path", "/usr/bin/xterm"}}).message, "Not allowed to open path /usr/bin/xterm");
  EXPECT_TRUE(fake.launched.empty());
}

TEST(OpenerFamily, RevealsItemsAndFallsBackToTheirFolderNeverTheFile) {
  std::string tmpl = (fs::temp_directory_path() / "velmora-reveal-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs the string's writable buffer.
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const fs::path folder = fs::canonical(tmpl);
  fs::create_directories(folder / "Velmora Mail");
  std::ofstream(folder / "run.sh") << "#!/bin/sh\n";
  const std::string folderUri = "file://" + folder.string();

  FakeDesktop fake;
  auto family = openerOver(fake);
  EXPECT_TRUE(call(family, "reveal_item_in_dir", {{"paths", {(folder / "Velmora Mail").string()}}}).ok);
  ASSERT_EQ(fake.shown.size(), 1u);
  EXPECT_EQ(fake.shown[0], std::vector<std::string>{folderUri + "/Velmora%20Mail"});
  // The file manager answered, so the fallback must not have launched anything.
  EXPECT_TRUE(fake.launched.empty());

  fake.fileManagerAnswers = false;
  EXPECT_TRUE(call(family, "reveal_item_in_dir", {{"paths", {(folder / "run.sh").string()}}}).ok);
  // For a file, the fallback launches the folder that holds it, never run.sh itself.
  EXPECT_EQ(fake.launched, std::vector<std::string>{folderUri});
  fake.launched.clear();
  EXPECT_TRUE(call(family, "reveal_item_in_dir", {{"paths", {(folder / "Velmora Mail").string()}}}).ok);
  // The item is a folder here, so it is opened directly and not through its parent.
  EXPECT_EQ(fake.launched, std::vector<std::string>{folderUri + "/Velmora%20Mail"});

  // A path that does not exist and a call without any path are both refused.
  EXPECT_FALSE(call(family, "reveal_item_in_dir", {{"paths", {(folder / "missing").string()}}}).ok);
  EXPECT_FALSE(call(family, "reveal_item_in_dir", Json::object()).ok);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace velmora::families
