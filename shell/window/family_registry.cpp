/*
 * Holds the command families in a plain vector and looks them up by linear search, so the order of
 * insertion is also the order in which names and page scripts come out.
 */
#include "window/family_registry.h"

#include <algorithm>

namespace velmora::window {

void FamilyRegistry::add(CommandFamily family) {
  std::erase_if(families_, [&](const CommandFamily& f) { return f.name == family.name; });
  // Erasing and appending both move elements, so a pointer from find() must not be kept across an
  // add().
  families_.push_back(std::move(family));
}

const CommandFamily* FamilyRegistry::find(std::string_view name) const {
  auto it = std::find_if(families_.begin(), families_.end(), [&](const CommandFamily& f) { return f.name == name; });
  return it == families_.end() ? nullptr : &*it;
}

CommandFamily* FamilyRegistry::find(std::string_view name) {
  // as_const selects the const overload; without it this function would call itself forever.
  return const_cast<CommandFamily*>(std::as_const(*this).find(name));
}

std::vector<std::string> FamilyRegistry::names() const {
  std::vector<std::string> out;
  out.reserve(families_.size());
  for (const auto& f : families_) out.push_back(f.name);
  return out;
}

std::vector<std::string> FamilyRegistry::pageScripts() const {
  std::vector<std::string> out;
  for (const auto& f : families_)
    if (!f.pageScript.empty()) out.push_back(f.pageScript);
  return out;
}

}  // namespace velmora::window
