/*
 * Turns request text into a store key, finds that key's compressed stream through a perfect-hash
 * lookup and decodes it into a fresh buffer. A missing key and a stream that fails to decode both
 * end as nullopt, so a caller of get cannot tell them apart. Lookups compare keys exactly, so raw
 * path text has to go through assetKey first.
 */
#include "context/asset_store.h"

#include <brotli/decode.h>

namespace velmora {

std::optional<std::vector<std::uint8_t>> brotliDecode(std::span<const std::uint8_t> stream, std::size_t sizeHint) {
  BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (decoder == nullptr) return std::nullopt;

  std::vector<std::uint8_t> out;
  out.reserve(sizeHint != 0 ? sizeHint : stream.size());
  const std::uint8_t* next_in = stream.data();
  std::size_t available_in = stream.size();
  // This value only gets the loop started. The whole stream is supplied at once, so a request for
  // more input means truncation and ends the loop as an error does.
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::size_t available_out = 0;
    result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out, nullptr, nullptr);
    // Take what the decoder has ready straight from its ring buffer.
    std::size_t size = 0;
    const std::uint8_t* chunk = BrotliDecoderTakeOutput(decoder, &size);
    // Each chunk is copied before the next decoder call, which may reuse the buffer it points
    // into.
    while (size > 0) {
      out.insert(out.end(), chunk, chunk + size);
      chunk = BrotliDecoderTakeOutput(decoder, &size);
    }
  }
  // Bytes after the end of the stream count as corruption too.
  const bool complete = result == BROTLI_DECODER_RESULT_SUCCESS && available_in == 0;
  BrotliDecoderDestroyInstance(decoder);
  if (!complete) return std::nullopt;
  return out;
}

std::optional<std::vector<std::uint8_t>> EmbeddedAssetStore::get(std::string_view key) const {
  const auto* stream = files.find(key);
  if (stream == nullptr) return std::nullopt;
  return brotliDecode(*stream, stream->size());
}

std::vector<ScriptHash> EmbeddedAssetStore::cspHashes(std::string_view key) const {
  std::vector<ScriptHash> hashes(scriptHashes.begin(), scriptHashes.end());
  if (const auto* page = pageHashes.find(key)) hashes.insert(hashes.end(), page->begin(), page->end());
  return hashes;
}

std::string assetKey(std::string_view text) {
  std::string key;
  key.reserve(text.size() + 1);
  std::size_t start = 0;
  // At start == size the component is empty and adds nothing. "a//b" yields "a", "" and "b", then
  // start is 5 and the loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view component = text.substr(start, end - start);
    if (!component.empty() && component != ".") {
      key += '/';
      key += component;
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

}  // namespace velmora
