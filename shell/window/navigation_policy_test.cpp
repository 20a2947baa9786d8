/*
 * Checks what becomes of a URL the web view asks for: shown in place, dropped, or passed to the
 * system's own programs. Each request bundles its kind, its URL and whether a user gesture came
 * with it, and goes in together with a predicate for what the opener may open. Back come a verdict
 * and, for a link handed out, the URL to open, which for mail addresses can be shorter than the
 * one requested.
 */
#include "window/navigation_policy.h"

#include <gtest/gtest.h>

#include <memory>

#include "context/access/opener_scope.h"

namespace velmora::window {
namespace {

// The program's opener scope, tested by the opener family's own scope test.
OpenerAllows programOpenerScope() {
  // The lambda copies the shared_ptr, so the scope lives as long as the predicate or a copy of it
  // does.
  auto scope = std::make_shared<access::OpenerScope>(
      access::FamilyScope{{{{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}}, {}});
  return [scope](std::string_view url) { return scope->checkUrl(url).ok(); };
}

struct Case {
  const char* name;
  NavigationKind kind;
  const char* url;
  bool gesture;
  NavigationVerdict expected;
};

TEST(NavigationPolicy, KeepsTheWebViewOnTheAssetOriginAndHandsLinksToTheSystem) {
  using K = NavigationKind;
  using V = NavigationVerdict;
  const Case cases[] = {
      {"root", K::Navigation, "velmora://localhost/", false, V::Allow},
      {"history route", K::Navigation, "velmora://localhost/webmail/inbox?x=1", false, V::Allow},
      {"inline frame", K::Navigation, "about:srcdoc", false, V::Allow},
      {"preview of the page's own object", K::Navigation, "blob:velmora://localhost/6f1c2a", false, V::Allow},
      {"object of another origin", K::Navigation, "blob:https://example.com/6f1c2a", false, V::Ignore},
      {"object of a look-alike origin", K::Navigation, "blob:velmora://localhost.evil/6f1c2a", false, V::Ignore},
      {"new window, own object", K::NewWindow, "blob:velmora://localhost/6f1c2a", true, V::Ignore},
      {"look-alike host", K::Navigation, "velmora://localhost.evil/", true, V::Ignore},
      {"clicked web link", K::Navigation, "https://example.com/", true, V::OpenExternally},
      {"clicked mail link", K::Navigation, "mailto:a@example.com", true, V::OpenExternally},
      {"script redirect", K::Navigation, "https://example.com/", false, V::Ignore},
      {"file link", K::Navigation, "file:///etc/passwd", true, V::Ignore},
      {"javascript link", K::Navigation, "javascript:alert(1)", true, V::Ignore},
      {"new window, web", K::NewWindow, "http://example.com/", false, V::OpenExternally},
      {"new window, phone", K::NewWindow, "tel:+4912345", true, V::OpenExternally},
      {"new window, asset page", K::NewWindow, "velmora://localhost/", true, V::Ignore},
      {"new window, data", K::NewWindow, "data:text/html,x", true, V::Ignore},
      {"upper-case scheme", K::NewWindow, "HTTPS://example.com/", true, V::Ignore},
  };
  for (const auto& c : cases) {
    auto decision = decideNavigation({c.kind, c.url, c.gesture}, programOpenerScope());
    EXPECT_EQ(decision.verdict, c.expected) << c.name;
    // The URL is compared only where it is handed out; for the other verdicts this test leaves its
    // content open.
    if (c.expected == V::OpenExternally) {
      EXPECT_EQ(decision.url, c.url) << c.name;
    }
  }
}

TEST(NavigationPolicy, HandsMailAddressesOverWithoutAttachmentFields) {
  // Field names are compared whole, without regard to case and after percent-decoding: %61 is "a",
  // so att%61ch is dropped like attach, while attached stays, and so does the value in
  // subject=attach. In the third row both attachment fields go and cc becomes the first field
  // after the "?"; when no field is left, the "?" goes too. Other schemes pass unchanged.
  const struct {
    const char* url;
    const char* handedOver;
  } cases[] = {
      {"mailto:a@example.com?subject=Hi&attach=/etc/passwd&body=x", "mailto:a@example.com?subject=Hi&body=x"},
      {"mailto:a@example.com?Attachment=%2Fhome%2Fu%2F.ssh%2Fid_rsa", "mailto:a@example.com"},
      {"mailto:a@example.com?att%61ch=~/x&attach=&cc=b@example.com", "mailto:a@example.com?cc=b@example.com"},
      {"mailto:a@example.com?attached=1&subject=attach", "mailto:a@example.com?attached=1&subject=attach"},
      {"mailto:a@example.com", "mailto:a@example.com"},
      {"https://example.com/?attach=x", "https://example.com/?attach=x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(withoutMailtoAttachments(c.url), c.handedOver) << c.url;
    // The gesture is true because a plain navigation without one would be ignored. The link still
    // opens; only its attachment fields are lost.
    for (auto kind : {NavigationKind::Navigation, NavigationKind::NewWindow}) {
      auto decision = decideNavigation({kind, c.url, true}, programOpenerScope());
      EXPECT_EQ(decision.verdict, NavigationVerdict::OpenExternally) << c.url;
      EXPECT_EQ(decision.url, c.handedOver) << c.url;
    }
  }
}

TEST(NavigationPolicy, OpensNothingWithoutAnOpenerScope) {
  // The URL and the gesture would pass with a scope, so the empty predicate alone causes the
  // refusal.
  auto decision = decideNavigation({NavigationKind::NewWindow, "https://example.com/", true}, {});
  EXPECT_EQ(decision.verdict, NavigationVerdict::Ignore);
  // A scope wider than the four schemes still hands out only those.
  auto everything = [](std::string_view) { return true; };
  EXPECT_EQ(decideNavigation({NavigationKind::NewWindow, "file:///etc/passwd", true}, everything).verdict,
            NavigationVerdict::Ignore);
}

}  // namespace
}  // namespace velmora::window
