#include "window/invoke_key.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

namespace velmora::window {
namespace {

TEST(InvokeKey, Z85MatchesTheReferenceVector) {
  const std::array<std::uint8_t, 8> bytes = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85Encode(bytes), "HelloWorld");
  const std::array<std::uint8_t, 3> odd = {1, 2, 3};
  EXPECT_THROW(z85Encode(odd), std::invalid_argument);
}

TEST(InvokeKey, IsTwentyCharactersAndFreshEveryTime) {
  std::set<std::string> keys;
  for (int i = 0; i < 8; ++i) {
    std::string key = generateInvokeKey();
    EXPECT_EQ(key.size(), 20u);
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 8u);
}

TEST(InvokeKey, MatchesOnlyTheSameNonEmptyText) {
  EXPECT_TRUE(invokeKeyMatches("abc", "abc"));
  EXPECT_FALSE(invokeKeyMatches("abc", "abd"));
  EXPECT_FALSE(invokeKeyMatches("abc", "ab"));
  EXPECT_FALSE(invokeKeyMatches("", ""));
}

}  // namespace
}  // namespace velmora::window
