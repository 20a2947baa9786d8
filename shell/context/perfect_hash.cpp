/*
 * Hashes string keys with SipHash and searches for a table layout in which n keys fill exactly n
 * slots. A key's hash picks a bucket, and the bucket's displacement pair turns the rest of the
 * hash into a slot. The builder tries pairs bucket by bucket and starts over with a new hash key
 * when a bucket cannot be placed. Builder and lookup share keyHashes and slotFor, so a change to
 * either function invalidates tables already generated.
 */
#include "context/perfect_hash.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <unordered_set>

namespace velmora {
namespace {

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
  void rounds(int count) {
    for (int i = 0; i < count; ++i) round();
  }
};

// Assembles the word from its highest byte down, so the result does not depend on the machine's
// byte order.
std::uint64_t readLittleEndian64(const std::uint8_t* p) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

}  // namespace

SipHash128 sipHash128(std::span<const std::uint8_t> bytes, std::uint64_t k0, std::uint64_t k1,
                      int compressionRounds, int finalizationRounds) {
  SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
             k1 ^ 0x7465646279746573ULL};
  s.v1 ^= 0xee;  // the 128-bit variant

  const std::size_t length = bytes.size();
  // Full 8-byte words go through the loop, the rest into the last word: 13 bytes give whole = 8
  // and a tail of 5.
  const std::size_t whole = length - length % 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    const std::uint64_t m = readLittleEndian64(bytes.data() + i);
    s.v3 ^= m;
    s.rounds(compressionRounds);
    s.v0 ^= m;
  }
  // The top byte holds the length modulo 256 and the tail, at most 7 bytes, fits below it. This
  // word is mixed in even when the tail is empty.
  std::uint64_t last = static_cast<std::uint64_t>(length & 0xff) << 56;
  for (std::size_t i = whole; i < length; ++i) last |= static_cast<std::uint64_t>(bytes[i]) << (8 * (i - whole));
  s.v3 ^= last;
  s.rounds(compressionRounds);
  s.v0 ^= last;

  SipHash128 out;
  s.v2 ^= 0xee;
  s.rounds(finalizationRounds);
  out.lo = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  // The second output word continues from the state that gave the first, so the two steps cannot
  // be swapped.
  s.v1 ^= 0xdd;
  s.rounds(finalizationRounds);
  out.hi = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  return out;
}

SipHash128 sipHash13(std::string_view key, std::uint64_t hashKey) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(key.data());
  return sipHash128({data, key.size()}, 0, hashKey, 1, 3);
}

KeyHashes keyHashes(std::string_view key, std::uint64_t hashKey) {
  const SipHash128 h = sipHash13(key, hashKey);
  // For lo = 0x1111111122222222, g is 0x11111111 and f1 is 0x22222222. The upper half of hi is
  // unused.
  return {static_cast<std::uint32_t>(h.lo >> 32), static_cast<std::uint32_t>(h.lo),
          static_cast<std::uint32_t>(h.hi)};
}

namespace {

std::size_t slotFor(const KeyHashes& h, Displacement d, std::size_t entryCount) {
  // With d1 = 2, d2 = 1, f1 = 5, f2 = 9 and 7 entries: 1 + 10 + 9 = 20, slot 6. The 32-bit wrap is
  // part of the layout, so a wider type would move keys.
  const std::uint32_t mixed = d.d2 + h.f1 * d.d1 + h.f2;  // wraps modulo 2^32
  return mixed % entryCount;
}

}  // namespace

std::size_t perfectHashSlot(std::string_view key, std::uint64_t hashKey,
                            std::span<const Displacement> displacements, std::size_t entryCount) {
  const KeyHashes h = keyHashes(key, hashKey);
  // The displacements and entryCount must come from the same layout as hashKey. A key outside the
  // set also gets a slot, so the caller has to compare the stored key.
  const Displacement d = displacements[h.g % displacements.size()];
  return slotFor(h, d, entryCount);
}

