/*
 * Runs each text through both decoders, which agree on well-formed escapes and differ on malformed
 * ones.
 */
#include "context/percent_decode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora {
namespace {

TEST(PercentDecoding, DecodesEscapesAndTellsMalformedOnesApart) {
  struct Case {
    std::string text;
    std::string lenient;                // what a request path becomes
    std::optional<std::string> strict;  // what a page-encoded value becomes
  };
  // In "%%41" the first "%" has no hex digit after it and stays, then "%41" gives "A". The
  // explicit length 2 keeps the zero byte, which would otherwise end the string.
  const Case cases[] = {
      {"/home/u/Velmora%20Mail/Gr%C3%BC%C3%9Fe", "/home/u/Velmora Mail/Grüße", "/home/u/Velmora Mail/Grüße"},
      {"a+b", "a+b", "a+b"},
      {"%2e%2E", "..", ".."},
      {"bad%2", "bad%2", std::nullopt},
      {"bad%g0", "bad%g0", std::nullopt},
      {"100%", "100%", std::nullopt},
      {"%%41", "%A", std::nullopt},
      {"%00x", std::string("\0x", 2), std::string("\0x", 2)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(percentDecode(c.text), c.lenient) << c.text;
    EXPECT_EQ(percentDecodeStrict(c.text), c.strict) << c.text;
  }
}

}  // namespace
}  // namespace velmora
