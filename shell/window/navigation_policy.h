#pragma once
// Where a web view may go: the main frame stays on the asset origin; links
// meant for elsewhere and new-window requests go to the system's handler when
// the opener's scope admits them, and never open a web view with the bridge.
#include <functional>
#include <string>
#include <string_view>

#include "context/access/command_vocabulary.h"

namespace velmora::window {

// The engine does not say which frame navigates; frames of the asset origin,
// inline frames and the page's own object URLs (attachment previews) stay,
// anything else counts as leaving the application.
enum class NavigationKind { Navigation, NewWindow };

struct NavigationRequest {
  NavigationKind kind = NavigationKind::Navigation;
  std::string url;
  bool userGesture = false;  // a click or key press started it
};

enum class NavigationVerdict {
  Allow,           // the web view goes there
  Ignore,          // nothing happens
  OpenExternally,  // nothing happens in the web view; the system's handler opens url
};

struct NavigationDecision {
  NavigationVerdict verdict = NavigationVerdict::Ignore;
  std::string url;
};

// The opener family's scope test: true when the address may be handed to the system.
using OpenerAllows = std::function<bool(std::string_view url)>;

// True for the page's own object URLs ("blob:velmora://localhost/…").
bool isOwnBlobUrl(std::string_view url);

// A mailto: address without its "attach" and "attachment" fields, which some mail
// programs honour by attaching a local file; any other address unchanged.
std::string withoutMailtoAttachments(std::string_view url);

// Only http, https, mailto and tel ever leave, and only what the opener's scope admits.
// A mailto: address leaves without attachment fields.
NavigationDecision decideNavigation(const NavigationRequest& request, const OpenerAllows& openerAllows);

}  // namespace velmora::window
