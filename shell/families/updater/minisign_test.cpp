/*
 * Tests signature checking with signatures made during the run by the signing fixture. The suite
 * shares one temporary folder and two keys: verifyFile is always given the first, and the second
 * signs only to be refused. Good signatures of both kinds must pass, and each tampered one must
 * fail with its own reason, not just with some error.
 */
#include "families/updater/minisign.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "families/updater/testing/signing_fixture.h"

namespace velmora::families::updater {
namespace {
namespace fs = std::filesystem;
using namespace testing;

class MinisignTest : public ::testing::Test {
 protected:
  // Runs once, before any test object exists, which is why the folder and keys are static
  // pointers. The process id in the name keeps parallel runs apart.
  static void SetUpTestSuite() {
    dir_ = new fs::path(fs::temp_directory_path() / ("velmora-minisign-" + std::to_string(::getpid())));
    fs::create_directories(*dir_);
    key_ = new SigningKey(makeSigningKey(*dir_, "trusted"));
    other_ = new SigningKey(makeSigningKey(*dir_, "other"));
  }
  static void TearDownTestSuite() { fs::remove_all(*dir_); }
  static fs::path* dir_;
  static SigningKey* key_;
  static SigningKey* other_;
};
fs::path* MinisignTest::dir_ = nullptr;
SigningKey* MinisignTest::key_ = nullptr;
SigningKey* MinisignTest::other_ = nullptr;

// Replaces line `index` (0-based) of a .minisig text.
std::string withLine(const std::string& sig, int index, const std::string& line) {
  std::string out;
  std::size_t start = 0;
  for (int i = 0; start <= sig.size(); ++i) {
    auto end = sig.find('\n', start);
    std::string current = sig.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // After a final newline only an empty rest is left; stopping here avoids adding a line. For
    // "a\nb\n" that happens at start 4, the text's size.
    if (end == std::string::npos && current.empty()) break;
    out += (i == index ? line : current) + "\n";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// The line must exist and the lines before it must end in a newline, since the search results are
// used unchecked.
std::string lineOf(const std::string& sig, int index) {
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) start = sig.find('\n', start) + 1;
  return sig.substr(start, sig.find('\n', start) - start);
}

TEST_F(MinisignTest, AcceptsPrehashedAndLegacySignaturesOfTheTrustedKey) {
  const fs::path file = *dir_ / "release.bin";
  // 200003 bytes exceed the 65536-byte read buffer, so the pre-hashed check has to join several
  // reads and a short tail.
  writeFile(file, std::string(200000, 'v') + "end");
  for (bool legacy : {false, true}) {
    const std::string sig = sign(*key_, file, legacy);
    // Two Base64 characters hold the marker's first 12 bits: "Ed" (0x45 0x64) gives 17 and 22, R
    // and W; "ED" (0x45 0x44) gives 17 and 20, R and U.
    EXPECT_EQ(lineOf(sig, 1).substr(0, 2), legacy ? "RW" : "RU") << "minisign's algorithm marker";
    EXPECT_NO_THROW(verifyFile(file, sig, parsePublicKey(key_->pubkeyBase64))) << (legacy ? "legacy" : "prehashed");
  }
}

struct Tamper {
  const char* name;
  // Gets the file and a good signature for it, may change the file, and returns the signature text
  // to be checked.
  std::function<std::string(const fs::path& file, const std::string& sig)> apply;
  const char* reason;
};

TEST_F(MinisignTest, RejectsEveryTamperedCase) {
  const fs::path file = *dir_ / "tampered.bin";
  const std::vector<Tamper> cases = {
      {"a changed file",
       [](const fs::path& f, const std::string& sig) {
         writeFile(f, readFile(f) + "x");
         return sig;
       },
       "does not match the downloaded file"},
      {"a signature by another key",
       [](const fs::path& f, const std::string&) { return sign(*other_, f); },
       "different key"},
      {"an altered trusted comment",
       [](const fs::path&, const std::string& sig) {
         // The prefix stays intact and the file is unchanged, so only the last check, over the
         // comment, can refuse this.
         return withLine(sig, 2, "trusted comment: timestamp:1765000000\tfile:something-else");
       },
       "trusted comment was altered"},
      {"a signature line that is not Base64",
       [](const fs::path&, const std::string& sig) { return withLine(sig, 1, "not base64 !!"); },
       "not valid Base64"},
      {"a truncated signature file",
       [](const fs::path&, const std::string& sig) { return sig.substr(0, sig.find('\n') + 1); },
       "not a minisign signature"},
  };
  for (const auto& c : cases) {
    // Written and signed afresh for each case, because a case may have changed the file.
    writeFile(file, "the release's bytes");
    const std::string sig = c.apply(file, sign(*key_, file));
    try {
      verifyFile(file, sig, parsePublicKey(key_->pubkeyBase64));
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const SignatureError& e) {
      // The reason is compared so that a case cannot pass by failing at an earlier, unrelated
      // check.
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

TEST_F(MinisignTest, RejectsAConfiguredKeyThatIsNotAMinisignKey) {
  EXPECT_THROW(parsePublicKey("dW50cnVzdGVk"), SignatureError);
  // Percent signs are outside the Base64 alphabet, so this already fails at the outer decoding.
  EXPECT_THROW(parsePublicKey("%%%"), SignatureError);
}

}  // namespace
}  // namespace velmora::families::updater
