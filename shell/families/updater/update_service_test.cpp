/*
 * Runs the check, download, install and tidying steps against a real HTTPS server on loopback,
 * with signatures made by minisign. The server, the two key pairs and the base folder are made
 * once for the suite, because external programs build them. Each test gets its own folder with an
 * executable that reads "old program", so what the file says afterwards shows whether an install
 * took place. Most tests script the server, call one step and then look at the folder for stray
 * temporary files.
 */
#include "families/updater/update_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <numeric>

#include "families/updater/testing/signing_fixture.h"
#include "families/updater/testing/tls_feed_server.h"

namespace velmora::families::updater {
namespace {
namespace fs = std::filesystem;
using namespace testing;
using nlohmann::json;

// Server scripts outlive a test, so each test sets the paths it depends on again. Paths such as
// "/good.bin" are used by several.
class UpdateServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test runs side by side out of each other's folder.
    dir_ = new fs::path(fs::temp_directory_path() / ("velmora-updater-" + std::to_string(::getpid())));
    fs::create_directories(*dir_);
    // The server writes its certificates into the folder, so the folder has to exist first.
    server_ = new TlsFeedServer(*dir_);
    key_ = new SigningKey(makeSigningKey(*dir_, "trusted"));
    other_ = new SigningKey(makeSigningKey(*dir_, "other"));
  }
  static void TearDownTestSuite() {
    // Stops the server's thread before the folder with its files goes away.
    delete server_;
    fs::remove_all(*dir_);
  }

  void SetUp() override {
    // A folder named after the test keeps one test's temporary files out of another's leftovers().
    work_ = *dir_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(work_ / "app");
    executable_ = work_ / "app" / "velmora-mail";
    writeFile(executable_, "old program");
    ::chmod(executable_.c_str(), 0755);
  }

  // The running version is 1.0.0, and the architecture is fixed so that the "linux-x86_64"
  // manifests match on every machine. Download tests pass no addresses and take just the http
  // part, which carries the test authority.
  FeedSettings feed(std::vector<std::string> endpoints) const {
    FeedSettings f;
    f.endpoints = std::move(endpoints);
    f.pubkey = key_->pubkeyBase64;
    f.arch = "x86_64";
    f.currentVersion = *parseSemVer("1.0.0");
    f.http.extraCaFile = server_->caFile().string();
    return f;
  }

  // A release whose file the server offers at `path`, signed by `signer`.
  Release release(const std::string& path, const std::string& bytes, const SigningKey& signer) {
    // Every call overwrites this file. Earlier releases keep working, since their signature is
    // held as text and their bytes are held by the server.
    const fs::path file = work_ / "published.bin";
    writeFile(file, bytes);
    Release r;
    r.version = "1.1.0";
    r.url = server_->url(path);
    r.signature = sign(signer, file);
    server_->reply(path, {200, bytes});
    return r;
  }

  // Looks in the executable's folder alone; a download placed elsewhere does not show up here.
  std::vector<fs::path> leftovers() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(work_ / "app"))
      if (entry.path().filename().string().rfind(".velmora-update-", 0) == 0) found.push_back(entry.path());
    return found;
  }

  static fs::path* dir_;
  static TlsFeedServer* server_;
  static SigningKey* key_;
  static SigningKey* other_;
  fs::path work_;
  fs::path executable_;
};
fs::path* UpdateServiceTest::dir_ = nullptr;
TlsFeedServer* UpdateServiceTest::server_ = nullptr;
SigningKey* UpdateServiceTest::key_ = nullptr;
SigningKey* UpdateServiceTest::other_ = nullptr;

// The signature is just a comment line in Base64. That is enough for the check, which decodes it
// but leaves verifying to the install. Another platformKey makes a manifest that has nothing for
// this platform.
json manifest(const std::string& version, const std::string& platformKey = "linux-x86_64") {
  return {{"version", version},
          {"notes", "Faster search"},
          {"pub_date", "2026-12-01T10:00:00Z"},
          {"platforms", {{platformKey, {{"url", "https://127.0.0.1/f"}, {"signature", base64("untrusted comment: x\n")}}}}}};
}

