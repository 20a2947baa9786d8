// The program's own start-up: the packed web client, the compiled-in
// context, the program's five families and the GTK window shell.
#include <cstdio>
#include <cstdlib>

#include "context/embedded_assets.h"
#include "startup/run_shell.h"
#include "window/family_factories.h"
#include "window/gtk_window_system.h"

namespace velmora::startup {

std::vector<window::CommandFamily> programFamilies() {
  std::vector<window::CommandFamily> list;
  list.push_back(families::makeUpdaterFamily());
  list.push_back(families::makeProcessFamily());
  list.push_back(families::makeFsFamily());
  list.push_back(families::makeDialogFamily());
  list.push_back(families::makeOpenerFamily({.interceptLinks = true}));
  return list;
}

StartupSeams programSeams() {
  StartupSeams seams;
  seams.assetStore = [] { return embeddedAssetStore(); };
  seams.buildContext = [](EmbeddedAssetStore store) { return build_shell_context(std::move(store)); };
  seams.programFamilies = programFamilies;
  seams.windowSystem = [] { return std::make_unique<window::GtkWindowSystem>(); };
  return seams;
}

void run_shell() {
  int code = runShell(programSeams());
  std::fflush(stdout);
  std::fflush(stderr);
  // Leave without tearing down the engine's threads.
  std::_Exit(code);
}

void shell_main() { run_shell(); }

}  // namespace velmora::startup
