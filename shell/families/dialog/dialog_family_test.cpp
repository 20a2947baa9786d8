#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "context/shell_context.h"
#include "families/dialog/native_dialogs.h"
#include "families/picked_paths.h"
#include "window/testing/stand_in_shell.h"

namespace velmora::families::dialog {
namespace {
namespace fs = std::filesystem;
using window::CommandReply;
using window::Json;

// Stands in for the desktop: keeps what it was asked to show and lets the test answer.
class StandInDialogs final : public NativeDialogs {
 public:
  // Returns with the callback still unrun, as a dialog that does not block would; the command
  // stays unanswered until the test runs it.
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

  // These hold the latest request only; the next call to show something overwrites them.
  MessageRequest message;
  FileDialogRequest chooser;
  bool saving = false;
  window::NativeWindow shownOver = nullptr;
  std::function<void(bool)> closeMessage;
  std::function<void(std::vector<std::string>)> pick;
};

// The window "main" as the backend would hand it out; never looked inside.
window::NativeWindow const kMainWindow = reinterpret_cast<window::NativeWindow>(0x1000);


class DialogFamilyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    family_ = makeDialogFamilyWith(dialogs_);
    // Hands the family its shell. Without this the dialogs would get a null parent and the
    // shownOver checks would fail.
    family_.setup(shell_, Json());
    std::string tmpl = (fs::temp_directory_path() / "velmora-dialog-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    // Links are resolved here, so a temporary directory that is itself a link does not make a pick
    // differ from its resolved path.
    folder_ = fs::canonical(tmpl);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Calls the command; answer() waits for its reply once the stand-in has been answered.
  void call(const std::string& command, Json args) {
    // The responder keeps its own share of the promise, so a late reply still has a place to go
    // after the next call has replaced this member.
    answered_ = std::make_shared<std::promise<Answer>>();
    future_ = answered_->get_future();
    window::Invocation invocation;
    invocation.command = command;
    invocation.args = std::move(args);
    // A promise takes one value, so a second reply to the same call would throw std::future_error.
    invocation.responder = window::Responder([promise = answered_](CommandReply r) {
      promise->set_value({std::move(r), std::this_thread::get_id()});
    });
    // Arguments that are refused surface as an exception from the command; rejecting here lets the
    // tests read a refusal like any other reply.
    try {
      family_.commands.at(command)(invocation);
    } catch (const window::CommandError& e) {
      invocation.reject(e.what());
    }
  }
  struct Answer {
    CommandReply reply;
    std::thread::id from;
  };
  // Gives nothing after ten seconds, so a lost reply fails the test and does not hang it. Reading
  // the value uses up the future: ask once per call.
  std::optional<Answer> answer() {
    if (future_.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return std::nullopt;
    return future_.get();
  }

  std::shared_ptr<StandInDialogs> dialogs_ = std::make_shared<StandInDialogs>();
  // Declared before family_, whose state keeps a plain pointer to it: members are destroyed in
  // reverse order, so the shell outlives the family.
  window::testing::StandInShell shell_{kMainWindow};
  window::CommandFamily family_;
  std::shared_ptr<std::promise<Answer>> answered_;
  std::future<Answer> future_;
  fs::path folder_;
};

TEST_F(DialogFamilyTest, AMessageBoxIsShownOverTheMainWindowAndAnswersWhenClosed) {
  call("message", {{"message", "Update failed"}, {"title", "Velmora Mail"}, {"kind", "error"}});
  EXPECT_EQ(dialogs_->shownOver, kMainWindow);
  EXPECT_EQ(dialogs_->message.message, "Update failed");
  EXPECT_EQ(dialogs_->message.kind, MessageKind::Error);
  // A wait of zero seconds only looks whether a reply is there.
  EXPECT_EQ(future_.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "answered before the user closed it";
  dialogs_->closeMessage(true);
  auto closed = answer();
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->reply.value, true);

  // The required text is missing, so the call is refused while parsing and no box is shown.
  call("message", Json::object());
  auto refused = answer();
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->reply.ok);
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
  // Cancelling is a success that answers null. The save row asks for multiple, yet {b.eml} comes
  // back as a plain string, because the family drops that flag when saving.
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
    auto answered = answer();
    ASSERT_TRUE(answered && answered->reply.ok) << c.name;
    EXPECT_EQ(answered->reply.value, c.answer) << c.name;
    // Resolving the pick (a hung mount) must not hold up the window's thread.
    EXPECT_NE(answered->from, std::this_thread::get_id()) << c.name;
  }
  // Only the last row adds the folder recursively, and that admits a file two levels down; the
  // third row recorded the same path as a single file.
  EXPECT_TRUE(sharedPickedPaths()->admits(picked + "/2024/x.eml"));
}

TEST_F(DialogFamilyTest, APathThePageCouldNotNameIsRefusedAndStaysOutOfTheScope) {
  // The byte 0xFC cannot occur in UTF-8, so it shows as one U+FFFD in the refusal.
  const std::string latin1 = (folder_ / "Entw\xFC" "rfe").string();
  call("open", {{"options", {{"directory", true}, {"recursive", true}}}});
  dialogs_->pick({latin1});
  auto answered = answer();
  ASSERT_TRUE(answered);
  EXPECT_FALSE(answered->reply.ok);
  EXPECT_EQ(answered->reply.message, "the picked path is not valid UTF-8: " + (folder_ / "Entw\uFFFDrfe").string());
  // The check comes before the recording, so a refused pick leaves no entry behind.
  EXPECT_FALSE(sharedPickedPaths()->admits(latin1 + "/x.eml"));
}

}  // namespace
}  // namespace velmora::families::dialog
