/*
 * Runs OpenerScope on the scope taken from the program's own access list, so a change to the
 * opener family's grants shows up here as well as a change to the matching.
 */
#include "context/access/opener_scope.h"

#include <gtest/gtest.h>

namespace velmora::access {
namespace {

TEST(OpenerScope, OpensOnlyMailPhoneAndWebAddresses) {
  const OpenerScope scope(*buildProgramAccessList().familyScope("opener"));
  struct Case {
    const char* url;
    bool allowed;
  };
  for (const auto& c : std::vector<Case>{{"mailto:a@b.example", true},
                                         {"mailto:", true},
                                         {"tel:+491234", true},
                                         {"http://example.com/a?b#c", true},
                                         {"https://example.com", true},
                                         {"file:///etc/passwd", false},
                                         {"javascript:alert(1)", false},
                                         {"HTTPS://x", false},
                                         {"Mailto:a@b", false},
                                         {" https://x", false},
                                         {"ftp://x", false},
                                         {"", false}}) {
    Result<void> verdict = scope.checkUrl(c.url);
    EXPECT_EQ(verdict.ok(), c.allowed) << c.url;
    if (!verdict) {
      // The refusal repeats the address unaltered, so for the empty address the message ends in a
      // space.
      EXPECT_EQ(verdict.refusal(), std::string("Not allowed to open url ") + c.url);
    }
  }
}

TEST(OpenerScope, NamingAProgramIsRefusedWithItsName) {
  const OpenerScope scope(*buildProgramAccessList().familyScope("opener"));
  EXPECT_EQ(scope.checkUrl("https://x.example", "firefox").refusal(), "Not allowed to open url https://x.example with firefox");
}

TEST(OpenerScope, EveryPathIsRefused) {
  const OpenerScope scope(*buildProgramAccessList().familyScope("opener"));
  // The opener manifest's scope entries carry a "url" key and no "path" key, so a path finds no
  // entry, absolute or not.
  for (const char* path : {"/home/u/Documents/a.pdf", "/", "relative"}) {
    EXPECT_EQ(scope.checkPath(path).refusal(), std::string("Not allowed to open path ") + path);
  }
}

}  // namespace
}  // namespace velmora::access
