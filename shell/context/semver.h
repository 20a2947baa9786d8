#pragma once
// Semantic versions as the package information and the updater compare them.
#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

struct SemVer {
  unsigned long long major = 0;
  unsigned long long minor = 0;
  unsigned long long patch = 0;
  std::string preRelease;  // dot-separated identifiers, empty when absent
  std::string build;       // ignored for precedence

  std::string toString() const;
};

// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]"; nullopt on anything else.
std::optional<SemVer> parseSemVer(std::string_view text);

// Precedence as semantic versioning defines it (build metadata ignored).
std::strong_ordering compareSemVer(const SemVer& a, const SemVer& b);

}  // namespace velmora
