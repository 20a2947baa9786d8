/*
 * Checks the way from a request path to a complete answer: which stored file is chosen, its type,
 * its policy and its nonces. Most tests call serveAsset on a fixture store or on a small pack
 * built in memory, and read the policy back through sourcesOf. A counting nonce source replaces
 * the random one, so bodies and policies can be compared exactly. The last two tests take path
 * decoding and content types on their own.
 */
#include "context/asset_serving.h"

#include <gtest/gtest.h>

#include <fstream>

#include "context/pack/asset_pack.h"
#include "context/testdata/fixture_assets.h"

namespace velmora {
namespace {

// The tests below count on this shape: script-src has two sources, so added hashes start at index
// 2, while style-src and default-src have one each.
constexpr std::string_view kPolicy = "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self'";

// The key's leading slash joins it to the fixture folder. A file that cannot be opened gives an
// empty vector rather than an error.
std::vector<std::uint8_t> fixtureBytes(std::string_view key) {
  std::ifstream in(std::string(VELMORA_FIXTURE_DIST) + std::string(key), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

AssetServingOptions options() {
  AssetServingOptions o;
  o.contentSecurityPolicy = std::string(kPolicy);
  // The counter lives inside the lambda, and preparePage copies the source for each request.
  // Numbers therefore rise within one answer but start again at 100 in the next one given the same
  // options.
  o.nonceSource = [n = std::uint64_t{100}]() mutable { return n++; };
  return o;
}

// The table follows the order of attempts: the key itself, then with .html, then with /index.html,
// then the host page. "/docs" is answered by the third. "/assets/" loses its slash and becomes
// "/assets", which no longer counts as build output, so it gets the host page, while
// "/assets/../index.html" keeps the prefix and gets a 404.
TEST(ServeAsset, AnswersEachPathWithTheRightFileAndType) {
  const EmbeddedAssetStore store = fixtureAssetStore();
  const struct {
    std::string_view request;
    std::string_view servedFile;  // empty: 404
    std::string_view type;
    bool policy;
  } cases[] = {
      {"/", "/index.html", "text/html", true},
      {"", "/index.html", "text/html", true},
      {"/webmail/inbox?x=1#y", "/index.html", "text/html", true},
      {"/index", "/index.html", "text/html", true},
      {"/icons", "/index.html", "text/html", true},
      {"/icons/", "/index.html", "text/html", true},
      {"/docs", "/docs/index.html", "text/html", true},
      {"/docs/", "/docs/index.html", "text/html", true},
      {"/app-shell.html", "/app-shell.html", "text/html", true},
      {"/assets/index-Abc123.js", "/assets/index-Abc123.js", "text/javascript", false},
      {"/assets/index-Abc123.css", "/assets/index-Abc123.css", "text/css", false},
      {"/logo.png", "/logo.png", "image/png", false},
      {"/logo.png?v=2#top", "/logo.png", "image/png", false},
      {"/icons/mail.svg", "/icons/mail.svg", "image/svg+xml", false},
      {"/icons%2Fmail.svg", "/icons/mail.svg", "image/svg+xml", false},
      {"/%69cons/mail.svg", "/icons/mail.svg", "image/svg+xml", false},
      {"/version.json", "/version.json", "application/json", false},
      {"/notes.txt", "/notes.txt", "text/plain", false},
      {"/manifest.webmanifest", "/manifest.webmanifest", "text/html", false},
      {"/sw.js", "/sw.js", "text/javascript", false},
      // A history route that looks like a file still loads the app as a page.
      {"/webmail/notes.txt", "/index.html", "text/html", true},
      {"/webmail/logo.png", "/index.html", "text/html", true},
      // ".." is a name like any other: no way out of the store.
      {"/%2e%2e/%2e%2e/etc/passwd", "/index.html", "text/html", true},
      // A missing module or style sheet is a broken build: say so.
      {"/assets/../index.html", "", "", false},
      {"/assets/index-Missing.js", "", "", false},
      {"/assets/missing.css", "", "", false},
      {"/assets/", "/index.html", "text/html", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.request));
    const AssetResponse response = serveAsset(store, c.request, options());
    // A 404 returns before type and policy are worked out as for a page, so the checks further
    // down do not apply to it.
    if (c.servedFile.empty()) {
      EXPECT_EQ(response.status, 404);
      EXPECT_TRUE(response.body.empty());
      continue;
    }
    EXPECT_EQ(response.status, 200);
    // Equality with the file on disk holds only while the fixture pages are valid UTF-8 and free
    // of nonce placeholders; otherwise serving would rewrite them.
    EXPECT_EQ(response.body, fixtureBytes(c.servedFile));
    EXPECT_EQ(response.contentType, c.type);
    // The header is set with capitals, so the lower-case name also tests that the lookup ignores
    // case.
    EXPECT_EQ(response.header("access-control-allow-origin"), "velmora://localhost");
    EXPECT_EQ(response.header("Content-Security-Policy").has_value(), c.policy);
  }
}

// The sources of one directive of a served policy.
std::vector<std::string> sourcesOf(std::string_view policy, std::string_view directive) {
  std::vector<std::string> sources;
  std::size_t start = 0;
  while (start < policy.size()) {
    // Only "; " parts two directives, so this relies on the served policy being written with that
    // exact separator.
    std::size_t end = policy.find("; ", start);
    if (end == std::string_view::npos) end = policy.size();
    std::string_view part = policy.substr(start, end - start);
    // The added space keeps "script-src" from matching a longer name such as "script-src-elem".
    if (part.starts_with(std::string(directive) + " ")) {
      part.remove_prefix(directive.size() + 1);
      std::size_t at = 0;
      // For "'self' 'nonce-100'", 18 characters long, the first space is at 6, so the next source
      // starts at 7 and ends at 18; at then becomes 19 and the loop stops. A doubled space would
      // show up as an empty source and fail the comparison.
      while (at <= part.size()) {
        std::size_t space = part.find(' ', at);
        if (space == std::string_view::npos) space = part.size();
        sources.emplace_back(part.substr(at, space - at));
        at = space + 1;
      }
    }
    start = end + 2;
  }
  return sources;
}

TEST(ServeAsset, PagePolicyListsEveryModuleHashThenThePagesOwn) {
  const EmbeddedAssetStore store = fixtureAssetStore();
  // The first and last paths are answered by the host page, the middle one by its own file.
  for (std::string_view path : {"/", "/app-shell.html", "/webmail/settings"}) {
    SCOPED_TRACE(std::string(path));
    const auto response = serveAsset(store, path, options());
    // header returns a view into the response, so the response needs a name here to outlive the
    // call.
    const std::string policy(*response.header("Content-Security-Policy"));
    const auto script = sourcesOf(policy, "script-src");
    // The host page's hashes serve as the expectation for all three paths, so the fixture's
    // app-shell page has to yield the same list.
    const auto expected = store.cspHashes("/index.html");
    // Stops the test on a wrong count, because the lines below index into script. The 2 stands for
    // the sources kPolicy already has.
    ASSERT_EQ(script.size(), 2 + expected.size());
    EXPECT_EQ(script[0], "'self'");
    EXPECT_EQ(script[1], "'unsafe-inline'");
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(script[2 + i], expected[i].source);
    EXPECT_EQ(script.back(), store.pageHashes.find("/index.html")->back().source);
    EXPECT_EQ(sourcesOf(policy, "style-src"), std::vector<std::string>{"'self'"});
    EXPECT_EQ(sourcesOf(policy, "default-src"), std::vector<std::string>{"'self'"});
  }
}

TEST(ServeAsset, WithoutAPolicyPagesCarryNone) {
  const auto response = serveAsset(fixtureAssetStore(), "/", AssetServingOptions{});
  EXPECT_EQ(response.status, 200);
  EXPECT_FALSE(response.header("Content-Security-Policy"));
}

TEST(ServeAsset, NoncePlaceholdersBecomeFreshNoncesInThePolicy) {
  // The last byte is not valid UTF-8, so this page needs both its nonces filled and its text
  // repaired.
  const std::string page =
      "<script nonce=\"{{VELMORA_SCRIPT_NONCE}}\">a()</script><script nonce=\"{{VELMORA_SCRIPT_NONCE}}\">b()</script>"
      "<style nonce=\"{{VELMORA_STYLE_NONCE}}\">p{}</style>\xff";
  const auto owned = pack::packInMemory({{"/index.html", {page.begin(), page.end()}}});
  AssetServingOptions o = options();
  // Uneven blanks and a closing semicolon check that the policy is put in regular form, as
  // sourcesOf could not split it as it stands.
  o.contentSecurityPolicy = "default-src 'self' ;  script-src 'unsafe-inline';";
  const auto response = serveAsset(owned.store(), "/", o);
  // Script placeholders are filled through the whole page before style ones, which gives 100 and
  // 101 to the scripts and 102 to the style.
  EXPECT_EQ(text(response.body),
            "<script nonce=\"100\">a()</script><script nonce=\"101\">b()</script><style nonce=\"102\">p{}</style>"
            "\xEF\xBF\xBD");
  const std::string policy(*response.header("Content-Security-Policy"));
  const auto hashes = owned.store().cspHashes("/index.html");
  ASSERT_EQ(hashes.size(), 2u);
  // The order is part of the check: the configured source, the added 'self', the nonces in page
  // order, then the hashes.
  EXPECT_EQ(sourcesOf(policy, "script-src"),
            (std::vector<std::string>{"'unsafe-inline'", "'self'", "'nonce-100'", "'nonce-101'",
                                      std::string(hashes[0].source), std::string(hashes[1].source)}));
  // A directive the policy lacks is created with 'self'.
  EXPECT_EQ(sourcesOf(policy, "style-src"), (std::vector<std::string>{"'self'", "'nonce-102'"}));
  EXPECT_EQ(sourcesOf(policy, "default-src"), std::vector<std::string>{"'self'"});
}

TEST(ServeAsset, ACachedPageKeepsItsPolicyButNoncesStayFresh) {
  const std::string plain = "<script>boot()</script>";
  const std::string withNonce = "<script nonce=\"{{VELMORA_SCRIPT_NONCE}}\">a()</script>";
  const auto owned = pack::packInMemory({{"/index.html", {plain.begin(), plain.end()}},
                                         {"/nonce.html", {withNonce.begin(), withNonce.end()}}});
  AssetServingOptions cached = options();
  cached.pageCache = std::make_shared<PagePolicyCache>();
  const auto policyOf = [&](std::string_view path, const AssetServingOptions& o) {
    // The response is a temporary that lasts until the end of this expression, so the policy is
    // copied out before it goes.
    return std::string(*serveAsset(owned.store(), path, o).header("Content-Security-Policy"));
  };

  // The first answer fills the cache; later ones equal an uncached answer.
  const std::string fresh = policyOf("/", options());
  EXPECT_EQ(policyOf("/", cached), fresh);
  // This route misses under its own names and reaches the cached entry only at the last attempt,
  // "/index.html".
  EXPECT_EQ(policyOf("/webmail/inbox", cached), fresh);
  EXPECT_EQ(text(serveAsset(owned.store(), "/", cached).body), plain);

  // Another configured policy is never answered from the first one's entry.
  cached.contentSecurityPolicy = "default-src 'none'";
  // The base policy is part of the cache key, so this request composes its own policy and adds a
  // second entry for the page.
  EXPECT_EQ(sourcesOf(policyOf("/", cached), "default-src"), std::vector<std::string>{"'none'"});

  // A page with placeholders gets new nonces on every request.
  cached.contentSecurityPolicy = std::string(kPolicy);
  // The count is shared because each request copies the source: a counter held in the lambda would
  // start at 100 again, and the second body could not show 101.
  auto counter = std::make_shared<std::uint64_t>(100);
  cached.nonceSource = [counter] { return (*counter)++; };
  const auto first = serveAsset(owned.store(), "/nonce.html", cached);
  // The first request left an entry with asStored false, so this one reads the page from the store
  // again and fills it without remembering anything new.
  const auto second = serveAsset(owned.store(), "/nonce.html", cached);
  EXPECT_EQ(text(first.body), "<script nonce=\"100\">a()</script>");
  EXPECT_EQ(text(second.body), "<script nonce=\"101\">a()</script>");
  EXPECT_NE(std::string(*second.header("Content-Security-Policy")).find("'nonce-101'"), std::string::npos);
}

TEST(ServeAsset, ABrokenPageFallsBackToTheHostPageButABrokenModuleIsMissing) {
  auto pack = pack::buildAssetPack({{"/index.html", {'h', 'o', 's', 't'}},
                                    {"/help.html", {'h', 'e', 'l', 'p'}},
                                    {"/assets/app.js", {'x', '(', ')'}}},
                                   {9, 5});
  // Spoils the compressed bytes but keeps the keys, so these files are listed yet cannot be
  // decoded. The host page stays whole to answer in their place.
  for (auto& file : pack.files)
    if (file.key != "/index.html") file.compressed.assign({0xde, 0xad, 0xbe, 0xef});
  const pack::OwnedAssetStore owned(std::move(pack));
  // "/help.html" fails to decode, the two names derived from it do not exist, and the host page
  // answers with status 200.
  EXPECT_EQ(text(serveAsset(owned.store(), "/help.html", options()).body), "host");
  EXPECT_EQ(serveAsset(owned.store(), "/assets/app.js", options()).status, 404);
}

TEST(ServeAsset, AStoreWithoutAHostPageAnswers404) {
  const auto owned = pack::packInMemory({{"/sw.js", {'x'}}});
  // All four attempts fail here, the last for want of "/index.html".
  EXPECT_EQ(serveAsset(owned.store(), "/webmail", options()).status, 404);
}

// The cut comes before decoding: "/webmail/#/x" becomes "/webmail/" and then "webmail". One slash
// goes at each end, so "//double" and "/trail//" keep their second. Malformed escapes such as
// "%zz" and "%4" stay as written, while bytes that decode to broken UTF-8 become U+FFFD.
TEST(DecodeRequestPath, CutsDecodesAndTrims) {
  const struct {
    std::string_view request, path;
  } cases[] = {
      {"", "index.html"},
      {"/", "index.html"},
      {"?x=1", "index.html"},
      {"/webmail/inbox?x=1#y", "webmail/inbox"},
      {"/webmail/#/x", "webmail"},
      {"/a%2Fb", "a/b"},
      {"/a%2fb", "a/b"},
      {"/%E2%9C%89", "\xE2\x9C\x89"},
      {"/bad%FF", "bad\xEF\xBF\xBD"},
      {"/bad%C3", "bad\xEF\xBF\xBD"},
      {"/100%25", "100%"},
      {"/keep%zz%4", "keep%zz%4"},
      {"//double", "/double"},
      {"/trail//", "trail/"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeRequestPath(c.request), c.path) << "'" << c.request << "'";
}

TEST(AssetContentType, SignatureWinsUnlessTheFileIsSvg) {
  const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0};
  const std::vector<std::uint8_t> woff2{'w', 'O', 'F', '2', 0, 1};
  const std::vector<std::uint8_t> webp{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
  // Two bytes that match no signature, so the file's extension alone decides.
  const std::vector<std::uint8_t> plain{'h', 'i'};
  const struct {
    std::string_view path;
    // A reference, so the byte vectors above must outlive the table.
    const std::vector<std::uint8_t>& body;
    std::string_view type;
  } cases[] = {
      {"image.js", png, "image/png"},
      {"icon.svg", png, "image/svg+xml"},
      {"font.bin", woff2, "font/woff2"},
      {"photo", webp, "image/webp"},
      {"app.mjs", plain, "text/javascript"},
      {"a.less", plain, "text/css"},
      {"a.styl", plain, "text/css"},
      {"data.jsonld", plain, "application/ld+json"},
      {"t.csv", plain, "text/csv"},
      {"favicon.ico", plain, "image/vnd.microsoft.icon"},
      {"clip.mp4", plain, "video/mp4"},
      {"blob.bin", plain, "application/octet-stream"},
      {"doc.rtf", plain, "application/rtf"},
      {"readme.txt", plain, "text/plain"},
      {"archive.tar", plain, "text/html"},
      {"webmail/inbox", plain, "text/html"},
  };
  // An unknown extension and a missing one both end as text/html, as "archive.tar" and
  // "webmail/inbox" show, whereas .bin has its own binary type.
  for (const auto& c : cases) EXPECT_EQ(assetContentType(c.path, c.body), c.type) << c.path;
}

}  // namespace
}  // namespace velmora
