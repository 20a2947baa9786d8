/*
 * Supplies the real parts for the start-up sequence: embedded assets, compiled context, command
 * families and GTK windows. Each seam is a function, so its part is built only when the start-up
 * asks for it.
 */
#include "startup/program_seams.h"

#include "context/embedded_assets.h"
#include "context/shell_config.h"
#include "families/dialog/native_dialogs.h"
#include "families/family_factories.h"

namespace velmora::startup {

// runShell registers the families in list order, so moving a line here changes the registration
// order.
std::vector<window::CommandFamily> programFamilies() {
  std::vector<window::CommandFamily> list;
  list.push_back(families::makeUpdaterFamily());
  list.push_back(families::makeProcessFamily());
  list.push_back(families::makeFsFamily());
  list.push_back(families::makeDialogFamily());
  list.push_back(families::makeOpenerFamily({.interceptLinks = true}));
  families::TransferOptions transfer;
  transfer.apiOrigin = compiledBuildHosts().apiOrigin;
  transfer.dialogs = families::dialog::gtkNativeDialogs();
  list.push_back(families::makeTransferFamily(std::move(transfer)));
  return list;
}

StartupSeams programSeams(window::GtkWindowSystemOptions options) {
  StartupSeams seams;
  seams.assetStore = [] { return embeddedAssetStore(); };
  seams.buildContext = [](EmbeddedAssetStore store) { return build_shell_context(std::move(store)); };
  seams.programFamilies = programFamilies;
  // Captures options by value, since the seam is called after this function has returned.
  seams.windowSystem = [options] { return std::make_unique<window::GtkWindowSystem>(options); };
  return seams;
}

}  // namespace velmora::startup
