/*
 * Runs real uploads against a loopback server and checks the form it received, the outcome handed
 * back and the progress reported; the last test covers opening and holding picks without a server.
 * The fixture writes a patterned file into a folder of its own, opens it through openPickedFile
 * and keeps the bytes in `content_` for comparison. post() then runs uploadFile on the test's
 * thread and collects the progress in `reports_`, so both can be read without a lock once it
 * returns.
 */
#include "families/transfer/service_upload.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "families/transfer/loopback_service.h"
#include "families/transfer/service_download.h"

namespace velmora::families::transfer {
namespace {

namespace fs = std::filesystem;
using Kind = UploadOutcome::Kind;
const std::atomic<bool> kNotCancelled{false};

class ServiceUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run side by side out of each other's folders.
    folder_ = fs::temp_directory_path() / ("velmora-upload-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A file of `size` bytes of every byte value, picked as the user would pick it.
  std::unique_ptr<PickedFile> pick(std::size_t size, const std::string& name = "mailbox.mbox") {
    std::string bytes(size, '\0');
    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, but byte 256
    // is 1,793 & 0xff = 1. A chunk lost or moved then shows when the form is compared.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the file is opened and measured.
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
    content_ = bytes;
    auto opened = openPickedFile((folder_ / name).string());
    EXPECT_TRUE(opened.file) << opened.refusal;
    return std::move(opened.file);
  }

  UploadRequest requestFor(const OneShotServer& server) {
    UploadRequest request;
    request.address = *serviceAddress(server.origin(), "/api/mail/mailboxes/m1/import-mbox");
    request.token = "secret-token";
    request.fields = {{"folder", "auto"}, {"dedup", "1"}};
    return request;
  }

  UploadOutcome post(const OneShotServer& server, const PickedFile& file, const std::atomic<bool>& cancelled = kNotCancelled,
                     std::int64_t stallMs = 60'000) {
    UploadRequest request = requestFor(server);
    request.stallMs = stallMs;
    UploadProgress progress;
    // With 0 the interval never holds a report back, so a test sees progress without waiting 200
    // ms.
    progress.intervalMs = 0;
    progress.onProgress = [this](std::uint64_t sent, std::uint64_t total) { reports_.emplace_back(sent, total); };
    return uploadFile(request, file, progress, cancelled);
  }

  fs::path folder_;
  std::string content_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports_;
};

TEST_F(ServiceUpload, PostsThePickedFileThenTheFieldsWithTheBearerTokenAndHandsBackTheAnswer) {
  // More than six times the 512 KiB upload buffer and no multiple of it, so the file goes out in
  // several reads.
  auto file = pick(3 * 1024 * 1024 + 17);
  const std::string answer = R"({"success":true,"data":{"imported":3,"total":3,"failed":0}})";
  OneShotServer server(Reply("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n", answer));
  const UploadOutcome outcome = post(server, *file);
  ASSERT_EQ(outcome.kind, Kind::Answered) << outcome.reason;
  EXPECT_EQ(outcome.status, 200);
  EXPECT_EQ(outcome.body, answer);

  const std::string request = server.request();
  // Cut at the first blank line, so that the header checks cannot match text inside the form.
  const std::string head = request.substr(0, request.find("\r\n\r\n"));
  EXPECT_NE(head.find("POST /api/mail/mailboxes/m1/import-mbox HTTP/1.1"), std::string::npos);
  EXPECT_NE(head.find("Authorization: Bearer secret-token"), std::string::npos);
  EXPECT_EQ(head.find("Expect:"), std::string::npos) << "waits for a 100 Continue the service may never send";
  const auto fileAt = request.find("name=\"file\"; filename=\"mailbox.mbox\"");
  const auto bytesAt = request.find(content_);
  const auto folderAt = request.find("name=\"folder\"\r\n\r\nauto\r\n");
  const auto dedupAt = request.find("name=\"dedup\"\r\n\r\n1\r\n");
  ASSERT_NE(fileAt, std::string::npos);
  ASSERT_NE(bytesAt, std::string::npos) << "the file's bytes are not in the form unchanged";
  ASSERT_NE(folderAt, std::string::npos);
  ASSERT_NE(dedupAt, std::string::npos);
  EXPECT_LT(fileAt, bytesAt);
  EXPECT_LT(bytesAt, folderAt);
  EXPECT_LT(folderAt, dedupAt);

  // Progress climbs to the whole form and says so once every byte is out.
  ASSERT_FALSE(reports_.empty());
  for (std::size_t i = 1; i < reports_.size(); ++i) EXPECT_GE(reports_[i].first, reports_[i - 1].first);
  EXPECT_EQ(reports_.back().first, reports_.back().second);
  // The total takes in the boundaries, part headers and fields, so it is larger than the file
  // alone.
  EXPECT_GT(reports_.back().second, content_.size());
}

// A status of 413, 502 or 307 is still an answer: the caller gets status and body unchanged rather
// than a Network failure.
TEST_F(ServiceUpload, HandsBackTheServicesRefusalAsSentAndFollowsNoRedirect) {
  struct Case {
    const char* name;
    std::string head;
    std::string body;
    long status;
  };
  // The redirect points at a live server, so following it would show up in contacted() rather than
  // fail unseen.
  OneShotServer elsewhere(Reply("HTTP/1.1 200 OK\r\n", "{}"));
  const std::vector<Case> cases = {
      {"quota", "HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json\r\n",
       R"({"success":false,"message":"The archive is larger than the free space in your mailbox"})", 413},
      {"html", "HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/html\r\n", "<html>bad gateway</html>", 502},
      {"redirect", "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + elsewhere.origin() + "/api/x\r\n", "", 307},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = pick(64 * 1024);
    OneShotServer server(Reply(c.head, c.body));
    const UploadOutcome outcome = post(server, *file);
    ASSERT_EQ(outcome.kind, Kind::Answered) << outcome.reason;
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.body, c.body);
  }
  EXPECT_FALSE(elsewhere.contacted()) << "a redirect took the file to another address";
}

// The server neither reads the form nor answers, so the upload fills the socket buffers and then
// stops moving.
TEST_F(ServiceUpload, EndsWhenTheServiceStopsReadingOrTheUserCancels) {
  struct Case {
    const char* name;
    bool cancel;
    Kind expected;
  };
  for (const Case c : {Case{"stalled", false, Kind::Stalled}, Case{"cancelled", true, Kind::Cancelled}}) {
    SCOPED_TRACE(c.name);
    // Larger than what the loopback socket buffers take in before the service reads.
    auto file = pick(64 * 1024 * 1024);
    Reply silent("", "");
    silent.readBody = false;
    silent.answer = false;
    silent.hold = true;
    OneShotServer server(silent);
    std::atomic<bool> cancelled{false};
    std::thread user([&] {
      if (!c.cancel) return;
      while (!server.contacted()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      cancelled = true;
    });
    const auto started = std::chrono::steady_clock::now();
    // The cancel round keeps a 60-second stall limit, far beyond the 15 seconds allowed below, so
    // a stall cannot be what ends it. The stall round gives up after one second without movement.
    const UploadOutcome outcome = post(server, *file, cancelled, c.cancel ? 60'000 : 1'000);
    // The thread holds references to `server` and `cancelled`, so it must end before this round's
    // locals go.
    user.join();
    EXPECT_EQ(outcome.kind, c.expected) << outcome.reason;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    ASSERT_FALSE(reports_.empty());
    EXPECT_LT(reports_.back().first, reports_.back().second) << "reported as fully sent";
    reports_.clear();
  }
}

TEST_F(ServiceUpload, AFileThatGetsShorterWhileItIsSentIsADiskFailureNotAShorterForm) {
  auto file = pick(1024 * 1024);
  // The cut reaches the already open descriptor, while the PickedFile still holds 1,048,576 as its
  // size. Reading gets 100 bytes, then pread gives 0 at offset 100 and the upload aborts before
  // the form is complete.
  fs::resize_file(folder_ / "mailbox.mbox", 100);
  OneShotServer server(Reply("HTTP/1.1 200 OK\r\n", R"({"success":true,"data":{}})"));
  const UploadOutcome outcome = post(server, *file);
  EXPECT_EQ(outcome.kind, Kind::Disk);
  EXPECT_EQ(outcome.reason, "the file got shorter while it was sent");
}

TEST_F(ServiceUpload, OnlyARegularFileCanBePickedAndEachPickIsTakenOnce) {
  fs::create_directories(folder_ / "folder.mbox");
  EXPECT_EQ(openPickedFile((folder_ / "folder.mbox").string()).refusal, "not a regular file");
  EXPECT_EQ(openPickedFile((folder_ / "missing.mbox").string()).refusal, "No such file or directory");
  ::mkfifo((folder_ / "pipe.mbox").c_str(), 0600);
  // A read-only open of a pipe with no writer would block; with O_NONBLOCK it returns, and the
  // check for a regular file turns it away.
  EXPECT_EQ(openPickedFile((folder_ / "pipe.mbox").string()).refusal, "not a regular file");

  PickedFiles picks;
  std::vector<std::string> handles;
  // Five picks, m0 to m4, for four places: adding m4 pushes out m0.
  for (std::size_t i = 0; i < PickedFiles::kKept + 1; ++i) handles.push_back(picks.add(pick(10, "m" + std::to_string(i) + ".eml")));
  EXPECT_EQ(std::set<std::string>(handles.begin(), handles.end()).size(), handles.size());
  for (const std::string& handle : handles) EXPECT_EQ(handle.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Sixteen random bytes at two hex digits each.
  EXPECT_EQ(handles.front().size(), 32u);
  EXPECT_EQ(picks.take(handles.front()), nullptr) << "the oldest pick is let go when more are waiting";
  auto last = picks.take(handles.back());
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->name(), "m" + std::to_string(PickedFiles::kKept) + ".eml");
  EXPECT_EQ(last->size(), 10u);
  EXPECT_EQ(picks.take(handles.back()), nullptr) << "a pick is uploaded once";
  EXPECT_EQ(picks.take("not-a-handle"), nullptr);
}

}  // namespace
}  // namespace velmora::families::transfer
