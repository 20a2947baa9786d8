// The updater family as the start-up registers it: its setup reads the
// "updater" settings, so an entry that does not fit stops start-up; its
// commands (check, download, install) use what the setup read.
#include <memory>

#include "families/family_factories.h"
#include "families/updater/updater_commands.h"
#include "startup/updater_settings.h"

namespace velmora::families {

window::CommandFamily makeUpdaterFamily() {
  window::CommandFamily family;
  family.name = "updater";
  auto settings = std::make_shared<UpdaterSettings>();
  family.setup = [settings](window::ShellHandle&, const window::Json& entry) {
    try {
      *settings = parseUpdaterSettings(entry);
    } catch (const std::runtime_error& e) {
      throw window::FamilySetupError(e.what());
    }
  };
  updater::addUpdaterCommands(family, settings);
  return family;
}

}  // namespace velmora::families
