/*
 * Checks the packing functions on small inputs: script extraction, hash sources, file collection,
 * reproducible layout and the cache of compressed streams. The folder and cache tests work in the
 * system's temporary directory, in a path that carries the process id, cleared before use and
 * removed at the end. The cache test is one sequence: its later steps overwrite, age and reread
 * the single entry that the first cached pack left, so their order matters.
 */
#include "context/pack/asset_pack.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace velmora::pack {
namespace {

TEST(InlineScripts, TakesTheExactTextOfEveryScriptWithoutSource) {
  // A ">" inside a quoted attribute does not end the tag, "src" counts as an attribute name but
  // not as a value, and a commented script is skipped. An empty element gives one empty text,
  // while an unterminated one gives no entry.
  const struct {
    std::string_view html;
    std::vector<std::string> scripts;
  } cases[] = {
      {"<script>a()</script>", {"a()"}},
      {"<script>\n  a();\n</script>", {"\n  a();\n"}},
      {"<SCRIPT type=\"module\">b()</Script >", {"b()"}},
      {"<script data-x=\"1>2\">c()</script>", {"c()"}},
      {"<script data-x='src'>d()</script>", {"d()"}},
      {"<script src=\"/a.js\"></script><script>e()</script>", {"e()"}},
      {"<script type=module crossorigin src=/a.js></script>", {}},
      {"<script SRC='/a.js'>ignored()</script>", {}},
      {"<script></script>", {""}},
      {"<!-- <script>hidden()</script> --><script>f()</script>", {"f()"}},
      {"<scripts>not()</scripts><script>g()</script>", {"g()"}},
      {"<script>unterminated()", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(inlineScripts(c.html), c.scripts) << c.html;
}

TEST(Sha256Source, IsTheQuotedBase64Digest) {
  // Empty input still has a digest. The 32 digest bytes become 44 Base64 characters, the last one
  // "=" padding.
  EXPECT_EQ(sha256Source({}), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  const std::string abc = "abc";
  EXPECT_EQ(sha256Source({reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()}),
            "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
}

TEST(BuildAssetPack, IsReproducibleForOneSeed) {
  const std::vector<SourceFile> files{{"/index.html", {'<', 'p', '>'}}, {"/a.js", {'1'}}, {"/b.js", {'2'}}};
  const AssetPack a = buildAssetPack(files, {77, 5});
  const AssetPack b = buildAssetPack(files, {77, 5});
  EXPECT_EQ(a.fileHashKey, b.fileHashKey);
  EXPECT_EQ(a.fileDisplacements, b.fileDisplacements);
  // ASSERT stops the test here on a mismatch, because the loop indexes both lists by the size of
  // the first.
  ASSERT_EQ(a.files.size(), b.files.size());
  for (std::size_t i = 0; i < a.files.size(); ++i) {
    EXPECT_EQ(a.files[i].key, b.files[i].key);
    EXPECT_EQ(a.files[i].compressed, b.files[i].compressed);
  }
  EXPECT_EQ(a.scriptHashes, b.scriptHashes);
  // The page has no inline script, so the two hashes correspond to the two .js files.
  EXPECT_EQ(a.scriptHashes.size(), 2u);
  ASSERT_EQ(a.pages.size(), 1u);
  EXPECT_TRUE(a.pages[0].hashes.empty());
}

TEST(CollectFiles, KeysEveryFileByItsPathBelowTheFolder) {
  const auto dir = std::filesystem::temp_directory_path() / ("velmora-pack-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "assets" / "deep");
  for (const auto* name : {"index.html", "_headers", "assets/deep/x.js"}) std::ofstream(dir / name) << name;
  const auto files = collectFiles(dir);
  std::vector<std::string> keys;
  for (const auto& f : files) keys.push_back(f.key);
  // The order is by byte value: "_" (0x5f) sorts before "a" (0x61), which makes files[1] the
  // nested script.
  EXPECT_EQ(keys, (std::vector<std::string>{"/_headers", "/assets/deep/x.js", "/index.html"}));
  EXPECT_EQ(std::string(files[1].bytes.begin(), files[1].bytes.end()), "assets/deep/x.js");
  std::filesystem::remove_all(dir);
  // With the folder gone, collecting must throw instead of returning an empty list.
  EXPECT_THROW(collectFiles(dir), std::runtime_error);
}

// The compressed streams of earlier packs, kept by content: a hit is taken as it is,
// a stream that does not give the file back is never stored, and a folder that cannot
// be used only costs the compression.
TEST(BuildAssetPack, TakesEachStreamFromTheCacheOnlyWhenItDecodesToTheFile) {
  namespace fs = std::filesystem;
  const auto dir = fs::temp_directory_path() / ("velmora-pack-cache-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const std::string text = "export const greeting = 'hello, hello, hello';\n";
  const std::vector<SourceFile> files{{"/a.js", {text.begin(), text.end()}}};
  const auto entries = [&] {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir)) found.push_back(entry.path());
    return found;
  };
  const auto put = [](const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the next pack reads them.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                  static_cast<std::streamsize>(bytes.size()));
  };
  const auto stored = [](const AssetPack& pack) { return pack.files.at(0).compressed; };
  const std::vector<std::uint8_t> fresh = stored(buildAssetPack(files, {7, 11}));

  // First pack: compressed as without a cache, and kept.
  EXPECT_EQ(stored(buildAssetPack(files, {7, 11}, dir)), fresh);
  // One file at one quality makes one entry, and no temporary file is left beside it.
  ASSERT_EQ(entries().size(), 1u);
  const fs::path entry = entries().front();

  // A kept stream is used as it is (here another valid stream of the same bytes).
  const std::vector<std::uint8_t> other = brotliEncode(files[0].bytes, 1);
  // If both qualities gave the same stream, the next check could not tell a cache hit from a new
  // compression.
  ASSERT_NE(other, fresh);
  put(entry, other);
  EXPECT_EQ(stored(buildAssetPack(files, {7, 11}, dir)), other);

  // Streams that do not give the file back are compressed anew and replaced.
  const std::string elsewhere = "another file";
  // In order: bytes that are not Brotli, a valid stream of other content, a stream cut in half and
  // an empty entry. The second shows that decoding without an error is not enough.
  const std::vector<std::vector<std::uint8_t>> broken{
      {'n', 'o', 't', ' ', 'b', 'r', 'o', 't', 'l', 'i'},
      brotliEncode({reinterpret_cast<const std::uint8_t*>(elsewhere.data()), elsewhere.size()}, 11),
      {fresh.begin(), fresh.begin() + static_cast<std::ptrdiff_t>(fresh.size() / 2)},
      {},
  };
  for (const auto& bad : broken) {
    put(entry, bad);
    EXPECT_EQ(stored(buildAssetPack(files, {7, 11}, dir)), fresh);
    // The entry is read back because the returned stream alone would not show that the bad one was
    // replaced.
    std::ifstream in(entry, std::ios::binary);
    EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), fresh);
  }

  // Entries no pack has used for weeks go; the folder's other files stay.
  const fs::path stale = dir / (std::string(64, '0') + ".q11.br");
  // A valid stream under a name this pack does not ask for, so its age is what gets it removed.
  put(stale, fresh);
  fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(24 * 40));
  // Just as old as the stale one, 40 days against a limit of 14. It survives because the hit
  // during the pack renews its time before the cleanup looks.
  fs::last_write_time(entry, fs::file_time_type::clock::now() - std::chrono::hours(24 * 40));
  std::ofstream(dir / "notes.txt") << "kept";
  buildAssetPack(files, {7, 11}, dir);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(entry)) << "an entry in use went";
  EXPECT_TRUE(fs::exists(dir / "notes.txt"));

  // A cache that cannot be used: the pack is made all the same.
  fs::remove_all(dir);
  // A regular file at this path makes creating the folder fail, which turns the cache off.
  std::ofstream(dir) << "a file where the folder should be";
  EXPECT_EQ(stored(buildAssetPack(files, {7, 11}, dir)), fresh);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace velmora::pack
