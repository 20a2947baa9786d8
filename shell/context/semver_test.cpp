/*
 * Checks which texts parse as versions and how parsed versions rank, with one round trip back to
 * text.
 */
#include "context/semver.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(SemVer, ParsesValidAndRejectsMalformed) {
  struct Case { const char* text; bool ok; };
  for (auto [text, ok] : {Case{"1.0.0", true}, Case{"10.20.30-rc.1+build.5", true}, Case{"1.0", false},
                          Case{"01.0.0", false}, Case{"1.0.0-", false}, Case{"1.0.0-01", false},
                          Case{"1.0.0+", false}, Case{"v1.0.0", false}, Case{"", false}}) {
    EXPECT_EQ(parseSemVer(text).has_value(), ok) << text;
  }
  auto v = parseSemVer("1.0.0");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->toString(), "1.0.0");
}

TEST(SemVer, OrdersByPrecedence) {
  // Each step pins one rule: more identifiers rank higher, numbers rank below words, and beta.2
  // comes before beta.11 because numbers are not compared as text.
  const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                             "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1.0", "2.0.0"};
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto a = parseSemVer(ascending[i]), b = parseSemVer(ascending[i + 1]);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(compareSemVer(*a, *b) < 0) << ascending[i] << " < " << ascending[i + 1];
  }
  // Differing build parts must compare as equal, although the two structs differ.
  EXPECT_TRUE(compareSemVer(*parseSemVer("1.0.0+a"), *parseSemVer("1.0.0+b")) == 0);
}

}  // namespace
}  // namespace velmora