namespace {

// One attempt with one hash key; false when some bucket finds no pair.
bool tryLayout(std::span<const std::string> keys, std::uint64_t hashKey, std::uint64_t maxPairs,
               PerfectHashLayout& layout) {
  const std::size_t n = keys.size();
  const std::size_t buckets = bucketCount(n);
  std::vector<KeyHashes> hashes(n);
  std::vector<std::vector<std::size_t>> bucketKeys(buckets);
  for (std::size_t i = 0; i < n; ++i) {
    hashes[i] = keyHashes(keys[i], hashKey);
    bucketKeys[hashes[i].g % buckets].push_back(i);
  }
  std::vector<std::size_t> order(buckets);
  for (std::size_t b = 0; b < buckets; ++b) order[b] = b;
  // Largest buckets first: they are hardest to place while the table is empty.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return bucketKeys[a].size() > bucketKeys[b].size(); });

  constexpr std::size_t kFree = static_cast<std::size_t>(-1);
  // Maps each slot to the index of its key; kFree marks a slot not yet taken.
  std::vector<std::size_t> slots(n, kFree);
  std::vector<Displacement> displacements(buckets);
  std::vector<std::size_t> tried;
  for (std::size_t bucket : order) {
    const auto& members = bucketKeys[bucket];
    if (members.empty()) continue;
    bool placed = false;
    std::uint64_t pairsTried = 0;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        // The count runs across all d1 values of a bucket. With maxPairs = 3 and n = 2, (0,0),
        // (0,1) and (1,0) are tried, and the fourth pair stops the search.
        if (maxPairs != 0 && pairsTried++ >= maxPairs) break;
        tried.clear();
        bool fits = true;
        for (std::size_t key : members) {
          const std::size_t slot = slotFor(hashes[key], {d1, d2}, n);
          // A slot may be taken by an earlier bucket or by another key of this one, which slots
          // does not show yet.
          if (slots[slot] != kFree || std::find(tried.begin(), tried.end(), slot) != tried.end()) {
            fits = false;
            break;
          }
          tried.push_back(slot);
        }
        if (!fits) continue;
        // Slots are claimed only once the whole bucket fits, so a failed pair leaves nothing to
        // undo.
        for (std::size_t j = 0; j < members.size(); ++j) slots[tried[j]] = members[j];
        displacements[bucket] = {d1, d2};
        placed = true;
      }
      if (maxPairs != 0 && pairsTried >= maxPairs) break;
    }
    // Earlier buckets are not moved; the caller retries everything with another hash key.
    if (!placed) return false;
  }
  layout.hashKey = hashKey;
  layout.displacements = std::move(displacements);
  // n keys in n distinct slots leave none free, so each entry is a valid key index. The layout is
  // written only on success.
  layout.slotOrder = std::move(slots);
  return true;
}

}  // namespace

PerfectHashLayout buildPerfectHash(std::span<const std::string> keys, const PerfectHashOptions& options) {
  // Equal keys hash alike and would collide under every pair and hash key, so they are refused
  // before the search. The views point into keys, which outlives the set.
  std::unordered_set<std::string_view> seen;
  for (const auto& key : keys)
    if (!seen.insert(key).second) throw std::invalid_argument("duplicate key " + key);
  if (!options.nextHashKey) throw std::invalid_argument("no source of hash keys");

  PerfectHashLayout layout;
  for (int attempt = 1; attempt <= options.maxAttempts; ++attempt) {
    // Drawn once per attempt, so a seeded source gives the same layout for the same keys in the
    // same order.
    const std::uint64_t hashKey = options.nextHashKey();
    if (tryLayout(keys, hashKey, options.maxPairsPerBucket, layout)) {
      layout.attempts = attempt;
      return layout;
    }
  }
  throw std::runtime_error("no perfect hash found after " + std::to_string(options.maxAttempts) + " keys");
}

}  // namespace velmora
