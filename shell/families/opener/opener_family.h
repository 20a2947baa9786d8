#pragma once
// The opener family: hands web, mail and phone addresses to the system's
// default handler and shows files in the file manager. It never runs a
// command line and never launches a file.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "context/access/command_access_list.h"
#include "families/family_factories.h"

namespace velmora::families {

// What the family asks of the desktop; the real one uses GIO and D-Bus.
struct OpenerDesktop {
  using Done = std::function<void(std::optional<std::string> error)>;
  // Opens an address with the handler the user chose for its scheme.
  std::function<void(const std::string& uri, Done done)> launchDefault;
  // Asks the file manager to show these file URIs selected.
  std::function<void(const std::vector<std::string>& fileUris, Done done)> showItems;
};

OpenerDesktop systemOpenerDesktop();

// With a scope the family is ready at once; without, setup reads the opener
// scope of the access list.
window::CommandFamily makeOpenerFamilyWith(OpenerOptions options, OpenerDesktop desktop,
                                           std::optional<access::FamilyScope> scope = std::nullopt);

}  // namespace velmora::families
