#include "context/pack/asset_pack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace velmora::pack {
namespace {

TEST(InlineScripts, TakesTheExactTextOfEveryScriptWithoutSource) {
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
  ASSERT_EQ(a.files.size(), b.files.size());
  for (std::size_t i = 0; i < a.files.size(); ++i) {
    EXPECT_EQ(a.files[i].key, b.files[i].key);
    EXPECT_EQ(a.files[i].compressed, b.files[i].compressed);
  }
  EXPECT_EQ(a.scriptHashes, b.scriptHashes);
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
  EXPECT_EQ(keys, (std::vector<std::string>{"/_headers", "/assets/deep/x.js", "/index.html"}));
  EXPECT_EQ(std::string(files[1].bytes.begin(), files[1].bytes.end()), "assets/deep/x.js");
  std::filesystem::remove_all(dir);
  EXPECT_THROW(collectFiles(dir), std::runtime_error);
}

}  // namespace
}  // namespace velmora::pack
