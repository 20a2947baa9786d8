/*
 * Runs the updater commands against a local TLS feed server to show what becomes of a download
 * that is in flight when the shell ends. The fixture writes an old program and serves a feed that
 * offers version 1.1.0, while Calls plays the page and gathers replies and channel events under a
 * mutex. The test checks, starts a download that stalls, tears the family down, and then looks at
 * the reply, the folder and the resource table.
 */
#include "families/updater/updater_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "context/shell_context.h"
#include "families/updater/testing/signing_fixture.h"
#include "families/updater/update_service.h"
#include "window/testing/stand_in_shell.h"
#include "families/updater/testing/tls_feed_server.h"

namespace velmora::families::updater {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using window::Json;

using TestShell = window::testing::StandInShell;

// Answers and channel messages arrive on the updater's threads.
struct Calls {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, window::CommandReply> replies;
  std::vector<std::string> events;

  // Calls the handler as page 1 of window "main" and does not wait for the answer. Replies are
  // kept by command name, so a second "check" overwrites the first. The callbacks capture this, so
  // the object must outlive the tasks it started.
  void run(const window::CommandFamily& family, const std::string& command, Json args) {
    window::Invocation call;
    call.command = command;
    call.args = std::move(args);
    call.caller.windowLabel = "main";
    call.caller.pageId = 1;
    call.responder = window::Responder([this, command](window::CommandReply reply) {
      std::lock_guard lock(mutex);
      replies[command] = std::move(reply);
      changed.notify_all();
    });
    call.channelFor = [this](const Json&) {
      return window::Channel(1, [this](std::uint32_t, Json message) {
        std::lock_guard lock(mutex);
        events.push_back(message.at("event").get<std::string>());
        changed.notify_all();
      });
    };
    // A refusal thrown by the handler is recorded as a reply like any other, so tests read both
    // kinds in the same place.
    try {
      family.commands.at(command)(call);
    } catch (const window::CommandError& e) {
      call.reject(e.what());
    }
  }
  // The condition runs with the mutex held: it may read replies and events directly but must not
  // lock again. Returns false if it still does not hold when the limit passes.
  template <typename Ready>
  bool waitFor(Ready ready, std::chrono::seconds limit = 20s) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, ready);
  }
};

class UpdaterCommandsTest : public ::testing::Test {
 protected:
  // The process id in the folder name keeps test runs at the same time out of each other's files.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("velmora-updater-commands-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "app");
    server_ = std::make_unique<testing::TlsFeedServer>(dir_);
    const auto key = testing::makeSigningKey(dir_, "key");
    std::ofstream(dir_ / "app" / "velmora-mail") << "old program";

    auto settings = std::make_shared<UpdaterSettings>();
    settings->endpoints = {server_->url("/latest.json")};
    settings->pubkey = key.pubkeyBase64;
    family_.name = "updater";
    addUpdaterCommands(family_, settings, {server_->caFile().string(), (dir_ / "app" / "velmora-mail").string()});
    // No setup was put into the family beforehand, so only the wrapper has work to do here; the
    // settings were filled by hand above. Without this call each command would be refused.
    family_.setup(shell_, Json());

    Json platform{{"url", server_->url("/release.bin")}, {"signature", testing::base64("untrusted comment: x\n")}};
    // The platform key uses the same buildArchitecture() as the command's feed settings, so the
    // entry fits whatever machine runs the test.
    Json feed{{"version", "1.1.0"}, {"platforms", {{"linux-" + buildArchitecture(), platform}}}};
    server_->reply("/latest.json", testing::ScriptedReply(200, feed.dump()));
  }
  void TearDown() override {
    // The server was given this folder, so it goes before the folder is removed.
    server_.reset();
    fs::remove_all(dir_);
  }

  std::vector<fs::path> partialDownloads() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir_ / "app"))
      if (entry.path().filename().string().starts_with(".velmora-update-")) found.push_back(entry.path());
    return found;
  }

  fs::path dir_;
  std::unique_ptr<testing::TlsFeedServer> server_;
  // Declared before family_ and so destroyed after it, because the family's State keeps a bare
  // pointer to this shell.
  TestShell shell_;
  window::CommandFamily family_;
};

TEST_F(UpdaterCommandsTest, ADownloadStillRunningWhenTheShellEndsGivesUpAndLeavesNothing) {
  // Part of the file arrives, then the feed goes quiet: the download waits on the network.
  {
    testing::ScriptedReply stalled(200, std::string(1 << 20, 'u'), true, 64 * 1024);
    stalled.stall = true;
    server_->reply("/release.bin", stalled);
  }
  Calls calls;
  calls.run(family_, "check", Json::object());
  ASSERT_TRUE(calls.waitFor([&] { return calls.replies.count("check") > 0; }));
  // Read without the lock: the check has answered and no other command is running yet.
  const window::CommandReply found = calls.replies.at("check");
  ASSERT_TRUE(found.ok) << found.message;
  calls.run(family_, "download", {{"rid", found.value.at("rid")}, {"onEvent", "__CHANNEL__:1"}});
  ASSERT_TRUE(calls.waitFor([&] { return !calls.events.empty(); })) << "the download never started";
  // Proves there is a partial file to clean up; otherwise finding none after the teardown would
  // show nothing.
  ASSERT_EQ(partialDownloads().size(), 1u);

  const auto began = std::chrono::steady_clock::now();
  // Returns only once the download task has ended, so its reply is already recorded and needs no
  // waitFor.
  family_.teardown();
  // The stalled transfer would otherwise hold on for its 60 s low-speed limit.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);

  {
    std::lock_guard lock(calls.mutex);
    ASSERT_EQ(calls.replies.count("download"), 1u) << "the download ended without answering";
    EXPECT_FALSE(calls.replies.at("download").ok);
    EXPECT_NE(calls.replies.at("download").message.find("the program is ending"), std::string::npos)
        << calls.replies.at("download").message;
  }
  EXPECT_TRUE(partialDownloads().empty());
  EXPECT_EQ(shell_.resources().size(), 1u) << "only the found release; no downloaded file was added";

  // After the end nothing new starts.
  calls.run(family_, "check", Json::object());
  // No wait here either: the refusal is recorded before run returns, and it replaces the
  // successful check from earlier.
  std::lock_guard lock(calls.mutex);
  EXPECT_EQ(calls.replies.at("check").message, "the program is ending");
}

}  // namespace
}  // namespace velmora::families::updater
