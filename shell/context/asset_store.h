#pragma once
// The web client's files, compiled into the executable Brotli-compressed and
// found by path through perfect-hash tables that the pack tool computes.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/perfect_hash.h"

namespace velmora {

// One source of a content-security-policy directive: "'sha256-<base64>'".
struct ScriptHash {
  enum class Kind { Script, Style };
  Kind kind = Kind::Script;
  std::string_view source;

  friend bool operator==(const ScriptHash&, const ScriptHash&) = default;
};

// A read-only perfect-hash map over data that outlives it (compiled-in tables,
// or storage a test keeps alive). Lookup: one hash, one slot, one comparison.
template <typename Value>
struct PerfectHashMap {
  std::uint64_t hashKey = 0;
  std::span<const Displacement> displacements;
  std::span<const std::pair<std::string_view, Value>> entries;

  const Value* find(std::string_view key) const {
    if (displacements.empty() || entries.empty()) return nullptr;
    const std::size_t slot = perfectHashSlot(key, hashKey, displacements, entries.size());
    const auto& entry = entries[slot];
    return entry.first == key ? &entry.second : nullptr;
  }
};

// Path -> one Brotli stream of the file's bytes.
using AssetMap = PerfectHashMap<std::span<const std::uint8_t>>;
// The hash of every script module, in no meaningful order.
using ScriptHashTable = std::span<const ScriptHash>;
// Page path -> hashes of that page's inline scripts.
using PageHashMap = PerfectHashMap<std::span<const ScriptHash>>;

struct EmbeddedAssetStore {
  AssetMap files;
  ScriptHashTable scriptHashes;
  PageHashMap pageHashes;

  // The file's uncompressed bytes; nothing when the key is not stored or its
  // stream does not decode. Decodes afresh on every call; safe on any thread.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

  // Every module hash in table order, then the page's own inline-script hashes.
  std::vector<ScriptHash> cspHashes(std::string_view key) const;
};

// Normalises a text into a store key: leading "/", components split at "/" and
// "\", empty and "." components dropped, ".." kept as is, no trailing "/".
std::string assetKey(std::string_view text);

// Decodes one Brotli stream; nothing when it is corrupt or truncated.
// sizeHint is the first capacity of the output (the compressed size will do).
std::optional<std::vector<std::uint8_t>> brotliDecode(std::span<const std::uint8_t> stream,
                                                      std::size_t sizeHint = 0);

}  // namespace velmora
