/*
 * Tests the hashing and the slot layout from the bottom up: raw 128-bit SipHash output against
 * recorded vectors, the split of one hash into g, f1 and f2, the slot formula, and last the layout
 * that buildPerfectHash makes. A lookup uses g to choose a displacement pair, then mixes f1 and f2
 * with that pair to reach a slot, so a wrong hash word would upset the later steps too. The build
 * tests draw hash keys from seeded sources, which keeps their outcome repeatable.
 */
#include "context/perfect_hash.h"

#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <stdexcept>

#include "context/pack/asset_pack.h"

namespace velmora {
namespace {

std::vector<std::uint8_t> counting(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), 0);
  return bytes;
}

// Key 00..0f (k0 and k1 read little-endian), message 00..n-1. The 2-4 rows are
// the reference's published 128-bit vectors; the 1-3 rows were recorded once
// from OpenSSL's SIPHASH MAC with c-rounds 1 and d-rounds 3.
struct SipVector {
  int c, d;
  std::size_t length;
  SipHash128 expected;
};
// The lengths sit around SipHash's 8-byte word: 7 leaves a partial last word, 8 fills one exactly,
// and 15, 16 and 63 repeat this with more words before the end.
const SipVector kSipVectors[] = {
    {2, 4, 0, {0xe6a825ba047f81a3ULL, 0x930255c71472f66dULL}},
    {2, 4, 1, {0x44af996bd8c187daULL, 0x45fc229b11597634ULL}},
    {2, 4, 15, {0x11a8b03399e99354ULL, 0xd9c3cf970fec087eULL}},
    {2, 4, 63, {0x4a83502f77d15051ULL, 0x7cbd3f979a063e50ULL}},
    {1, 3, 0, {0xbea58827b2bc7ee7ULL, 0x013030dd6adb62fdULL}},
    {1, 3, 1, {0xa8edd36004376ffcULL, 0x63f02f2bcc73055eULL}},
    {1, 3, 7, {0xc3e0aaf223b98410ULL, 0x77ab4808c82e2fa6ULL}},
    {1, 3, 8, {0xb4dae3d5e1fe12aaULL, 0x99c7f935ab164f72ULL}},
    {1, 3, 15, {0x6c52bdb205557ec1ULL, 0x09017e1eeccd2129ULL}},
    {1, 3, 16, {0xeb8e511557d9a8d0ULL, 0x93179e3df8b013b5ULL}},
    {1, 3, 63, {0x6f42fe4ee300584cULL, 0xad6052a70a6b9f07ULL}},
};

TEST(SipHash, MatchesRecordedVectors) {
  const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  for (const auto& v : kSipVectors) {
    const auto bytes = counting(v.length);
    const SipHash128 h = sipHash128(bytes, k0, k1, v.c, v.d);
    EXPECT_EQ(h.lo, v.expected.lo) << "SipHash-" << v.c << "-" << v.d << ", " << v.length << " bytes";
    EXPECT_EQ(h.hi, v.expected.hi) << "SipHash-" << v.c << "-" << v.d << ", " << v.length << " bytes";
  }
}

TEST(SipHash, StoreKeysHashWithZeroFirstKeyWord) {
  // Recorded from OpenSSL with the key 0 || 0x0123456789abcdef (little-endian).
  const struct {
    std::string_view key;
    SipHash128 expected;
  } cases[] = {
      {"", {0x0643983a421fa00fULL, 0x69e67b150e589305ULL}},
      {"/index.html", {0x1f0beca239ce646fULL, 0x50d1a7d8ddc964b6ULL}},
      {"/assets/index-Abc123.js", {0xbcb8073253e9b536ULL, 0x3b86e1d6377ee078ULL}},
  };
  for (const auto& c : cases) {
    // sipHash13 takes a single key word and must match a hash whose first key word is zero, so a
    // stored layout needs to keep one 64-bit number as its key.
    const SipHash128 h = sipHash13(c.key, 0x0123456789abcdefULL);
    EXPECT_EQ(h.lo, c.expected.lo) << c.key;
    EXPECT_EQ(h.hi, c.expected.hi) << c.key;
    const KeyHashes parts = keyHashes(c.key, 0x0123456789abcdefULL);
    // The high half of lo gives g, the low half gives f1, and the low half of hi gives f2. For
    // "/index.html" that is g = 0x1f0beca2, f1 = 0x39ce646f and f2 = 0xddc964b6.
    EXPECT_EQ(parts.g, static_cast<std::uint32_t>(c.expected.lo >> 32));
    EXPECT_EQ(parts.f1, static_cast<std::uint32_t>(c.expected.lo));
    EXPECT_EQ(parts.f2, static_cast<std::uint32_t>(c.expected.hi));
  }
}

