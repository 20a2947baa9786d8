#include "window/navigation_policy.h"

#include <array>
#include <cctype>

#include "context/percent_decode.h"

namespace velmora::window {

namespace {
constexpr std::array<std::string_view, 4> kExternalSchemes = {"http:", "https:", "mailto:", "tel:"};

bool hasExternalScheme(std::string_view url) {
  for (auto scheme : kExternalSchemes)
    if (url.starts_with(scheme)) return true;
  return false;
}

bool opensExternally(std::string_view url, const OpenerAllows& openerAllows) {
  return hasExternalScheme(url) && openerAllows && openerAllows(url);
}

// A field name as a mail program reads it: percent escapes decoded, in lower case.
std::string fieldName(std::string_view field) {
  std::string name = percentDecode(field.substr(0, field.find('=')));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}
}  // namespace

bool isOwnBlobUrl(std::string_view url) {
  constexpr std::string_view kBlob = "blob:";
  return url.starts_with(kBlob) && isAssetOriginUrl(url.substr(kBlob.size()));
}

std::string withoutMailtoAttachments(std::string_view url) {
  if (!startsWithIgnoringCase(url, "mailto:")) return std::string(url);
  const std::size_t query = url.find('?');
  if (query == std::string_view::npos) return std::string(url);
  std::string kept(url.substr(0, query));
  char separator = '?';
  std::string_view rest = url.substr(query + 1);
  while (true) {
    const std::size_t amp = rest.find('&');
    const std::string_view field = rest.substr(0, amp);
    const std::string name = fieldName(field);
    if (!field.empty() && name != "attach" && name != "attachment") {
      kept += separator;
      kept += field;
      separator = '&';
    }
    if (amp == std::string_view::npos) break;
    rest = rest.substr(amp + 1);
  }
  return kept;
}

NavigationDecision decideNavigation(const NavigationRequest& request, const OpenerAllows& openerAllows) {
  switch (request.kind) {
    case NavigationKind::Navigation:
      // Inline frames (sandboxed message bodies) keep their own sandbox and
      // never get the bridge.
      if (isAssetOriginUrl(request.url) || isOwnBlobUrl(request.url) || request.url == "about:blank" ||
          request.url == "about:srcdoc")
        return {NavigationVerdict::Allow, {}};
      if (request.userGesture && opensExternally(request.url, openerAllows))
        return {NavigationVerdict::OpenExternally, withoutMailtoAttachments(request.url)};
      return {NavigationVerdict::Ignore, {}};
    case NavigationKind::NewWindow:
      if (opensExternally(request.url, openerAllows))
        return {NavigationVerdict::OpenExternally, withoutMailtoAttachments(request.url)};
      return {NavigationVerdict::Ignore, {}};
  }
  return {NavigationVerdict::Ignore, {}};
}

}  // namespace velmora::window
