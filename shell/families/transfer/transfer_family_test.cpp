// The transfer family's choose and upload commands as the page calls them:
// what the chooser is asked for, what the page gets back, and every argument
// that is refused before anything is sent.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>

#include "families/dialog/native_dialogs.h"
#include "families/family_factories.h"
#include "families/transfer/loopback_service.h"
#include "window/testing/stand_in_shell.h"

namespace velmora::families {
namespace {
namespace fs = std::filesystem;
using window::CommandReply;
using window::Json;

// Stands in for the desktop's chooser: keeps what it was asked and lets the test pick.
class StandInChooser final : public dialog::NativeDialogs {
 public:
  void showMessage(const dialog::MessageRequest&, window::NativeWindow, std::function<void(bool)>) override {}
  void showChooser(const dialog::FileDialogRequest& request, bool isSave, window::NativeWindow parent,
                   std::function<void(std::vector<std::string>)> picked) override {
    asked = request;
    saving = isSave;
    shownOver = parent;
    pick = std::move(picked);
  }
  dialog::FileDialogRequest asked;
  bool saving = true;
  window::NativeWindow shownOver = nullptr;
  std::function<void(std::vector<std::string>)> pick;
};

// HOME pointed elsewhere for one test: the fs scope admits Downloads only below it.
class HomeFolder {
 public:
  explicit HomeFolder(const fs::path& home) {
    if (const char* was = std::getenv("HOME")) was_ = was;
    ::setenv("HOME", home.c_str(), 1);
  }
  ~HomeFolder() {
    if (was_) ::setenv("HOME", was_->c_str(), 1);
    else ::unsetenv("HOME");
  }

 private:
  std::optional<std::string> was_;
};

window::NativeWindow const kMainWindow = reinterpret_cast<window::NativeWindow>(0x1000);

class TransferFamily : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("velmora-transfer-family-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::ofstream(folder_ / "mailbox.mbox", std::ios::binary) << "From a@b.example\r\nSubject: one\r\n\r\nhi\r\n";
  }
  void TearDown() override {
    // The stand-in keeps the chooser's last callback, which holds the family's state.
    chooser_->pick = nullptr;
    family_.teardown();
    fs::remove_all(folder_);
  }

  void make(const std::string& origin) {
    TransferOptions options;
    options.apiOrigin = origin;
    options.downloadsFolder = folder_.string();
    options.dialogs = chooser_;
    family_ = makeTransferFamily(options);
    family_.setup(shell_, Json());
  }

  // Calls the command; its answer, when it comes.
  std::future<CommandReply> send(const std::string& command, Json args) {
    auto answered = std::make_shared<std::promise<CommandReply>>();
    auto future = answered->get_future();
    window::Invocation invocation;
    invocation.command = command;
    invocation.args = std::move(args);
    invocation.responder = window::Responder([answered](CommandReply r) { answered->set_value(std::move(r)); });
    try {
      family_.commands.at(command)(invocation);
    } catch (const window::CommandError& e) {
      invocation.reject(e.what());
    }
    return future;
  }

  // Calls the command and waits for its answer.
  CommandReply call(const std::string& command, Json args, std::function<void()> whileOpen = {}) {
    auto future = send(command, std::move(args));
    if (whileOpen) whileOpen();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    return future.get();
  }

  // Picks mailbox.mbox in the chooser; the handle the page gets.
  std::string pickMailbox() {
    const CommandReply picked = call("choose", {{"options", {{"filters", {{{"name", "Mail"}, {"extensions", {"mbox", "eml"}}}}}}}},
                                     [this] { chooser_->pick({(folder_ / "mailbox.mbox").string()}); });
    EXPECT_TRUE(picked.ok) << picked.value.dump();
    return picked.value.value("handle", "");
  }

