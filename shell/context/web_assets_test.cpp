// The web client as the shell embeds it. A page whose inline script has no
// hash in the store has that script blocked by the policy (the theme script
// runs before the first paint), so any drift between dist/ and the pack fails
// here rather than as a flash of the wrong theme.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "context/asset_serving.h"
#include "context/embedded_assets.h"
#include "context/pack/asset_pack.h"
#include "context/shell_config.h"

namespace velmora {
namespace {

// Read from disk when the test runs, while the store holds what was compiled in; each test below
// compares the two.
std::vector<pack::SourceFile> distFiles() { return pack::collectFiles(VELMORA_DIST_DIR); }

// The bytes are hashed exactly as they stand, white space and newlines included, because a browser
// compares a policy hash with the exact text between the tags.
std::string sourceOf(const std::string& text) {
  return pack::sha256Source({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// Inline scripts found independently of the pack's own scanner.
std::vector<std::string> inlineScriptsByRegex(const std::string& html) {
  // [\s\S] also matches newlines, which a dot would not, and the lazy repeat stops at the nearest
  // closing tag, so two scripts on a page give two matches and not one long one.
  static const std::regex script("<script\\b([^>]*)>([\\s\\S]*?)</script\\s*>", std::regex::icase);
  // The name must start the attribute text or follow white space, so data-src="x" does not make a
  // script count as external.
  static const std::regex src("(^|\\s)src\\s*=", std::regex::icase);
  std::vector<std::string> scripts;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), script); it != std::sregex_iterator(); ++it)
    if (!std::regex_search((*it)[1].str(), src)) scripts.push_back((*it)[2].str());
  return scripts;
}

TEST(WebClientAssets, EveryFileOfTheBuildIsStoredAsIs) {
  const EmbeddedAssetStore store = embeddedAssetStore();
  const auto files = distFiles();
  ASSERT_FALSE(files.empty());
  // With the lookup of each file below, equal counts also rule out a stored entry that the build
  // no longer has.
  EXPECT_EQ(store.files.entries.size(), files.size());
  std::size_t modules = 0;
  for (const auto& file : files) {
    const auto bytes = store.get(file.key);
    ASSERT_TRUE(bytes) << file.key;
    EXPECT_EQ(*bytes, file.bytes) << file.key;
    if (!file.key.ends_with(".js")) continue;
    ++modules;
    const std::string hash = pack::sha256Source(file.bytes);
    EXPECT_TRUE(std::any_of(store.scriptHashes.begin(), store.scriptHashes.end(),
                            [&](const ScriptHash& h) { return h.source == hash; }))
        << file.key;
  }
  // One hash per module and nothing else: the hash of an inline script in this list would fail the
  // count.
  EXPECT_EQ(store.scriptHashes.size(), modules);
}

TEST(WebClientAssets, EveryInlineScriptOfEveryPageIsAllowedByItsPolicy) {
  const EmbeddedAssetStore store = embeddedAssetStore();
  AssetServingOptions options;
  options.contentSecurityPolicy = makeContentSecurityPolicy(compiledBuildHosts());
  std::size_t pages = 0;
  for (const auto& file : distFiles()) {
    if (!file.key.ends_with(".html")) continue;
    ++pages;
    const std::string html(file.bytes.begin(), file.bytes.end());
    const auto response = serveAsset(store, file.key, options);
    ASSERT_EQ(response.status, 200) << file.key;
    // A missing header becomes an empty policy, in which no hash is found, so a page with inline
    // scripts fails below.
    const std::string policy(response.header("Content-Security-Policy").value_or(""));
    const auto scripts = inlineScriptsByRegex(html);
    EXPECT_EQ(scripts, pack::inlineScripts(html)) << file.key;
    for (const auto& script : scripts)
      EXPECT_NE(policy.find(sourceOf(script)), std::string::npos) << file.key << ": " << script.substr(0, 80);
  }
  // Without a page the loop would check nothing and still pass.
  EXPECT_GE(pages, 1u);
  const auto root = serveAsset(store, "/", options);
  EXPECT_EQ(root.contentType, "text/html");
  EXPECT_EQ(root.body, store.get("/index.html"));
}

TEST(WebClientAssets, HostPagePolicyKeepsTheEightDirectivesAndAddsOnlyScriptSources) {
  const EmbeddedAssetStore store = embeddedAssetStore();
  const std::string configured = makeContentSecurityPolicy(compiledBuildHosts());
  AssetServingOptions options;
  options.contentSecurityPolicy = configured;
  const std::string served(serveAsset(store, "/", options).header("Content-Security-Policy").value_or(""));
  std::string expected = configured;
  std::string added;
  for (const auto& hash : store.cspHashes("/index.html")) added += " " + std::string(hash.source);
  // Once script-src names a hash, browsers that know hashes ignore 'unsafe-inline', so from then
  // on each inline script needs a hash of its own.
  const std::string scriptSrc = "script-src 'self' 'unsafe-inline'";
  // The hashes go straight behind the existing sources, in the store's order and each with a
  // leading space. Comparing the whole header then also catches a directive that was changed,
  // dropped or moved.
  expected.insert(expected.find(scriptSrc) + scriptSrc.size(), added);
  EXPECT_EQ(served, expected);
  // Modules and images carry no policy.
  for (const auto& [key, stream] : store.files.entries) {
    if (key.ends_with(".html")) continue;
    EXPECT_FALSE(serveAsset(store, key, options).header("Content-Security-Policy")) << key;
  }
}

}  // namespace
}  // namespace velmora
