/*
 * Checks the store from both sides: packed files must come back byte for byte, while near-miss
 * keys and damaged streams must come back as nothing. Expected values are computed afresh from the
 * fixture directory with the pack tool's own functions, so the fixture can change without edits
 * here, apart from the page paths, script counts and theme script that are spelled out. The
 * damaged streams need a pack built in memory, since they are altered between packing and wrapping
 * it in a store. Key normalisation is covered separately by a table of texts and keys.
 */
#include "context/asset_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "context/pack/asset_pack.h"
#include "context/testdata/fixture_assets.h"

namespace velmora {
namespace {

std::vector<pack::SourceFile> fixtureFiles() { return pack::collectFiles(VELMORA_FIXTURE_DIST); }

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

TEST(EmbeddedAssetStore, EveryPackedFileFindsItsOwnBytes) {
  const EmbeddedAssetStore store = fixtureAssetStore();
  const auto files = fixtureFiles();
  // Equal counts rule out extra entries, which the loop below would not notice because it only
  // walks the source files.
  ASSERT_EQ(store.files.entries.size(), files.size());
  for (const auto& file : files) {
    const auto bytes = store.get(file.key);
    ASSERT_TRUE(bytes) << file.key;
    EXPECT_EQ(*bytes, file.bytes) << file.key;
  }
}

TEST(EmbeddedAssetStore, KeysThatDifferInOneByteOrInCaseFindNothing) {
  const EmbeddedAssetStore store = fixtureAssetStore();
  for (const auto& file : fixtureFiles()) {
    const std::string& key = file.key;
    // The four edits are one byte too many, one too few, and a doubled or trailing slash. The
    // store must reject them all, since normalising is left to assetKey.
    std::vector<std::string> near{key + "x", key.substr(0, key.size() - 1), "/" + key, key + "/"};
    // Starts at 1 to leave the leading slash alone.
    for (std::size_t i = 1; i < key.size(); ++i) {
      std::string changed = key;
      // Flipping the lowest bit always gives a different byte, such as 'a' (0x61) to '`' (0x60).
      changed[i] = static_cast<char>(changed[i] ^ 0x01);
      near.push_back(changed);
      if (std::isalpha(static_cast<unsigned char>(key[i]))) {
        std::string recased = key;
        // Bit 0x20 is the only difference between the two ASCII cases of a letter, so 'A' (0x41)
        // becomes 'a' (0x61).
        recased[i] = static_cast<char>(recased[i] ^ 0x20);
        near.push_back(recased);
      }
    }
    for (const auto& other : near) EXPECT_FALSE(store.get(other)) << other;
  }
}

TEST(EmbeddedAssetStore, EmptyMapsFindNothing) {
  // Default maps have no displacements, so find returns before it computes a slot from an entry
  // count of zero.
  const EmbeddedAssetStore empty;
  EXPECT_FALSE(empty.get("/index.html"));
  EXPECT_TRUE(empty.cspHashes("/index.html").empty());
}

TEST(EmbeddedAssetStore, StreamsThatDoNotDecodeCountAsMissing) {
  auto pack = pack::buildAssetPack({{"/good.js", bytesOf("export const good = true;\n")},
                                    {"/garbled.js", bytesOf("export const flipped = 'a fairly long text';\n")},
                                    {"/truncated.js", bytesOf("export const truncated = 'another text';\n")},
                                    {"/trailing.js", bytesOf("export const trailing = 1;\n")}},
                                   {1, 5});
  // Streams are altered before the pack moves into its owner, whose constructor takes views with
  // the sizes they have at that moment.
  for (auto& file : pack.files) {
    // Brotli has no checksum, so only a structural fault is sure to be seen.
    if (file.key == "/garbled.js") std::fill(file.compressed.begin(), file.compressed.end(), 0xff);
    if (file.key == "/truncated.js") file.compressed.resize(file.compressed.size() / 2);
    // The decoder still reports success here, with one input byte left over, and that leftover
    // alone makes brotliDecode refuse the result.
    if (file.key == "/trailing.js") file.compressed.push_back(0x00);
  }
  const pack::OwnedAssetStore owned(std::move(pack));
  EXPECT_TRUE(owned.store().get("/good.js"));
  EXPECT_FALSE(owned.store().get("/garbled.js"));
  EXPECT_FALSE(owned.store().get("/truncated.js"));
  EXPECT_FALSE(owned.store().get("/trailing.js"));
  EXPECT_FALSE(brotliDecode({}));
}

TEST(EmbeddedAssetStore, ModuleHashesComeFirstThenThePagesOwn) {
  const EmbeddedAssetStore store = fixtureAssetStore();
  std::vector<std::string> modules;
  for (const auto& file : fixtureFiles())
    if (file.key.ends_with(".js")) modules.push_back(pack::sha256Source(file.bytes));
  ASSERT_EQ(store.scriptHashes.size(), modules.size());
  for (const auto& module : modules) {
    // The source is a view into the string held by modules, which outlives the comparison.
    const ScriptHash expected{ScriptHash::Kind::Script, module};
    EXPECT_NE(std::find(store.scriptHashes.begin(), store.scriptHashes.end(), expected), store.scriptHashes.end());
  }

  const auto index = store.cspHashes("/index.html");
  ASSERT_EQ(index.size(), modules.size() + 1);
  EXPECT_TRUE(std::equal(store.scriptHashes.begin(), store.scriptHashes.end(), index.begin()));
  const std::string theme =
      "document.documentElement.dataset.theme = localStorage.getItem('velmora.theme') || 'light';";
  EXPECT_EQ(index.back().source,
            pack::sha256Source({reinterpret_cast<const std::uint8_t*>(theme.data()), theme.size()}));
  // The length is 8 for "'sha256-", 44 for the base64 of 32 bytes, and 1 for the closing quote.
  EXPECT_EQ(index.back().source.size(), 53u);

  // The byte-identical copy of the host page carries the same page hash.
  EXPECT_EQ(store.cspHashes("/app-shell.html"), index);
  EXPECT_EQ(store.cspHashes("/docs/index.html").size(), modules.size() + 2);
  // A file that is no page has only the module hashes.
  EXPECT_EQ(store.cspHashes("/sw.js").size(), modules.size());
}

TEST(AssetKey, NormalisesComponents) {
  const struct {
    std::string_view text, key;
  } cases[] = {
      {"", "/"},
      {"/", "/"},
      {"index.html", "/index.html"},
      {"/index.html", "/index.html"},
      {"assets/app.js", "/assets/app.js"},
      {"/webmail/", "/webmail"},
      {"a//b///c", "/a/b/c"},
      {"./a/./b/.", "/a/b"},
      {"a\\b\\c.js", "/a/b/c.js"},
      {"/a/../b", "/a/../b"},
      {"..", "/.."},
      {"...", "/..."},
      {"/.hidden", "/.hidden"},
  };
  for (const auto& c : cases) EXPECT_EQ(assetKey(c.text), c.key) << "'" << c.text << "'";
}

}  // namespace
}  // namespace velmora
