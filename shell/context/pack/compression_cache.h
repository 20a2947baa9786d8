#pragma once
// Brotli streams of earlier packs, kept by the content they encode. Quality 11
// is slow, and most files of a web build are the same as in the last pack (the
// other build tree's, or the previous build's unchanged chunks): those are taken
// from here instead of being compressed again.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace velmora::pack {

class CompressionCache {
 public:
  // An empty folder keeps nothing; a folder that cannot be used is no cache.
  CompressionCache(std::filesystem::path folder, int quality);

  // The Brotli stream of the bytes: a kept one when it decodes to exactly these
  // bytes, else compressed now and kept.
  std::vector<std::uint8_t> encode(std::span<const std::uint8_t> bytes);

  // Removes the entries no pack has used for a long while.
  void removeUnused();

 private:
  std::filesystem::path entryFor(std::span<const std::uint8_t> bytes) const;

  std::filesystem::path folder_;
  int quality_;
};

}  // namespace velmora::pack
