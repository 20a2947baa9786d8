/*
 * Tests the address and file name rules as plain functions, then whole downloads against a
 * one-request loopback server. The fixture gives each test an empty folder of its own; fetch turns
 * the server's origin into a request, runs the download on the test's thread and gathers the
 * progress values in reports_. Several tests look at the folder's remaining names as well as the
 * outcome, because a leftover temporary file would show only there.
 */
#include "families/transfer/service_download.h"

#include "families/fs/fs_operations.h"
#include "families/transfer/loopback_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace velmora::families::transfer {
namespace {

namespace fs = std::filesystem;
using Kind = DownloadOutcome::Kind;

class ServiceDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep parallel runs apart; the folder is still cleared first, as the
    // id of an ended run can come round again.
    folder_ = fs::temp_directory_path() / ("velmora-transfer-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  DownloadOutcome fetch(const OneShotServer& server, const std::atomic<bool>& cancelled = notCancelled_) {
    DownloadRequest request;
    request.address = *serviceAddress(server.origin(), "/api/mail/mailboxes/m1/export-mbox?folder=all");
    request.token = "secret-token";
    request.folder = folder_.string();
    request.fallbackName = "all.mbox";
    DownloadProgress progress;
    // With no interval every written piece is reported, so even a small reply leaves entries in
    // reports_.
    progress.intervalMs = 0;
    progress.onProgress = [this](std::uint64_t received, std::uint64_t) { reports_.push_back(received); };
    return downloadToFolder(request, progress, cancelled);
  }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder_)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Static because a default argument cannot use an ordinary member, and fetch takes this one as
  // its default.
  static inline const std::atomic<bool> notCancelled_{false};
  fs::path folder_;
  std::vector<std::uint64_t> reports_;
};

