#pragma once
// Packing the built web client into an asset store: compression, script
// hashes, perfect-hash layout, and the generated source that embeds it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/asset_store.h"
#include "context/perfect_hash.h"

namespace velmora::pack {

struct SourceFile {
  std::string key;  // "/assets/index-abc.js"
  std::vector<std::uint8_t> bytes;
};

// Every regular file below dir, keyed by its path, sorted by key.
std::vector<SourceFile> collectFiles(const std::filesystem::path& dir);

// The exact text of every inline script element (one without "src") of a page.
std::vector<std::string> inlineScripts(std::string_view html);

// "'sha256-<standard Base64>'" of the bytes.
std::string sha256Source(std::span<const std::uint8_t> bytes);

// Brotli with a 22-bit window.
std::vector<std::uint8_t> brotliEncode(std::span<const std::uint8_t> bytes, int quality);

// A deterministic stream of hash keys (splitmix64) for reproducible packs.
std::function<std::uint64_t()> seededKeys(std::uint64_t seed);

struct PackedFile {
  std::string key;
  std::vector<std::uint8_t> compressed;
};

struct PackedPage {
  std::string key;
  std::vector<std::string> hashes;  // sources of the page's inline scripts
};

struct AssetPack {
  std::uint64_t fileHashKey = 0;
  std::vector<Displacement> fileDisplacements;
  std::vector<PackedFile> files;  // in slot order
  std::vector<std::string> scriptHashes;
  std::uint64_t pageHashKey = 0;
  std::vector<Displacement> pageDisplacements;
  std::vector<PackedPage> pages;  // in slot order
};

struct PackOptions {
  std::uint64_t seed = 0;
  int quality = 11;
};

// `cache`: where compressed streams are kept for the next pack (CompressionCache); empty: nowhere.
AssetPack buildAssetPack(const std::vector<SourceFile>& files, const PackOptions& options,
                         const std::filesystem::path& cache = {});

// Writes <name>.bin (the compressed streams) and <name>.cpp (the tables and
// `EmbeddedAssetStore <function>()`, which takes the streams in through
// .incbin as read-only data).
void writeAssetPack(const AssetPack& pack, const std::filesystem::path& outDir, std::string_view name,
                    std::string_view function);

// A store over a pack held in memory, for tests and tools.
class OwnedAssetStore {
 public:
  explicit OwnedAssetStore(AssetPack pack);
  OwnedAssetStore(const OwnedAssetStore&) = delete;
  OwnedAssetStore& operator=(const OwnedAssetStore&) = delete;
  OwnedAssetStore(OwnedAssetStore&&) = default;
  ~OwnedAssetStore();

  const EmbeddedAssetStore& store() const;

 private:
  struct Storage;
  std::unique_ptr<Storage> storage_;
};

// Convenience for tests: pack (key, text) pairs into an in-memory store.
OwnedAssetStore packInMemory(const std::vector<SourceFile>& files, std::uint64_t seed = 1);

}  // namespace velmora::pack
