#pragma once
// SipHash-1-3 (128-bit output) and the compress-hash-displace perfect hash that
// both the pack tool and the run-time lookup use, so the two cannot drift.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct SipHash128 {
  std::uint64_t lo = 0;  // first output word
  std::uint64_t hi = 0;  // second output word
};

// SipHash with 128-bit output and the given numbers of compression and
// finalisation rounds. The store uses 1 and 3; 2 and 4 is the reference's
// default and lets the code be checked against published vectors.
SipHash128 sipHash128(std::span<const std::uint8_t> bytes, std::uint64_t k0, std::uint64_t k1,
                      int compressionRounds, int finalizationRounds);

// SipHash-1-3-128 keyed with k0 = 0 and k1 = hashKey over the key's bytes.
SipHash128 sipHash13(std::string_view key, std::uint64_t hashKey);

struct Displacement {
  std::uint32_t d1 = 0;
  std::uint32_t d2 = 0;
  friend bool operator==(const Displacement&, const Displacement&) = default;
};

// The three values the lookup takes from a key's hash.
struct KeyHashes {
  std::uint32_t g = 0;   // high half of lo: picks the bucket
  std::uint32_t f1 = 0;  // low half of lo
  std::uint32_t f2 = 0;  // low half of hi
};
KeyHashes keyHashes(std::string_view key, std::uint64_t hashKey);

// Slot of a key in a table of entryCount entries; displacements is not empty.
std::size_t perfectHashSlot(std::string_view key, std::uint64_t hashKey,
                            std::span<const Displacement> displacements, std::size_t entryCount);

// Number of buckets (displacement pairs) for n keys: (n + 4) div 5.
inline std::size_t bucketCount(std::size_t n) { return (n + 4) / 5; }

struct PerfectHashLayout {
  std::uint64_t hashKey = 0;
  std::vector<Displacement> displacements;
  // slotOrder[slot] = index into the input keys of the key stored at that slot.
  std::vector<std::size_t> slotOrder;
  // How many hash keys were tried (1 when the first one worked).
  int attempts = 0;
};

struct PerfectHashOptions {
  // Supplies a fresh hashKey for every attempt (seed it for reproducible builds).
  std::function<std::uint64_t()> nextHashKey;
  // Upper bound on (d1, d2) pairs tried per bucket before starting over;
  // 0 means every pair with d1, d2 < n.
  std::uint64_t maxPairsPerBucket = 0;
  // Gives up (throws std::runtime_error) after this many hash keys.
  int maxAttempts = 1000;
};

// Builds the layout for distinct keys; throws std::invalid_argument on a
// duplicate key and std::runtime_error when no key works within maxAttempts.
PerfectHashLayout buildPerfectHash(std::span<const std::string> keys, const PerfectHashOptions& options);

}  // namespace velmora
