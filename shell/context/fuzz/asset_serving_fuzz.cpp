// Fuzzes request-path resolution and serving: whatever the path, the answer is
// one of the stored files, byte for byte, or a 404; nothing crashes and
// nothing is read outside a stored stream (AddressSanitizer watches).
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "context/asset_serving.h"
#include "context/pack/asset_pack.h"

namespace {

using velmora::pack::SourceFile;

SourceFile textFile(std::string key, std::string_view text) { return {std::move(key), {text.begin(), text.end()}}; }

// The store's views point into storage held by owned, so it has to live as long as the store is
// used. The map holds the plain bytes that a response may carry.
struct Fixture {
  velmora::pack::OwnedAssetStore owned;
  std::map<std::string, std::vector<std::uint8_t>> files;
};

// Packs the files on the first call only, since compressing them for every input would be slow.
// The instance is never deleted, so the reference stays valid for the whole process.
const Fixture& fixture() {
  static const Fixture* instance = [] {
    auto files = velmora::pack::collectFiles(VELMORA_FIXTURE_DIST);
    // An empty file makes a 200 response with an empty body legitimate.
    files.push_back(textFile("/empty.txt", ""));
    files.push_back(textFile("/assets/broken.js", "export const broken = 'this stream gets garbled';"));
    files.push_back(textFile("/dir/index.html", "<script>x()</script>"));
    auto pack = velmora::pack::buildAssetPack(files, {1, 5});
    // The stream keeps its length but no longer decodes, so its key is found while get returns
    // nothing. It is left out of byKey below, so serving its bytes would fail the check.
    for (auto& file : pack.files)
      if (file.key == "/assets/broken.js") file.compressed.assign(file.compressed.size(), 0xff);
    std::map<std::string, std::vector<std::uint8_t>> byKey;
    for (auto& file : files)
      if (file.key != "/assets/broken.js") byKey[file.key] = file.bytes;
    return new Fixture{velmora::pack::OwnedAssetStore(std::move(pack)), std::move(byKey)};
  }();
  return *instance;
}

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "asset serving invariant broken: %s\n", what);
    // Aborting makes the fuzzer stop and keep the input that led here.
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const Fixture& f = fixture();

  const std::string key = velmora::assetKey(path);
  check(key.starts_with("/"), "key starts with /");
  // A lone "/" is the key for text without components, such as "" or "./.".
  check(key == "/" || !key.ends_with("/"), "no trailing /");
  check(key.find("//") == std::string::npos, "no empty component");
  // Names that merely begin with a dot pass: "/.hidden" and "/.." match neither pattern.
  check(key.find("/./") == std::string::npos && !key.ends_with("/."), "no . component");
  check(key.find('\\') == std::string::npos, "no backslash");

  velmora::AssetServingOptions options;
  options.contentSecurityPolicy = "default-src 'self'; script-src 'self'";
  // A constant nonce keeps runs repeatable, so a saved input replays the same way.
  options.nonceSource = [] { return std::uint64_t{7}; };
  const velmora::AssetResponse response = velmora::serveAsset(f.owned.store(), path, options);
  if (response.status == 404) {
    check(response.body.empty(), "404 has no body");
    return 0;
  }
  check(response.status == 200, "status is 200 or 404");
  bool stored = false;
  // Any stored file is accepted, so this does not check that the path led to the right one.
  for (const auto& [storedKey, bytes] : f.files) stored = stored || bytes == response.body;
  check(stored, "body is one stored file");
  check(!response.contentType.empty(), "content type set");
  check(response.header("Access-Control-Allow-Origin") == "velmora://localhost", "origin header");
  return 0;
}