TEST_F(UpdateServiceTest, CheckFallsBackToTheSecondAddressWithItsPlaceholdersFilled) {
  server_->reply("/first/latest.json", {503, "busy"});
  // Unscripted paths get a 404, so this reply is reached just when all three placeholders were
  // filled in correctly.
  server_->reply("/api/mail-app/updates/linux-x86_64/1.0.0", {200, manifest("v1.1.0").dump()});
  std::vector<std::string> log;
  auto found = checkForUpdate(
      feed({server_->url("/first/latest.json"), server_->url("/api/mail-app/updates/{{target}}-{{arch}}/{{current_version}}")}),
      [&log](const std::string& line) { log.push_back(line); });
  ASSERT_TRUE(found);
  // The leading "v" stays in the reported version, although it is dropped for the comparison.
  EXPECT_EQ(found->version, "v1.1.0");
  EXPECT_EQ(found->currentVersion, "1.0.0");
  EXPECT_EQ(found->date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(found->body, "Faster search");
  EXPECT_EQ(found->rawJson, manifest("v1.1.0"));
  EXPECT_EQ(found->signature, "untrusted comment: x\n");
  // One line for the 503 and none for the address that worked.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("status 503"), std::string::npos);
}

TEST_F(UpdateServiceTest, CheckAnswersNothingWhenTheFeedHasNothingNewer) {
  struct Case {
    const char* name;
    ScriptedReply reply;
  };
  // All three must return nullopt; a throw would mean that "nothing newer" was taken for a failed
  // feed.
  for (const Case& c : {Case{"the same version", {200, manifest("1.0.0").dump()}},
                        Case{"an older version", {200, manifest("0.9.9").dump()}},
                        Case{"no content", {204, ""}}}) {
    server_->reply("/feed.json", c.reply);
    EXPECT_FALSE(checkForUpdate(feed({server_->url("/feed.json")}))) << c.name;
  }
}

TEST_F(UpdateServiceTest, CheckRejectsWhenEveryAddressFails) {
  server_->reply("/garbage.json", {200, "<html>not json</html>"});
  server_->reply("/other-platform.json", {200, manifest("2.0.0", "windows-x86_64").dump()});
  // Four ways to fail, one per address: no connection, a body that is not JSON, a manifest without
  // this platform, and a 404. None may end the search early, so the error comes after the last.
  FeedSettings settings = feed({"https://127.0.0.1:1/unreachable.json", server_->url("/garbage.json"),
                                server_->url("/other-platform.json"), server_->url("/missing.json")});
  try {
    checkForUpdate(settings);
    FAIL() << "expected a rejection";
  } catch (const UpdateError& e) {
    EXPECT_STREQ(e.what(), kNoValidReleaseText);
  }
  // Without the test authority the loopback certificate is not trusted.
  server_->reply("/feed.json", {200, manifest("1.1.0").dump()});
  settings = feed({server_->url("/feed.json")});
  settings.http.extraCaFile.clear();
  EXPECT_THROW(checkForUpdate(settings), UpdateError);
}

struct Events {
  // The outer optional tells whether started was called, the inner one whether a length was
  // announced.
  std::optional<std::optional<std::uint64_t>> started;
  std::vector<std::uint64_t> chunks;
  bool finished = false;
  DownloadProgress progress() {
    // The callbacks hold a pointer to this object, so it must stay in place until the download is
    // over.
    return {[this](std::optional<std::uint64_t> length) { started = length; },
            [this](std::uint64_t chunk) { chunks.push_back(chunk); }, [this] { finished = true; }};
  }
  std::uint64_t total() const { return std::accumulate(chunks.begin(), chunks.end(), std::uint64_t{0}); }
};

TEST_F(UpdateServiceTest, DownloadReportsProgressThatSumsToTheLength) {
  const std::string bytes(300000, 'n');
  for (bool announce : {true, false}) {
    Release r = release("/release.bin", bytes, *key_);
    // Replaces the script that release() set, to vary the announced length. Without one, started
    // receives nullopt and the end of the connection marks the end of the file.
    server_->reply("/release.bin", {200, bytes, announce});
    Events events;
    auto file = downloadRelease(r, work_ / "app", feed({}).http, events.progress());
    ASSERT_TRUE(events.started.has_value());
    EXPECT_EQ(*events.started, announce ? std::optional<std::uint64_t>(bytes.size()) : std::nullopt);
    // Each call reports the size of its own chunk, so the sum has to be 300000, however the
    // transfer was split.
    EXPECT_EQ(events.total(), bytes.size());
    EXPECT_TRUE(events.finished);
    EXPECT_EQ(file->path().parent_path(), work_ / "app");
    EXPECT_EQ(readFile(file->path()), bytes);
  }
  EXPECT_TRUE(leftovers().empty()) << "a dropped download removes its file";
}

TEST_F(UpdateServiceTest, DownloadRejectsATruncatedTransferOrAFailureStatus) {
  Release r = release("/cut.bin", std::string(100000, 'c'), *key_);
  // Announces 100000 bytes and closes after 40000. The download has to notice the gap, and
  // finished must stay unset.
  server_->reply("/cut.bin", {200, std::string(100000, 'c'), true, 40000});
  Events events;
  try {
    downloadRelease(r, work_ / "app", feed({}).http, events.progress());
    FAIL() << "a truncated download was accepted";
  } catch (const UpdateError& e) {
    EXPECT_NE(std::string(e.what()).find("Download failed"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(events.finished);
  r.url = server_->url("/gone.bin");
  // The path has no script, so the server answers 404. The empty callbacks also show that progress
  // reporting may be left out.
  EXPECT_THROW(downloadRelease(r, work_ / "app", feed({}).http, {}), UpdateError);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(UpdateServiceTest, InstallReplacesTheExecutableWithTheVerifiedDownload) {
  Release r = release("/good.bin", "new program", *key_);
  // Downloaded into the executable's own folder, so the install renames this very file and makes
  // no copy.
  auto file = downloadRelease(r, work_ / "app", feed({}).http, {});
  installRelease(r, *file, key_->pubkeyBase64, executable_);
  EXPECT_EQ(readFile(executable_), "new program");
  struct stat st {};
  ASSERT_EQ(::stat(executable_.c_str(), &st), 0);
  // The temporary file began as 0600; 0755 comes from the program it replaced.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_TRUE(leftovers().empty());
  // The first install emptied the download's path, and that is what the second call refuses.
  EXPECT_THROW(installRelease(r, *file, key_->pubkeyBase64, executable_), UpdateError) << "installed twice";
}

TEST_F(UpdateServiceTest, InstallLeavesTheExecutableUntouchedWhenTheSignatureFails) {
  struct Case {
    const char* name;
    std::function<void(Release&)> tamper;
  };
  // Each change is made to the release after its good file was downloaded, so the bytes on disk
  // are right and the signature alone is at fault. The calls to release() inside use other paths
  // and leave that download alone.
  const std::vector<Case> cases = {
      {"signed by another key", [this](Release& r) { r.signature = release("/x.bin", "new program", *other_).signature; }},
      {"altered trusted comment",
       [](Release& r) {
         auto at = r.signature.find("\ntrusted comment: ");
         // The searched text is 18 characters long with its line break, so the insertion lands at
         // the start of the comment's own words. The line break also keeps the search from
         // matching "untrusted comment: ". Minisign signs the trusted comment too, so changing it
         // must fail the check.
         r.signature.insert(at + 18, "altered ");
       }},
      {"signature of other bytes", [this](Release& r) { r.signature = release("/y.bin", "evil program", *key_).signature; }},
  };
  for (const auto& c : cases) {
    Release r = release("/good.bin", "new program", *key_);
    auto file = downloadRelease(r, work_ / "app", feed({}).http, {});
    c.tamper(r);
    EXPECT_THROW(installRelease(r, *file, key_->pubkeyBase64, executable_), UpdateError) << c.name;
    // A refused install must leave the old program's bytes in place.
    EXPECT_EQ(readFile(executable_), "old program") << c.name;
  }
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(UpdateServiceTest, InstallIntoAFolderThatIsNotWritableSaysSo) {
  Release r = release("/good.bin", "new program", *key_);
  // Downloads to the temporary folder, so that the program's folder is needed for the install step
  // alone.
  auto file = downloadRelease(r, fs::temp_directory_path(), feed({}).http, {});
  ::chmod((work_ / "app").c_str(), 0555);
  // Root passes this check whatever the mode says, and the refusal could not be provoked. The mode
  // is put back before skipping, so that teardown can empty the folder.
  if (::access((work_ / "app").c_str(), W_OK) == 0) {
    ::chmod((work_ / "app").c_str(), 0755);
    GTEST_SKIP() << "this user may write anywhere";
  }
  try {
    installRelease(r, *file, key_->pubkeyBase64, executable_);
    // ADD_FAILURE lets the test run on to the chmod below, where FAIL would return at once and
    // leave the folder read-only.
    ADD_FAILURE() << "installed into a read-only folder";
  } catch (const UpdateError& e) {
    EXPECT_NE(std::string(e.what()).find("is not writable"), std::string::npos) << e.what();
  }
  ::chmod((work_ / "app").c_str(), 0755);
  EXPECT_EQ(readFile(executable_), "old program");
}

TEST_F(UpdateServiceTest, InstallFromAnotherFolderStagesBesideTheExecutable) {
  Release r = release("/good.bin", "new program", *key_);
  // work_ is the parent of the program's folder, so the install has to take the path that copies
  // first.
  auto file = downloadRelease(r, work_, feed({}).http, {});
  // Noted now, because the install clears the path in the object.
  const fs::path downloaded = file->path();
  installRelease(r, *file, key_->pubkeyBase64, executable_);
  EXPECT_EQ(readFile(executable_), "new program");
  EXPECT_FALSE(fs::exists(downloaded));
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(UpdateServiceTest, LeftoverPartialDownloadsAreRemovedAndNothingElse) {
  const fs::path app = work_ / "app";
  // Each temporary stream closes at the end of its statement, so the files are complete before the
  // call. Two of the five entries qualify; the others differ by a missing leading dot, by being a
  // folder and by being a link.
  std::ofstream(app / ".velmora-update-Ab12Cd") << "half a program";
  // The prefix alone decides: a shorter ending than mkstemp makes, and an empty file, still count.
  std::ofstream(app / ".velmora-update-x9") << "";
  std::ofstream(app / "velmora-update-notes.txt") << "kept";
  fs::create_directory(app / ".velmora-update-folder");
  // The link leads to a plain file, so it would be counted if links were followed.
  fs::create_symlink(executable_, app / ".velmora-update-link");

  EXPECT_EQ(removeLeftoverDownloads(app), 2u);
  EXPECT_FALSE(fs::exists(app / ".velmora-update-Ab12Cd"));
  EXPECT_FALSE(fs::exists(app / ".velmora-update-x9"));
  EXPECT_TRUE(fs::exists(app / "velmora-update-notes.txt"));
  EXPECT_TRUE(fs::is_directory(app / ".velmora-update-folder"));
  EXPECT_TRUE(fs::is_symlink(app / ".velmora-update-link"));
  EXPECT_EQ(readFile(executable_), "old program");
  EXPECT_EQ(removeLeftoverDownloads(work_ / "missing"), 0u) << "a folder that is not there is no failure";
  fs::remove(app / ".velmora-update-folder");
  fs::remove(app / ".velmora-update-link");
}

}  // namespace
}  // namespace velmora::families::updater
