/*
 * Holds two matchers with different ideas of a slash. The plain glob sees its text as one string,
 * so a star can run across slashes; it serves labels and page addresses. The path pattern splits
 * both sides into components and compares them one by one, using the plain glob inside a single
 * component, so there a star stays between two slashes and only "**" spans several.
 */
#include "context/access/glob.h"

namespace velmora::access {

bool matchesPlainGlob(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one backtrack point: linear in practice and never
  // recursive, so hostile addresses cannot blow the stack.
  std::size_t p = 0, t = 0;
  std::size_t starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // The star takes nothing at first; its place is kept so that a later mismatch can return to
      // it.
      starP = p++;
      starT = t;
    } else if (starP != std::string_view::npos) {
      // Lets the star take one more character and tries again. With "a*bc" on "abbc", the first
      // try fails at the second "b"; the star then takes the first "b", and "bc" fits the rest.
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The parts are views into the caller's string and must not outlive it. Empty parts and "." are
// dropped, so "/" gives an empty list; ".." is kept.
std::vector<std::string_view> splitPathComponents(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t next = path.find('/', i);
    if (next == std::string_view::npos) next = path.size();
    std::string_view part = path.substr(i, next - i);
    if (!part.empty() && part != ".") parts.push_back(part);
    i = next + 1;
  }
  return parts;
}

PathPattern PathPattern::fromFolder(std::string_view folder, std::string_view globSuffix) {
  PathPattern pattern;
  for (std::string_view part : splitPathComponents(folder)) {
    pattern.components_.push_back({Kind::Literal, std::string(part)});
  }
  PathPattern rest = fromGlob(globSuffix);
  for (auto& c : rest.components_) pattern.components_.push_back(std::move(c));
  return pattern;
}

// "**" has its special meaning only as a whole component; "a**" is an ordinary glob for one name.
PathPattern PathPattern::fromGlob(std::string_view text) {
  PathPattern pattern;
  for (std::string_view part : splitPathComponents(text)) {
    if (part == "**") {
      pattern.components_.push_back({Kind::AnyDepth, {}});
    } else if (part.find_first_of("*?") != std::string_view::npos) {
      pattern.components_.push_back({Kind::Glob, std::string(part)});
    } else {
      pattern.components_.push_back({Kind::Literal, std::string(part)});
    }
  }
  return pattern;
}

bool PathPattern::matches(std::string_view path) const {
  if (path.empty() || path.front() != '/') return false;
  return matchFrom(0, splitPathComponents(path), 0);
}

bool PathPattern::matchFrom(std::size_t pi, const std::vector<std::string_view>& parts,
                            std::size_t ti) const {
  while (pi < components_.size()) {
    const Component& c = components_[pi];
    if (c.kind == Kind::AnyDepth) {
      // Collapse consecutive "**" and try every split of the remaining parts.
      while (pi < components_.size() && components_[pi].kind == Kind::AnyDepth) ++pi;
      if (pi == components_.size()) return true;
      for (std::size_t k = ti; k <= parts.size(); ++k) {
        if (matchFrom(pi, parts, k)) return true;
      }
      return false;
    }
    if (ti >= parts.size()) return false;
    bool same = c.kind == Kind::Literal ? parts[ti] == c.text : matchesPlainGlob(c.text, parts[ti]);
    if (!same) return false;
    ++pi;
    ++ti;
  }
  // Parts left over mean that the path goes deeper than the pattern, which is no match.
  return ti == parts.size();
}

}  // namespace velmora::access
