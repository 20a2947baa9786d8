#include "context/utf8.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(ToValidUtf8, KeepsValidTextAndReplacesEachInvalidPart) {
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    std::string_view in;
    std::string out;
  } cases[] = {
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9 \xE2\x9C\x89 \xF0\x9F\x93\xA7", "caf\xC3\xA9 \xE2\x9C\x89 \xF0\x9F\x93\xA7"},
      {"\xFF", r},
      {"a\x80" "b", "a" + r + "b"},
      {"\xC0\xAF", r + r},              // overlong: both bytes invalid
      {"\xE0\x80\xAF", r + r + r},      // overlong three-byte form
      {"\xED\xA0\x80", r + r + r},      // surrogate half
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xE2\x9C", r},                  // truncated: one replacement for the maximal subpart
      {"\xE2\x9C" "x", r + "x"},
      {"\xF0\x9F\x93", r},
      {std::string_view("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toValidUtf8(c.in), c.out);
    EXPECT_EQ(isValidUtf8(c.in), c.in == c.out);
  }
}

}  // namespace
}  // namespace velmora
