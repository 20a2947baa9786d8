/*
 * Checks bytes for valid UTF-8 and repairs them where asked. Both functions walk the input with
 * sequenceLength, whose sign tells valid from invalid and whose size tells how far to move on.
 * isValidUtf8 stops at the first fault, while toValidUtf8 puts one replacement character in its
 * place and continues.
 */
#include "context/utf8.h"

#include <cstdint>
#include <cstring>

namespace velmora {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid sequence starting at text[i], or the length of its
// maximal invalid subpart as a negative number.
int sequenceLength(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) return 1;
  int length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (c >= 0xC2 && c <= 0xDF) length = 2;
  else if (c == 0xE0) length = 3, low = 0xA0;
  else if (c >= 0xE1 && c <= 0xEC) length = 3;
  else if (c == 0xED) length = 3, high = 0x9F;  // no surrogates
  else if (c >= 0xEE && c <= 0xEF) length = 3;
  else if (c == 0xF0) length = 4, low = 0x90;
  else if (c >= 0xF1 && c <= 0xF3) length = 4;
  else if (c == 0xF4) length = 4, high = 0x8F;
  else return -1;
  for (int k = 1; k < length; ++k) {
    // A sequence cut off by the end counts as one fault: E2 82 at the end returns -2 and gives one
    // replacement.
    if (i + k >= text.size()) return -k;
    const auto next = static_cast<unsigned char>(text[i + k]);
    const bool ok = k == 1 ? (next >= low && next <= high) : isContinuation(next);
    // The offending byte is not consumed, as it may start a valid character: in E2 41 the "A"
    // survives.
    if (!ok) return -k;
  }
  return length;
}

}  // namespace

std::string toValidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const int length = sequenceLength(bytes, i);
    if (length > 0) {
      out.append(bytes.substr(i, static_cast<std::size_t>(length)));
      i += static_cast<std::size_t>(length);
    } else {
      out.append(kReplacement);
      i += static_cast<std::size_t>(-length);
    }
  }
  return out;
}

bool isValidUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    // Runs of ASCII, eight bytes at a time.
    while (i + 8 <= bytes.size()) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      // A set top bit marks a non-ASCII byte. The mask is the same for all eight bytes, so byte
      // order does not matter.
      if ((word & 0x8080808080808080ULL) != 0) break;
      i += 8;
    }
    // The fast loop may end exactly at the end, where sequenceLength would read past the text.
    if (i >= bytes.size()) break;
    const int length = sequenceLength(bytes, i);
    if (length <= 0) return false;
    i += static_cast<std::size_t>(length);
  }
  return true;
}

}  // namespace velmora
