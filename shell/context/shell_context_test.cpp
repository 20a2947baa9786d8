/*
 * Checks the compiled-in configuration, the address parser, the package information, the window
 * icon and the assembled context. The policy and updater tests work on made-up hosts, so their
 * expected texts do not depend on the build. The update key test and the context test read
 * compiledBuildHosts instead, and so check the values this executable really carries.
 */
#include "context/shell_context.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>

#include "context/asset_serving.h"

namespace velmora {
namespace {

// Each field has a different value, so two hosts swapped in the policy or the feeds would show up
// in the compared text.
const BuildHosts kHosts{"https://api.velmora.example", "velmora.example", "cdn.velmora.example",
                        "fonts.fontservice.example", "files.fontservice.example", "dW50cnVzdGVk"};

TEST(ShellConfig, CarriesTheProgramsOwnChoices) {
  const ShellConfig config = makeShellConfig(kHosts);
  EXPECT_EQ(config.productName, "Velmora Mail");
  EXPECT_EQ(config.version, "1.0.0");
  EXPECT_EQ(config.identifier, "com.velmora.mail");

  ASSERT_EQ(config.windowSettings.size(), 1u);
  const MainWindowSettings& w = config.windowSettings[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Velmora Mail");
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 800);
  EXPECT_EQ(w.minWidth, 880);
  EXPECT_EQ(w.minHeight, 560);
  // An unset optional leaves the choice to the shell, so these must stay empty and not hold some
  // default number.
  EXPECT_FALSE(w.maxWidth);
  EXPECT_FALSE(w.x);
  EXPECT_TRUE(w.center);
  EXPECT_TRUE(w.create && w.resizable && w.closable && w.visible && w.decorations);
  EXPECT_FALSE(w.fullscreen || w.maximized || w.alwaysOnTop || w.skipTaskbar || w.javascriptDisabled);
  EXPECT_FALSE(w.userAgent || w.devtools);
}

TEST(ShellConfig, PolicyHasTheNineDirectivesInOrder) {
  // The whole text is compared, so a change in order, spacing or sources fails here and must be
  // made in both places.
  EXPECT_EQ(makeContentSecurityPolicy(kHosts),
            "default-src 'self'; "
            "connect-src 'self' http://localhost:* http://127.0.0.1:* https://api.velmora.example "
            "https://*.velmora.example wss://api.velmora.example wss://*.velmora.example; "
            "img-src 'self' data: blob: https:; "
            "style-src 'self' 'unsafe-inline' https://fonts.fontservice.example; "
            "script-src 'self' 'unsafe-inline'; "
            "font-src 'self' data: https://files.fontservice.example; "
            "frame-src 'self' blob: webkit-pdfjs-viewer:; "
            "object-src 'none'; "
            "base-uri 'self'");
  // A development service on a port keeps its port in the API host.
  BuildHosts local = kHosts;
  local.apiOrigin = "http://127.0.0.1:8787";
  // The spaces around the source make the search match a whole entry, not the start of a longer
  // one.
  EXPECT_NE(makeContentSecurityPolicy(local).find(" wss://127.0.0.1:8787 "), std::string::npos);
}

TEST(ShellConfig, UpdaterSettingsNameBothFeedsInOrder) {
  const nlohmann::json updater = makeShellConfig(kHosts).pluginSettings.at("updater");
  // The order counts: the feeds are tried from first to last.
  EXPECT_EQ(updater.at("endpoints"),
            nlohmann::json::array({"https://cdn.velmora.example/mail/latest.json",
                                   "https://api.velmora.example/api/mail-app/updates/{{target}}-{{arch}}/"
                                   "{{current_version}}"}));
  EXPECT_EQ(updater.at("pubkey"), "dW50cnVzdGVk");
  // The extra parentheses keep the macro from splitting its argument at the comma inside the
  // braces.
  EXPECT_EQ(updater.at("windows"), (nlohmann::json{{"installMode", "passive"}}));
  // The exact sizes make an added setting or a second family fail until it is listed here.
  EXPECT_EQ(updater.size(), 3u);
  EXPECT_EQ(makeShellConfig(kHosts).pluginSettings.size(), 1u);
}

TEST(ShellConfig, CompiledUpdateKeyIsAMinisignPublicKeyFile) {
  const std::string& pubkey = compiledBuildHosts().updatePublicKey;
  // The comment gives the key id in hex without its leading zeros: the file's length varies by key.
  ASSERT_FALSE(pubkey.empty());
  // Base64 text is longer than the bytes it stands for, so a buffer of the text's own size is
  // large enough.
  std::string file(pubkey.size(), '\0');
  std::size_t length = 0;
  // No characters are set to be ignored and no end pointer is passed, so libsodium fails unless
  // the whole text is valid Base64.
  ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(file.data()), file.size(), pubkey.data(), pubkey.size(),
                              nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  // The buffer was sized by the encoded text; without this cut, back() below would see a filler
  // zero and not the final line feed.
  file.resize(length);
  // A comment line and a key line, each ending with a line feed.
  const auto newline = file.find('\n');
  ASSERT_NE(newline, std::string::npos);
  EXPECT_TRUE(file.starts_with("untrusted comment: "));
  EXPECT_EQ(file.back(), '\n');
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 2);
  // Takes the second line without its line feed. In a file of 10 bytes with the first line feed at
  // 4, it starts at 5 and is 10 - 4 - 2 = 4 bytes long, which leaves out byte 9.
  const std::string keyLine = file.substr(newline + 1, file.size() - newline - 2);
  unsigned char key[64];
  ASSERT_EQ(sodium_base642bin(key, sizeof key, keyLine.data(), keyLine.size(), nullptr, &length, nullptr,
                              sodium_base64_VARIANT_ORIGINAL),
            0);
  // A minisign public key holds a 2-byte algorithm mark, an 8-byte key id and a 32-byte Ed25519
  // key, 42 bytes in all. The mark is "Ed".
  EXPECT_EQ(length, 42u);
  EXPECT_EQ(key[0], 'E');
  EXPECT_EQ(key[1], 'd');
}

TEST(ParseUrl, AcceptsAbsoluteAddressesOnly) {
  const struct {
    std::string_view text;
    std::optional<std::string> parsed;
  } cases[] = {
      {"http://localhost:7004/", "http://localhost:7004/"},
      {"http://localhost:7004", "http://localhost:7004/"},
      {"https://api.example/x/y?z", "https://api.example/x/y?z"},
      {"localhost:7004", std::nullopt},
      {"http://", std::nullopt},
      {"http://host:port/", std::nullopt},
      {"http://host:70000/", std::nullopt},
      {"HTTP://host/", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto url = parseUrl(c.text);
    EXPECT_EQ(url ? std::optional(url->toString()) : std::nullopt, c.parsed) << c.text;
  }
}

TEST(ShellPackageInfo, VersionIsParsed) {
  const ShellPackageInfo info = makeShellPackageInfo();
  EXPECT_EQ(info.name, "Velmora Mail");
  EXPECT_EQ(info.version.major, 1u);
  EXPECT_EQ(info.version.minor, 0u);
  EXPECT_EQ(info.version.patch, 0u);
  EXPECT_TRUE(info.version.preRelease.empty());
  // toString adds no dash or plus sign for parts that are empty.
  EXPECT_EQ(info.version.toString(), "1.0.0");
  EXPECT_EQ(info.authors, "Velmora");
  EXPECT_EQ(info.description, "Velmora Mail desktop client");
  EXPECT_EQ(info.packageName, "velmora-mail");
}

TEST(DefaultWindowIcon, IsThePackagedIconAs32By32Rgba) {
  const RgbaImage icon = defaultWindowIcon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 x 32 pixels of 4 bytes make 4096. This must hold before the samples below, since subspan
  // does not check its range.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Rows come from the top, so pixel (16, 4) starts at byte (4 * 32 + 16) * 4 = 576. In the four
  // bytes, index 0 is red, 2 is blue and 3 is alpha.
  auto pixel = [&](int x, int y) { return icon.rgba.subspan((y * 32 + x) * 4, 4); };
  EXPECT_EQ(pixel(0, 0)[3], 0) << "the rounded corner is transparent";
  EXPECT_EQ(pixel(16, 4)[3], 255) << "the tile is opaque";
  EXPECT_GT(pixel(16, 4)[2], pixel(16, 4)[0]) << "the tile is blue";
  EXPECT_GT(pixel(8, 20)[0], 200) << "the envelope is white";
}

TEST(BuildShellContext, AssemblesEveryPart) {
  const std::string page = "<p>host</p>";
  ScriptHash hash{ScriptHash::Kind::Script, "'sha256-x'"};
  EmbeddedAssetStore assets;
  // The store is given the address of the local hash, which therefore has to outlive the context
  // built from it.
  assets.scriptHashes = {&hash, 1};
  const ShellContext context = build_shell_context(assets);
  EXPECT_EQ(context.config.identifier, "com.velmora.mail");
  // The context uses the hosts of the build, not the made-up ones above.
  EXPECT_EQ(context.config.pluginSettings.at("updater").at("pubkey"), compiledBuildHosts().updatePublicKey);
  EXPECT_EQ(context.packageInfo.version.toString(), "1.0.0");
  EXPECT_FALSE(context.accessList.grants.empty());
  EXPECT_EQ(context.defaultWindowIcon.rgba.size(), 4096u);
  EXPECT_FALSE(context.appIcon);
  // Finding the one hash again shows that the store passed in reached the context.
  EXPECT_EQ(context.assets.cspHashes("/index.html").size(), 1u);
}

}  // namespace
}  // namespace velmora
