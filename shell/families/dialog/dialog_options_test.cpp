/*
 * Checks the argument parsing, the recording of picks and the answer's form as plain function
 * calls, with no dialog, shell or queue involved. The scope test runs each way of recording one
 * real folder against paths at and below it.
 */
#include "families/dialog/dialog_options.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

namespace velmora::families::dialog {
namespace {

TEST(DialogOptions, MessageKindsAndText) {
  struct Case {
    nlohmann::json args;
    MessageKind kind;
  };
  // The last row has a kind that is not known and falls back to Info.
  for (const auto& c : std::vector<Case>{{{{"message", "m"}}, MessageKind::Info},
                                         {{{"message", "m"}, {"kind", "info"}}, MessageKind::Info},
                                         {{{"message", "m"}, {"kind", "warning"}}, MessageKind::Warning},
                                         {{{"message", "m"}, {"kind", "error"}}, MessageKind::Error},
                                         {{{"message", "m"}, {"kind", "other"}}, MessageKind::Info}}) {
    EXPECT_EQ(parseMessageArgs(c.args).kind, c.kind) << c.args.dump();
  }
  // Markup and format directives must pass through parsing untouched; showing them literally is
  // left to the dialog.
  MessageRequest r = parseMessageArgs({{"message", "<b>%s %n</b>"}, {"title", "Velmora Mail"}});
  EXPECT_EQ(r.message, "<b>%s %n</b>");
  EXPECT_EQ(r.title, "Velmora Mail");
  EXPECT_THROW(parseMessageArgs(nlohmann::json::object()), std::invalid_argument);
}

TEST(DialogOptions, TheArchiveFolderCall) {
  FileDialogRequest r =
      parseFileDialogArgs({{"options", {{"directory", true}, {"multiple", false}, {"recursive", true}}}});
  EXPECT_TRUE(r.directory);
  EXPECT_FALSE(r.multiple);
  EXPECT_TRUE(r.recursive);
  // An absent path leaves the optional unset, so the chooser is given no starting point.
  EXPECT_FALSE(r.defaultPath);

  // Two filters go in and one comes out: "empty" names no extensions and is dropped.
  FileDialogRequest f = parseFileDialogArgs(
      {{"options", {{"filters", {{{"name", "Mail"}, {"extensions", {"eml", "mbox"}}}, {{"name", "empty"}}}}}}});
  ASSERT_EQ(f.filters.size(), 1u);
  EXPECT_EQ(f.filters[0].extensions, (std::vector<std::string>{"eml", "mbox"}));
  EXPECT_FALSE(parseFileDialogArgs(nlohmann::json::object()).directory);
}

TEST(DialogOptions, PicksJoinTheScopeAsAsked) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "velmora-pick-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  // Resolved once here, so the pick and the probes are spelled alike even when the temporary
  // directory is a link.
  const fs::path folder = fs::canonical(tmpl);
  struct Case {
    bool directory, recursive;
    fs::path probe;
    bool admitted;
  };
  // Recorded as a folder without recursion, the pick admits itself and b.eml directly inside it,
  // but not a/b.eml one level further down. Recorded as a file it admits its own path only,
  // although a directory is what lies on disk. The probed files are never created.
  for (const auto& c : std::vector<Case>{{true, true, folder / "a" / "b.eml", true},
                                         {true, false, folder / "a" / "b.eml", false},
                                         {true, false, folder / "b.eml", true},
                                         {true, false, folder, true},
                                         {false, false, folder, true},
                                         {false, false, folder / "b.eml", false}}) {
    // A fresh scope for each row, so what one row admits cannot make the next one pass.
    access::PickedPaths picked;
    recordPicks(picked, {folder.string()}, c.directory, c.recursive);
    EXPECT_EQ(picked.admits(c.probe.string()), c.admitted)
        << (c.directory ? "folder" : "file") << (c.recursive ? " recursive " : " ") << c.probe;
  }
  // The three answers: null for nothing picked, a bare string for a single choice, a list when
  // multiple was asked for.
  EXPECT_EQ(pickResult({}, false), nullptr);
  EXPECT_EQ(pickResult({"/a"}, false), "/a");
  EXPECT_EQ(pickResult({"/a", "/b"}, true), nlohmann::json({"/a", "/b"}));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace velmora::families::dialog
