#pragma once
// The application's ordered list of command families, unique by name.
#include <string>
#include <string_view>
#include <vector>

#include "window/command_family.h"

namespace velmora::window {

class FamilyRegistry {
 public:
  // Removes any family of the same name, then appends this one at the end.
  void add(CommandFamily family);
  const CommandFamily* find(std::string_view name) const;
  CommandFamily* find(std::string_view name);
  std::vector<std::string> names() const;
  const std::vector<CommandFamily>& families() const { return families_; }

  // The page scripts of every family, in registry order.
  std::vector<std::string> pageScripts() const;

 private:
  std::vector<CommandFamily> families_;
};

}  // namespace velmora::window
