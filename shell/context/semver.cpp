/*
 * Parses version texts into their parts, writes them back and ranks them. parseSemVer cuts the
 * text from the right, first the build part, then the pre-release, and what is left must be three
 * numbers. compareSemVer relies on the checks made there: its way of comparing numeric identifiers
 * holds because leading zeros were refused at parsing.
 */
#include "context/semver.h"

#include <charconv>
#include <vector>

namespace velmora {
namespace {

// An empty text is not a number, so callers need no check of their own.
bool isNumeric(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool isIdentifierChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

std::optional<unsigned long long> parseNumber(std::string_view s) {
  // "0" passes while "01" is refused.
  if (!isNumeric(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  unsigned long long value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // from_chars reports a number too large for 64 bits as an error, so such a version is refused
  // and does not wrap.
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return value;
}

// Empty parts are kept: "1..0" gives "1", "" and "0", and an empty text gives one empty part. The
// callers depend on this to notice stray dots. The parts are views into s, which must outlive
// them.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t pos = s.find(sep, start);
    parts.push_back(s.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
    if (pos == std::string_view::npos) return parts;
    start = pos + 1;
  }
}

bool validIdentifiers(std::string_view s, bool numericNoLeadingZero) {
  for (auto id : split(s, '.')) {
    if (id.empty()) return false;
    for (char c : id)
      if (!isIdentifierChar(c)) return false;
    // Applies to pre-releases; a build part such as "001" is allowed.
    if (numericNoLeadingZero && isNumeric(id) && id.size() > 1 && id[0] == '0') return false;
  }
  return true;
}

}  // namespace

std::string SemVer::toString() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!preRelease.empty()) out += "-" + preRelease;
  if (!build.empty()) out += "+" + build;
  return out;
}

std::optional<SemVer> parseSemVer(std::string_view text) {
  SemVer v;
  // The build part goes first because it may contain a dash: in "1.0.0+a-b" the dash does not
  // start a pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    v.build = std::string(text.substr(plus + 1));
    if (!validIdentifiers(v.build, false)) return std::nullopt;
    text = text.substr(0, plus);
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    v.preRelease = std::string(text.substr(dash + 1));
    if (!validIdentifiers(v.preRelease, true)) return std::nullopt;
    text = text.substr(0, dash);
  }
  auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  auto major = parseNumber(core[0]), minor = parseNumber(core[1]), patch = parseNumber(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::strong_ordering compareSemVer(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A version without a pre-release ranks above one with it.
  if (a.preRelease.empty() || b.preRelease.empty())
    return a.preRelease.empty() <=> b.preRelease.empty();
  auto pa = split(a.preRelease, '.'), pb = split(b.preRelease, '.');
  for (size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
    bool na = isNumeric(pa[i]), nb = isNumeric(pb[i]);
    if (na && nb) {
      // With no leading zeros, more digits mean a larger number, and equal lengths compare as
      // text. So 2 ranks below 11, and digit strings too long for an integer still compare
      // correctly.
      if (auto c = pa[i].size() <=> pb[i].size(); c != 0) return c;  // no leading zeros
      if (auto c = pa[i].compare(pb[i]) <=> 0; c != 0) return c;
    } else if (na != nb) {
      // A numeric identifier ranks below one with letters.
      return na ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = pa[i].compare(pb[i]) <=> 0; c != 0) {
      return c;
    }
  }
  // All shared identifiers are equal, so the longer list wins: alpha ranks below alpha.1.
  return pa.size() <=> pb.size();
}

}  // namespace velmora
