#include "context/percent_decode.h"

namespace velmora {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes every escape; a malformed one is kept as written, or ends the
// decoding with nothing when keepMalformed is false.
std::optional<std::string> decode(std::string_view text, bool keepMalformed) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    const int hi = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
    const int lo = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
    if (hi < 0 || lo < 0) {
      if (!keepMalformed) return std::nullopt;
      out += text[i];
      continue;
    }
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

}  // namespace

std::string percentDecode(std::string_view text) { return *decode(text, true); }

std::optional<std::string> percentDecodeStrict(std::string_view text) { return decode(text, false); }

}  // namespace velmora
