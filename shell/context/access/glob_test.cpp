/*
 * Pins down both glob flavours with tables of pattern, input and expected verdict. The plain
 * matcher gets whole strings; the path matcher gets patterns built by both factories, so literal
 * and glob components are told apart. Rows are checked with EXPECT, so one wrong row doesn't hide
 * the rest.
 */
#include "context/access/glob.h"

#include <gtest/gtest.h>

namespace velmora::access {
namespace {

TEST(PlainGlob, StarMatchesAnyRunIncludingSeparators) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // A star may match nothing, so "main-*" accepts "main-", while "?" needs exactly one character,
  // so "a?c" rejects "ac".
  for (const auto& c : std::vector<Case>{{"main", "main", true},
                                         {"main", "main2", false},
                                         {"main", "Main", false},
                                         {"main-*", "main-", true},
                                         {"https://*", "https://a.example/b/c?d", true},
                                         {"https://*", "HTTPS://a.example", false},
                                         {"*", "", true},
                                         {"a?c", "abc", true},
                                         {"a?c", "ac", false},
                                         {"*a*b*c", "xxaxxbxxbxc", true},
                                         {"*a*b*c", "xxaxxbxxbx", false}}) {
    EXPECT_EQ(matchesPlainGlob(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
  }
}

TEST(PlainGlob, StaysFastOnHostileInput) {
  // The text holds no 'b', so the match must fail, and a matcher that tries every split between
  // the eight stars would practically not finish. No time is measured; such a matcher shows up as
  // a run that hangs.
  std::string text(20000, 'a');
  EXPECT_FALSE(matchesPlainGlob("*a*a*a*a*a*a*a*b", text));
}

TEST(PathPatterns, ComponentsAndDepth) {
  struct Case {
    PathPattern pattern;
    const char* path;
    bool matches;
  };
  const std::vector<Case> cases = {
      {PathPattern::fromGlob("/home/u/**"), "/home/u", true},
      {PathPattern::fromGlob("/home/u/**"), "/home/u/a/b/c", true},
      {PathPattern::fromGlob("/home/u/**"), "/home/user", false},
      {PathPattern::fromGlob("/home/u/*"), "/home/u/a", true},
      {PathPattern::fromGlob("/home/u/*"), "/home/u/a/b", false},
      {PathPattern::fromGlob("/home/u/*"), "/home/u", false},
      {PathPattern::fromGlob("/home/u"), "/home/u", true},
      {PathPattern::fromGlob("/home/u"), "/home/u/a", false},
      {PathPattern::fromGlob("/a/**/z"), "/a/z", true},
      {PathPattern::fromGlob("/a/**/z"), "/a/b/c/z", true},
      {PathPattern::fromGlob("/a/**/z"), "/a/b/c/y", false},
      {PathPattern::fromGlob("/a/*.eml"), "/a/x.eml", true},
      {PathPattern::fromGlob("/a/*.eml"), "/a/x.txt", false},
      {PathPattern::fromFolder("/srv/[x]*", "/**"), "/srv/[x]*/f", true},
      {PathPattern::fromFolder("/srv/[x]*", "/**"), "/srv/[x]y/f", false},
      {PathPattern::fromGlob("/a/**"), "a/b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.pattern.matches(c.path), c.matches) << c.path;
}

}  // namespace
}  // namespace velmora::access
