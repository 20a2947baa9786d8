/*
 * Keeps Brotli streams on disk under names derived from the content, the quality and the encoder
 * version. A lookup trusts an entry only after decoding it and comparing the result with the
 * input; otherwise it compresses and tries to store the new stream. File times record use: a hit
 * renews them and the cleanup deletes by them, so the cleanup belongs after the pack's lookups.
 * Failed writes and renames cost the entry, not the result.
 */
#include "context/pack/compression_cache.h"

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "context/pack/asset_pack.h"

namespace velmora::pack {
namespace fs = std::filesystem;
namespace {

constexpr const char* kEntrySuffix = ".br";
// A web build is packed several times a day; an entry unused for this long is from an old one.
constexpr auto kUnusedFor = std::chrono::hours(24 * 14);

// An unreadable file gives an empty vector, which decodesTo rejects, so a missing entry and a
// broken one take the same path.
std::vector<std::uint8_t> readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool decodesTo(const std::vector<std::uint8_t>& stream, std::span<const std::uint8_t> bytes) {
  if (stream.empty()) return false;
  std::vector<std::uint8_t> decoded(bytes.size() + 1);  // one more: a longer result shows
  // In: the room in the buffer; out: the bytes decoded. For a 10-byte file there is room for 11,
  // so an 11-byte result fails the size check and a longer one fails in the decoder.
  std::size_t size = decoded.size();
  if (BrotliDecoderDecompress(stream.size(), stream.data(), &size, decoded.data()) != BROTLI_DECODER_RESULT_SUCCESS)
    return false;
  return size == bytes.size() && std::equal(bytes.begin(), bytes.end(), decoded.begin());
}

}  // namespace

CompressionCache::CompressionCache(fs::path folder, int quality) : folder_(std::move(folder)), quality_(quality) {
  std::error_code error;
  // create_directories also returns false for a folder that already exists, hence the second test.
  // Clearing folder_ is the off switch that encode and removeUnused check.
  if (!folder_.empty() && !fs::create_directories(folder_, error) && !fs::is_directory(folder_, error)) folder_.clear();
}

fs::path CompressionCache::entryFor(std::span<const std::uint8_t> bytes) const {
  unsigned char digest[crypto_generichash_BYTES];
  crypto_generichash(digest, sizeof digest, bytes.data(), bytes.size(), nullptr, 0);
  // Two hex digits per byte and a terminating zero: a 32-byte digest needs 65 characters.
  char hex[sizeof digest * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  // The same bytes give another stream with another quality or encoder version.
  return folder_ / (std::string(hex) + ".q" + std::to_string(quality_) + ".v" +
                    std::to_string(BrotliEncoderVersion()) + kEntrySuffix);
}

std::vector<std::uint8_t> CompressionCache::encode(std::span<const std::uint8_t> bytes) {
  if (folder_.empty()) return brotliEncode(bytes, quality_);
  const fs::path entry = entryFor(bytes);
  std::error_code error;
  if (auto kept = readAll(entry); decodesTo(kept, bytes)) {
    fs::last_write_time(entry, fs::file_time_type::clock::now(), error);  // in use: not removed
    return kept;
  }
  std::vector<std::uint8_t> stream = brotliEncode(bytes, quality_);
  // Written aside and renamed, so that a pack running at the same time never reads half an entry.
  const fs::path aside = entry.string() + "." + std::to_string(::getpid()) + ".part";
  {
    // The inner block closes the file before it is renamed. The ".part" ending also keeps
    // removeUnused from taking it for an entry.
    std::ofstream out(aside, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    if (!out.flush()) {
      fs::remove(aside, error);
      return stream;
    }
  }
  fs::rename(aside, entry, error);
  if (error) fs::remove(aside, error);
  return stream;
}

void CompressionCache::removeUnused() {
  if (folder_.empty()) return;
  const auto before = fs::file_time_type::clock::now() - kUnusedFor;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder_, error)) {
    const fs::path& path = entry.path();
    if (!entry.is_regular_file(error) || !path.string().ends_with(kEntrySuffix)) continue;
    // On failure last_write_time returns the smallest time, which would look very old; testing
    // error first keeps such a file.
    if (const auto written = fs::last_write_time(path, error); !error && written < before) fs::remove(path, error);
  }
}

}  // namespace velmora::pack