TEST(ServiceAddress, KeepsEveryRequestOnTheCompiledInService) {
  const std::string origin = "http://127.0.0.1:8787";
  struct Case {
    const char* path;
    bool admitted;
  };
  // The second case is admitted because an @ after the path has begun is ordinary text and cannot
  // change the host. The cases with #, a space and a newline have the right prefix and fail on
  // that character; the other refused ones, the backslash case included, already fail on the /api/
  // prefix.
  const std::vector<Case> cases = {
      {"/api/mail/mailboxes/m1/export-mbox?folder=all", true},
      {"/api/mail/mailboxes/m1/export-mbox?folder=a%20b&x=@evil.example", true},
      {"//evil.example/api/x", false},
      {"https://evil.example/api/x", false},
      {"/api@evil.example/x", false},
      {"api/x", false},
      {"/other/x", false},
      {"/api/x#frag", false},
      {"/api\\..\\x", false},
      {"/api/x y", false},
      {"/api/x\ny", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto address = serviceAddress(origin, c.path);
    EXPECT_EQ(address.has_value(), c.admitted);
    if (address) {
      EXPECT_EQ(address->rfind(origin + "/api/", 0), 0u);
    }
  }
  EXPECT_EQ(serviceAddress("https://mail.example/", "/api/x"), "https://mail.example/api/x");
  EXPECT_FALSE(serviceAddress("file:///etc", "/api/x"));
}

TEST(ServiceAddress, NamesFilesWithoutLeavingTheFolder) {
  // The control character case is written as two literals because a hex escape takes in every hex
  // digit after it, so the b would become part of the number. Dots alone or blanks alone leave
  // nothing, so the fallback is used; 300 letters are cut to 200.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"all.mbox", "all.mbox"},           {"../../.bashrc", "bashrc"},  {"a/b\\c.mbox", "c.mbox"},
      {"..", "x.mbox"},                   {"  ", "x.mbox"},             {std::string("a\x01\x7f" "b.mbox"), "ab.mbox"},
      {std::string(300, 'n'), std::string(200, 'n')},
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(safeFileName(given, "x.mbox"), expected) << given;
  EXPECT_EQ(dispositionFileName("attachment; FileName=\"inbox.mbox\""), "inbox.mbox");
  EXPECT_FALSE(dispositionFileName("attachment"));
  EXPECT_EQ(refusalReason(R"({"success":false,"error":{"message":"Mailbox is busy"}})"), "Mailbox is busy");
  EXPECT_EQ(refusalReason(R"({"success":false,"message":"Too large"})"), "Too large");
  EXPECT_EQ(refusalReason("<html>Bad gateway</html>"), "");
}

TEST_F(ServiceDownload, SavesTheReplyUnderItsOwnNameWithTheBearerToken) {
  // Just over 3 MiB outgrows curl's 512 KiB buffer, so the body arrives in several writes, and the
  // 17 extra bytes leave a short tail. The changing letter every 4096 bytes (A at 0, B at 4096, A
  // again after 26) helps to show lost or swapped blocks.
  std::string body(3 * 1024 * 1024 + 17, 'x');
  for (std::size_t i = 0; i < body.size(); i += 4096) body[i] = static_cast<char>('A' + (i / 4096) % 26);
  OneShotServer server(Reply("HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=\"inbox.mbox\"\r\n", body));
  DownloadOutcome outcome = fetch(server);
  ASSERT_EQ(outcome.kind, Kind::Saved) << outcome.reason;
  EXPECT_EQ(outcome.status, 200);
  EXPECT_EQ(outcome.path, (folder_ / "inbox.mbox").string());
  EXPECT_EQ(outcome.bytes, body.size());
  EXPECT_EQ(read(outcome.path), body);
  EXPECT_EQ(names(), std::vector<std::string>{"inbox.mbox"});  // no temporary file left
  EXPECT_NE(server.request().find("Authorization: Bearer secret-token\r\n"), std::string::npos);
  ASSERT_FALSE(reports_.empty());
  EXPECT_EQ(reports_.back(), body.size());
}

TEST_F(ServiceDownload, NeverReplacesNorFollowsWhatIsAlreadyThere) {
  const fs::path elsewhere = folder_ / "elsewhere";
  fs::create_directory(elsewhere);
  std::ofstream(folder_ / "all.mbox") << "older export";
  // The link points at a file that does not exist. Writing through it would create
  // elsewhere/target, so the name has to count as taken, and the next free one is "all (2).mbox".
  fs::create_symlink(elsewhere / "target", folder_ / "all (1).mbox");
  OneShotServer server(Reply("HTTP/1.1 200 OK\r\n", "From a@b\n"));
  DownloadOutcome outcome = fetch(server);
  ASSERT_EQ(outcome.kind, Kind::Saved) << outcome.reason;
  EXPECT_EQ(outcome.path, (folder_ / "all (2).mbox").string());
  EXPECT_EQ(read(folder_ / "all.mbox"), "older export");
  EXPECT_FALSE(fs::exists(elsewhere / "target"));
}

TEST_F(ServiceDownload, LeavesNothingBehindWhenTheTransferFails) {
  struct Case {
    const char* name;
    Reply reply;
    Kind kind;
    long status;
    std::string reason;
  };
  // The 302 counts as a refusal since redirects are not followed. In the last case the server
  // announces 100000 bytes but closes after 4000, which curl reports as an error although the
  // status was 200.
  const std::vector<Case> cases = {
      {"refused with the service's words",
       Reply("HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n",
             R"({"success":false,"error":{"message":"Export is paused"}})"),
       Kind::Refused, 503, "Export is paused"},
      {"refused without words", Reply("HTTP/1.1 500 Internal Server Error\r\n", "<html>oops</html>"), Kind::Refused, 500, ""},
      {"sent elsewhere", Reply("HTTP/1.1 302 Found\r\nLocation: http://evil.example/x\r\n", ""), Kind::Refused, 302, ""},
      {"cut off part-way", Reply("HTTP/1.1 200 OK\r\n", std::string(100000, 'm'), 4000), Kind::Network, 200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneShotServer server(c.reply);
    DownloadOutcome outcome = fetch(server);
    EXPECT_EQ(outcome.kind, c.kind);
    if (c.kind == Kind::Refused) {
      EXPECT_EQ(outcome.status, c.status);
      EXPECT_EQ(outcome.reason, c.reason);
    } else {
      // The wording is curl's own here, so only its presence is checked.
      EXPECT_FALSE(outcome.reason.empty());
    }
    EXPECT_TRUE(names().empty());
  }
}

TEST_F(ServiceDownload, ACancelledTransferEndsAndTakesItsFileAway) {
  // Only 64 KiB of the announced 1 MiB is sent and the connection then stays open, so the download
  // has to be ended by the flag.
  OneShotServer server(Reply("HTTP/1.1 200 OK\r\n", std::string(1 << 20, 'm'), 64 * 1024, true));
  std::atomic<bool> cancelled{false};
  std::thread canceller([&] {
    while (reports_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cancelled = true;
  });
  DownloadOutcome outcome = fetch(server, cancelled);
  canceller.join();
  EXPECT_EQ(outcome.kind, Kind::Cancelled);
  EXPECT_TRUE(names().empty());
}

TEST_F(ServiceDownload, APartLeftByAnInterruptedRunIsRemovedAndNothingElse) {
  // This is the one entry to be removed: a dot, the target name, sixteen hex digits and .tmp. The
  // .notes file has an X in place of the last digit, and the directory has a fitting name but is
  // no regular file.
  std::ofstream(folder_ / ".all.mbox.0123456789abcdef.tmp") << "half an export";
  std::ofstream(folder_ / ".notes.0123456789abcdeX.tmp") << "the user's";
  std::ofstream(folder_ / "all.mbox") << "finished";
  fs::create_directory(folder_ / ".dir.0123456789abcdef.tmp");
  EXPECT_EQ(fsops::StagedFile::removeLeftovers(folder_.string()), 1);
  EXPECT_EQ(names(), (std::vector<std::string>{".dir.0123456789abcdef.tmp", ".notes.0123456789abcdeX.tmp", "all.mbox"}));
}

TEST_F(ServiceDownload, AFolderItCannotWriteIsADiskFailure) {
  OneShotServer server(Reply("HTTP/1.1 200 OK\r\n", "From a@b\n"));
  // The folder goes before the request is made, so the service still answers 200 and the failure
  // comes from creating the staged file.
  fs::remove_all(folder_);
  DownloadOutcome outcome = fetch(server);
  EXPECT_EQ(outcome.kind, Kind::Disk);
  EXPECT_NE(outcome.reason.find(folder_.string()), std::string::npos);
  fs::create_directories(folder_);
}

}  // namespace
}  // namespace velmora::families::transfer
