#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "context/shell_context.h"
#include "families/dialog/native_dialogs.h"
#include "families/picked_paths.h"

namespace velmora::families::dialog {
namespace {
namespace fs = std::filesystem;
using window::CommandReply;
using window::Json;

// Stands in for the desktop: keeps what it was asked to show and lets the test answer.
class StandInDialogs final : public NativeDialogs {
 public:
  void showMessage(const MessageRequest& request, window::NativeWindow parent,
                   std::function<void(bool)> closed) override {
    message = request;
    shownOver = parent;
    closeMessage = std::move(closed);
  }
  void showChooser(const FileDialogRequest& request, bool isSave, window::NativeWindow parent,
                   std::function<void(std::vector<std::string>)> picked) override {
    chooser = request;
    saving = isSave;
    shownOver = parent;
    pick = std::move(picked);
  }

  MessageRequest message;
  FileDialogRequest chooser;
  bool saving = false;
  window::NativeWindow shownOver = nullptr;
  std::function<void(bool)> closeMessage;
  std::function<void(std::vector<std::string>)> pick;
};

// The window "main" as the backend would hand it out; never looked inside.
window::NativeWindow const kMainWindow = reinterpret_cast<window::NativeWindow>(0x1000);

class TestShell final : public window::ShellHandle {
 public:
  TestShell() : context_(build_shell_context(EmbeddedAssetStore{})) {}
  const ShellContext& context() const override { return context_; }
  window::NativeWindow nativeWindow(std::string_view label) const override {
    return label == "main" ? kMainWindow : nullptr;
  }
  std::vector<std::string> windowLabels() const override { return {"main"}; }
  void postToMain(std::function<void()> task) override { task(); }
  void requestExit(int) override {}
  const std::vector<std::string>& commandLine() const override { return commandLine_; }
  window::ResourceTable& resources() override { return resources_; }

 private:
  ShellContext context_;
  std::vector<std::string> commandLine_;
  window::ResourceTable resources_;
};

class DialogFamilyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    family_ = makeDialogFamilyWith(dialogs_);
    family_.setup(shell_, Json());
    std::string tmpl = (fs::temp_directory_path() / "velmora-dialog-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    folder_ = fs::canonical(tmpl);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Calls the command; the answer is read once the stand-in has been answered.
  void call(const std::string& command, Json args) {
    reply_.reset();
    window::Invocation invocation;
    invocation.command = command;
    invocation.args = std::move(args);
    invocation.responder = window::Responder([this](CommandReply r) { reply_ = std::move(r); });
    try {
      family_.commands.at(command)(invocation);
    } catch (const window::CommandError& e) {
      invocation.reject(e.what());
    }
  }

  std::shared_ptr<StandInDialogs> dialogs_ = std::make_shared<StandInDialogs>();
  TestShell shell_;
  window::CommandFamily family_;
  std::optional<CommandReply> reply_;
  fs::path folder_;
};

TEST_F(DialogFamilyTest, AMessageBoxIsShownOverTheMainWindowAndAnswersWhenClosed) {
  call("message", {{"message", "Update failed"}, {"title", "Velmora Mail"}, {"kind", "error"}});
  EXPECT_EQ(dialogs_->shownOver, kMainWindow);
  EXPECT_EQ(dialogs_->message.message, "Update failed");
  EXPECT_EQ(dialogs_->message.kind, MessageKind::Error);
  EXPECT_FALSE(reply_) << "answered before the user closed it";
  dialogs_->closeMessage(true);
  ASSERT_TRUE(reply_);
  EXPECT_EQ(reply_->value, true);

  call("message", Json::object());
  ASSERT_TRUE(reply_);
  EXPECT_FALSE(reply_->ok);
}

TEST_F(DialogFamilyTest, APickedFolderJoinsTheScopeBeforeThePageHearsOfIt) {
  struct Case {
    const char* name;
    std::string command;
    Json options;
    std::vector<std::string> picked;
    Json answer;
  };
  const std::string picked = (folder_ / "Archiv").string();
  const std::string other = (folder_ / "b.eml").string();
  const std::vector<Case> cases = {
      {"a cancelled open", "open", {{"directory", true}}, {}, nullptr},
      {"one file", "open", Json::object(), {other}, other},
      {"several files", "open", {{"multiple", true}}, {other, picked}, Json{other, picked}},
      {"a save answers one path", "save", {{"multiple", true}}, {other}, other},
      {"the archive's folder", "open", {{"directory", true}, {"recursive", true}}, {picked}, picked},
  };
  for (const auto& c : cases) {
    call(c.command, {{"options", c.options}});
    EXPECT_EQ(dialogs_->saving, c.command == "save") << c.name;
    EXPECT_EQ(dialogs_->shownOver, kMainWindow) << c.name;
    dialogs_->pick(c.picked);
    ASSERT_TRUE(reply_ && reply_->ok) << c.name;
    EXPECT_EQ(reply_->value, c.answer) << c.name;
  }
  EXPECT_TRUE(sharedPickedPaths()->admits(picked + "/2024/x.eml"));
}

TEST_F(DialogFamilyTest, APathThePageCouldNotNameIsRefusedAndStaysOutOfTheScope) {
  const std::string latin1 = (folder_ / "Entw\xFC" "rfe").string();
  call("open", {{"options", {{"directory", true}, {"recursive", true}}}});
  dialogs_->pick({latin1});
  ASSERT_TRUE(reply_);
  EXPECT_FALSE(reply_->ok);
  EXPECT_EQ(reply_->message, "the picked path is not valid UTF-8: " + (folder_ / "Entw\uFFFDrfe").string());
  EXPECT_FALSE(sharedPickedPaths()->admits(latin1 + "/x.eml"));
}

}  // namespace
}  // namespace velmora::families::dialog
