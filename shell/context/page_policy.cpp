/*
 * Rebuilds a policy text directive by directive and adds nonces and hashes to the script and style
 * directives. Each directive is copied with its sources in their order, then extended if it is the
 * first of its name and has something to add. Directives still missing after that pass are
 * appended at the end. Spacing and empty parts are normalised even when nothing is added.
 */
#include "context/page_policy.h"

#include <algorithm>

namespace velmora {
namespace {

// Calls visit(name, sources) for each directive: parts split at ";" and
// trimmed, words split at single spaces, empty parts and words skipped.
template <typename Visit>
void forEachDirective(std::string_view policy, Visit&& visit) {
  // Reused for each directive, so visit must not keep a reference to it. The views in it point
  // into the policy text.
  std::vector<std::string_view> sources;
  std::size_t start = 0;
  // The last part sets start to size + 1, which ends the loop. An empty policy gives one empty
  // part, which is skipped, so visit is not called.
  while (start <= policy.size()) {
    std::size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    std::string_view part = policy.substr(start, end - start);
    start = end + 1;
    const auto first = part.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) continue;
    part = part.substr(first, part.find_last_not_of(" \t\r\n") - first + 1);
    std::string_view name;
    sources.clear();
    std::size_t wordStart = 0;
    while (wordStart <= part.size()) {
      std::size_t wordEnd = part.find(' ', wordStart);
      if (wordEnd == std::string_view::npos) wordEnd = part.size();
      const std::string_view word = part.substr(wordStart, wordEnd - wordStart);
      wordStart = wordEnd + 1;
      if (word.empty()) continue;
      // The first word is the directive's name, and the rest are its sources.
      if (name.empty()) name = word;
      else sources.push_back(word);
    }
    visit(name, sources);
  }
}

bool hasSources(const std::vector<std::uint64_t>& nonces, const std::vector<ScriptHash>& hashes,
                ScriptHash::Kind kind) {
  // Nonces arrive already separated by kind, but the hashes are one mixed list and must be
  // filtered.
  return !nonces.empty() ||
         std::any_of(hashes.begin(), hashes.end(), [&](const ScriptHash& h) { return h.kind == kind; });
}

// 'self' unless present, then one 'nonce-N' per nonce, then the hashes.
void appendSources(std::string& out, bool hasSelf, const std::vector<std::uint64_t>& nonces,
                   const std::vector<ScriptHash>& hashes, ScriptHash::Kind kind) {
  if (!hasSelf) out += " 'self'";
  for (std::uint64_t nonce : nonces) {
    out += " 'nonce-";
    out += std::to_string(nonce);
    out += '\'';
  }
  for (const auto& hash : hashes) {
    if (hash.kind != kind) continue;
    out += ' ';
    out += hash.source;
  }
}

}  // namespace

std::string policyWithSources(std::string_view policy, const std::vector<ScriptHash>& hashes,
                              const std::vector<std::uint64_t>& scriptNonces,
                              const std::vector<std::uint64_t>& styleNonces) {
  // Tracks one directive to extend: wanted is fixed before the pass, and done ensures the sources
  // are added once.
  struct Addition {
    std::string_view name;
    const std::vector<std::uint64_t>& nonces;
    ScriptHash::Kind kind;
    bool wanted;
    bool done = false;
  };
  Addition additions[] = {
      {"script-src", scriptNonces, ScriptHash::Kind::Script,
       hasSources(scriptNonces, hashes, ScriptHash::Kind::Script)},
      {"style-src", styleNonces, ScriptHash::Kind::Style, hasSources(styleNonces, hashes, ScriptHash::Kind::Style)},
  };
  std::string out;
  // A space, a quoted "sha256-" source with 44 Base64 characters: 1 + 53 = 54 per hash. This only
  // saves reallocations; the string can still grow.
  out.reserve(policy.size() + hashes.size() * 54 + 64);
  forEachDirective(policy, [&](std::string_view name, const std::vector<std::string_view>& sources) {
    if (!out.empty()) out += "; ";
    out += name;
    bool hasSelf = false;
    for (std::string_view source : sources) {
      out += ' ';
      out += source;
      hasSelf = hasSelf || source == "'self'";
    }
    for (auto& addition : additions) {
      // Only the first directive of a name is extended, as browsers ignore later duplicates. With
      // script nonce 7, "script-src https:" becomes "script-src https: 'self' 'nonce-7'".
      if (addition.wanted && !addition.done && name == addition.name) {
        appendSources(out, hasSelf, addition.nonces, hashes, addition.kind);
        addition.done = true;
      }
    }
  });
  // A directive the policy lacks is created.
  for (auto& addition : additions) {
    // Nothing to add means no new directive: an empty one would block every source of its kind.
    if (!addition.wanted || addition.done) continue;
    if (!out.empty()) out += "; ";
    out += addition.name;
    appendSources(out, false, addition.nonces, hashes, addition.kind);
  }
  return out;
}

}  // namespace velmora
