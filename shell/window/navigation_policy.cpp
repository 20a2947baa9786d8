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

bool opensExternally(std::string_view url, const OpenerAllows& openerAllows) {
  return hasExternalScheme(url) && openerAllows && openerAllows(url);
}
}  // namespace

bool isAssetOriginUrl(std::string_view url) {
  if (!url.starts_with(kOrigin)) return false;
  if (url.size() == kOrigin.size()) return true;
  char next = url[kOrigin.size()];
  return next == '/' || next == '?' || next == '#';
}

NavigationDecision decideNavigation(const NavigationRequest& request, const OpenerAllows& openerAllows) {
  switch (request.kind) {
    case NavigationKind::Navigation:
      // Inline frames (sandboxed message bodies) keep their own sandbox and
      // never get the bridge.
      if (isAssetOriginUrl(request.url) || request.url == "about:blank" || request.url == "about:srcdoc")
        return {NavigationVerdict::Allow, {}};
      if (request.userGesture && opensExternally(request.url, openerAllows))
        return {NavigationVerdict::OpenExternally, request.url};
      return {NavigationVerdict::Ignore, {}};
    case NavigationKind::NewWindow:
      if (opensExternally(request.url, openerAllows)) return {NavigationVerdict::OpenExternally, request.url};
      return {NavigationVerdict::Ignore, {}};
  }
  return {NavigationVerdict::Ignore, {}};
}

}  // namespace velmora::window
