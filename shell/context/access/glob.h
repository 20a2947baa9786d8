#pragma once
// The two glob flavours the access list uses: a plain one over labels and
// addresses ("*" matches any run, separators included), and path patterns
// made of components where "*" stays inside one component and "**" spans any
// number of them.
#include <string>
#include <string_view>
#include <vector>

namespace velmora::access {

// "*" matches any run of characters, "?" any one character; everything else
// literally and case-sensitively.
bool matchesPlainGlob(std::string_view pattern, std::string_view text);

// A path pattern as a list of components. A literal component (a folder the
// pattern was built from) compares as text even when it holds "*" or "?".
class PathPattern {
 public:
  // The folder is taken literally; the suffix ("", "/*", "/**", "/a/*.eml")
  // is a glob.
  static PathPattern fromFolder(std::string_view folder, std::string_view globSuffix);
  // Every component is a glob.
  static PathPattern fromGlob(std::string_view pattern);

  // path must be absolute and normalised ("/a/b", no ".", "..", "//").
  bool matches(std::string_view path) const;

 private:
  enum class Kind { Literal, Glob, AnyDepth };
  struct Component {
    Kind kind;
    std::string text;
  };
  std::vector<Component> components_;

  bool matchFrom(std::size_t patternIndex, const std::vector<std::string_view>& parts,
                 std::size_t partIndex) const;
};

// "/a//b/./c/" -> {"a","b","c"}; ".." is kept as a component.
std::vector<std::string_view> splitPathComponents(std::string_view path);

}  // namespace velmora::access