  std::shared_ptr<StandInChooser> chooser_ = std::make_shared<StandInChooser>();
  window::testing::StandInShell shell_{kMainWindow};
  window::CommandFamily family_;
  fs::path folder_;
};

TEST_F(TransferFamily, ChooseOpensOneFileOverTheMainWindowAndAnswersAHandleNotAPath) {
  make("http://127.0.0.1:9");
  // Whatever the page asks for, the chooser picks one file to read.
  const CommandReply picked =
      call("choose", {{"options", {{"directory", true}, {"multiple", true}, {"filters", {{{"name", "Mail"}, {"extensions", {"mbox", "eml"}}}}}}}},
           [this] { chooser_->pick({(folder_ / "mailbox.mbox").string()}); });
  ASSERT_TRUE(picked.ok) << picked.value.dump();
  EXPECT_FALSE(chooser_->saving);
  EXPECT_FALSE(chooser_->asked.directory);
  EXPECT_FALSE(chooser_->asked.multiple);
  EXPECT_EQ(chooser_->shownOver, kMainWindow);
  ASSERT_EQ(chooser_->asked.filters.size(), 1u);
  EXPECT_EQ(chooser_->asked.filters[0].extensions, (std::vector<std::string>{"mbox", "eml"}));
  EXPECT_EQ(picked.value.at("name"), "mailbox.mbox");
  EXPECT_EQ(picked.value.at("size"), fs::file_size(folder_ / "mailbox.mbox"));
  EXPECT_EQ(picked.value.at("handle").get<std::string>().size(), 32u);
  EXPECT_EQ(picked.value.dump().find(folder_.string()), std::string::npos) << "the page learnt where the file lives";

  // Cancelled: nothing; a folder slipped into the pick: refused with the reason.
  EXPECT_EQ(call("choose", Json::object(), [this] { chooser_->pick({}); }).value, nullptr);
  const CommandReply folder = call("choose", Json::object(), [this] { chooser_->pick({folder_.string()}); });
  EXPECT_FALSE(folder.ok);
  EXPECT_EQ(folder.message, "the picked file cannot be read: not a regular file");
  EXPECT_FALSE(call("choose", {{"options", "mbox"}}).ok);
}

TEST_F(TransferFamily, UploadRefusesEveryArgumentItCannotTrustAndKeepsThePickForAGoodCall) {
  transfer::OneShotServer server(transfer::Reply("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n",
                                                 R"({"success":true,"data":{"imported":1,"total":1,"failed":0}})"));
  make(server.origin());
  const std::string handle = pickMailbox();
  const Json good = {{"id", 7u},
                     {"handle", handle},
                     {"path", "/api/mail/mailboxes/m1/import-mbox"},
                     {"token", "secret-token"},
                     {"fields", Json::array({Json::array({"folder", "auto"}), Json::array({"dedup", "1"})})}};
  struct Case {
    const char* name;
    Json change;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"no id", {{"id", nullptr}}, "invalid args `id` for command `upload`: missing required number key id"},
      {"another host", {{"path", "//elsewhere.example/api/x"}}, "the path is not one of the mail service's API"},
      {"a full address", {{"path", "https://elsewhere.example/api/x"}}, "the path is not one of the mail service's API"},
      {"not the API", {{"path", "/upload"}}, "the path is not one of the mail service's API"},
      {"no handle", {{"handle", nullptr}}, "invalid args `handle` for command `upload`: missing required text key handle"},
      {"a guessed handle", {{"handle", std::string(32, '0')}}, "no picked file under this handle"},
      {"a path for a handle", {{"handle", (folder_ / "mailbox.mbox").string()}}, "no picked file under this handle"},
      {"a second file field", {{"fields", Json::array({Json::array({"file", "x"})})}}, "invalid args `fields` for command `upload`: the field name \"file\" is not allowed"},
      {"a name that breaks the form", {{"fields", Json::array({Json::array({"a\"b", "x"})})}}, "invalid args `fields` for command `upload`: the field name \"a\\\"b\" is not allowed"},
      {"fields as an object", {{"fields", Json::object({{"folder", "auto"}})}}, "invalid args `fields` for command `upload`: expected at most 16 [name, value] pairs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json args = good;
    for (const auto& [key, value] : c.change.items()) {
      if (value.is_null()) args.erase(key);
      else args[key] = value;
    }
    const CommandReply refused = call("upload", args);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, c.refusal);
  }
  EXPECT_FALSE(server.contacted());

  const CommandReply sent = call("upload", good);
  ASSERT_TRUE(sent.ok) << sent.value.dump();
  EXPECT_EQ(sent.value.at("outcome"), "answered");
  EXPECT_EQ(sent.value.at("status"), 200);
  EXPECT_NE(server.request().find("Subject: one"), std::string::npos);
  const CommandReply again = call("upload", good);
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.message, "no picked file under this handle");
}

// The window closes while a transfer runs against a service that has gone quiet:
// the family's teardown cancels it and waits for its thread, so nothing of the
// transfer (its network state, its half-written file, its answer) outlives the shell.
TEST_F(TransferFamily, TeardownCancelsRunningTransfersAndWaitsForThemToEnd) {
  struct Case {
    const char* name;
    transfer::Reply reply;
    const char* command;
  };
  transfer::Reply silent("HTTP/1.1 200 OK\r\n", "", std::nullopt, true);
  silent.answer = false;
  const std::vector<Case> cases = {
      // Part of the file has come; the rest never does.
      {"download", transfer::Reply("HTTP/1.1 200 OK\r\n", std::string(1 << 20, 'm'), 64 * 1024, true), "download"},
      // The file has gone out; the answer never comes.
      {"upload", silent, "upload"},
  };
  HomeFolder home(folder_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    transfer::OneShotServer server(c.reply);
    make(server.origin());
    Json args = {{"id", 1u}, {"path", "/api/mail/mailboxes/m1/export-mbox"}, {"fileName", "inbox.mbox"}};
    if (std::string(c.command) == "upload") args["handle"] = pickMailbox();
    auto answer = send(c.command, args);
    // Running: the service has been reached and the page has no answer.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!server.contacted() && answer.wait_for(std::chrono::milliseconds(10)) == std::future_status::timeout &&
           std::chrono::steady_clock::now() < limit) {
    }
    ASSERT_TRUE(server.contacted());
    ASSERT_EQ(answer.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << answer.get().value.dump();

    const auto began = std::chrono::steady_clock::now();
    family_.teardown();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10)) << "the exit was held up";
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready)
        << "the transfer still ran after the family ended";
    const CommandReply ended = answer.get();
    ASSERT_TRUE(ended.ok) << ended.message;
    EXPECT_EQ(ended.value.at("outcome"), "cancelled");
    // The half-written download went with it; the picked file is the only one there.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);

    // Once ended, the family starts nothing.
    const CommandReply late = call(c.command, args);
    EXPECT_FALSE(late.ok);
    EXPECT_EQ(late.message, "the program is ending");
  }
}

}  // namespace
}  // namespace velmora::families
