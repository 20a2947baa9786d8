#include "window/navigation_policy.h"

#include <array>

namespace velmora::window {

namespace {
constexpr std::string_view kOrigin = "velmora://localhost";
constexpr std::array<std::string_view, 4> kExternalSchemes = {"http:", "https:", "mailto:", "tel:"};

bool hasExternalScheme(std::string_view url) {
  for (auto scheme : kExternalSchemes)
    if (url.starts_with(scheme)) return true;
  return false;
}

bool opensExternally(std::string_view url, const std::vector<std::string>& patterns) {
  if (!hasExternalScheme(url)) return false;
  for (const auto& p : patterns)
    if (matchesUrlPattern(p, url)) return true;
  return false;
}
}  // namespace

bool isAssetOriginUrl(std::string_view url) {
  if (!url.starts_with(kOrigin)) return false;
  if (url.size() == kOrigin.size()) return true;
  char next = url[kOrigin.size()];
  return next == '/' || next == '?' || next == '#';
}

bool matchesUrlPattern(std::string_view pattern, std::string_view url) {
  // Greedy glob with backtracking to the last star.
  std::size_t p = 0, u = 0, star = std::string_view::npos, mark = 0;
  while (u < url.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = u;
    } else if (p < pattern.size() && pattern[p] == url[u]) {
      ++p;
      ++u;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      u = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

NavigationDecision decideNavigation(const NavigationRequest& request, const std::vector<std::string>& openerPatterns) {
  switch (request.kind) {
    case NavigationKind::Navigation:
      // Inline frames (sandboxed message bodies) keep their own sandbox and
      // never get the bridge.
      if (isAssetOriginUrl(request.url) || request.url == "about:blank" || request.url == "about:srcdoc")
        return {NavigationVerdict::Allow, {}};
      if (request.userGesture && opensExternally(request.url, openerPatterns))
        return {NavigationVerdict::OpenExternally, request.url};
      return {NavigationVerdict::Ignore, {}};
    case NavigationKind::NewWindow:
      if (opensExternally(request.url, openerPatterns)) return {NavigationVerdict::OpenExternally, request.url};
      return {NavigationVerdict::Ignore, {}};
  }
  return {NavigationVerdict::Ignore, {}};
}

}  // namespace velmora::window