TEST(PerfectHashSlot, FollowsTheDisplacementFormulaWithWrapAround) {
  const std::uint64_t hashKey = 0x0123456789abcdefULL;
  const KeyHashes h = keyHashes("/index.html", hashKey);
  // Large displacements make f1 * d1 overflow 32 bits: the sum must wrap.
  const Displacement pairs[] = {{0xfffffff1u, 0xdeadbeefu}, {7u, 3u}, {1u, 0u}};
  // Three pairs mean three buckets, hence g % 3. The sum is kept in 32 bits and reduced by the
  // table size afterwards; as 148 does not divide 2^32, reducing an unwrapped sum could give
  // another slot.
  const std::uint32_t mixed = pairs[h.g % 3].d2 + h.f1 * pairs[h.g % 3].d1 + h.f2;
  EXPECT_EQ(perfectHashSlot("/index.html", hashKey, pairs, 148), mixed % 148u);
}

std::vector<std::string> keysOf(std::size_t n) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < n; ++i) keys.push_back("/assets/file-" + std::to_string(i) + ".js");
  return keys;
}

// Every key lands on its own slot and the slot order is a permutation.
void expectPerfect(const std::vector<std::string>& keys, const PerfectHashLayout& layout) {
  // The sizes are asserted before the loop below indexes slotOrder. A failed ASSERT returns from
  // this helper alone, and the calling test goes on.
  ASSERT_EQ(layout.displacements.size(), bucketCount(keys.size()));
  ASSERT_EQ(layout.slotOrder.size(), keys.size());
  std::set<std::size_t> indices(layout.slotOrder.begin(), layout.slotOrder.end());
  // A key index listed twice would shrink the set below the number of keys.
  EXPECT_EQ(indices.size(), keys.size());
  for (std::size_t slot = 0; slot < keys.size(); ++slot) {
    const std::string& key = keys[layout.slotOrder[slot]];
    // slotOrder maps a slot to a key index, and perfectHashSlot maps a key to its slot. Going
    // through both must lead back to the slot the loop started from.
    EXPECT_EQ(perfectHashSlot(key, layout.hashKey, layout.displacements, keys.size()), slot) << key;
  }
}

TEST(PerfectHashBuild, PlacesEveryKeyForTableSizes) {
  // The sizes cover the empty table, a single key, and both sides of the step from one bucket to
  // two at 5 and 6 keys. With n = 0 there are no buckets, and no slot is computed.
  for (std::size_t n : {0u, 1u, 2u, 5u, 6u, 150u}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    const auto keys = keysOf(n);
    const auto layout = buildPerfectHash(keys, {pack::seededKeys(42), 0, 1000});
    // One bucket per five keys, rounded up: 5 gives 1, 6 gives 2 and 150 gives 30.
    EXPECT_EQ(layout.displacements.size(), (n + 4) / 5);
    expectPerfect(keys, layout);
  }
}

TEST(PerfectHashBuild, SameSeedSameLayout) {
  const auto keys = keysOf(40);
  // Both builds get a fresh source with the same seed. Sharing one source could start the second
  // build at a later key.
  const auto a = buildPerfectHash(keys, {pack::seededKeys(7), 0, 1000});
  const auto b = buildPerfectHash(keys, {pack::seededKeys(7), 0, 1000});
  EXPECT_EQ(a.hashKey, b.hashKey);
  EXPECT_EQ(a.displacements, b.displacements);
  EXPECT_EQ(a.slotOrder, b.slotOrder);
}

TEST(PerfectHashBuild, RetriesWithANewKeyWhenABucketFindsNoPair) {
  // Five keys in one bucket and three pairs to try: most hash keys fail. The
  // layout that finally comes out must still be perfect and use a later key.
  const auto keys = keysOf(5);
  std::vector<std::uint64_t> offered;
  auto source = pack::seededKeys(3);
  // The lambda records a key and returns it in one step. It captures offered and source by
  // reference, so both must outlive the build.
  PerfectHashOptions options{[&] { return offered.emplace_back(source()); }, 3, 100000};
  const auto layout = buildPerfectHash(keys, options);
  EXPECT_GT(layout.attempts, 1);
  // One key is drawn per attempt, and the layout must carry the last one drawn, because its
  // displacements fit no other key by design.
  EXPECT_EQ(layout.attempts, static_cast<int>(offered.size()));
  EXPECT_EQ(layout.hashKey, offered.back());
  expectPerfect(keys, layout);
}

TEST(PerfectHashBuild, RejectsDuplicatesAndGivesUpAfterItsBudget) {
  const std::vector<std::string> duplicated{"/a", "/b", "/a"};
  // Equal keys hash alike under any hash key, so no retry could part them. They are reported as a
  // bad argument and not as a used-up budget.
  EXPECT_THROW(buildPerfectHash(duplicated, {pack::seededKeys(1), 0, 10}), std::invalid_argument);
  // Sixty keys make twelve buckets; with one pair to try per bucket and two attempts, the build
  // runs out and must throw.
  EXPECT_THROW(buildPerfectHash(keysOf(60), {pack::seededKeys(1), 1, 2}), std::runtime_error);
}

}  // namespace
}  // namespace velmora
