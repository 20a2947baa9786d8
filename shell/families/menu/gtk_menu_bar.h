#pragma once
// The application menu as a GtkMenuBar above each window's web view.
#include <memory>

#include "families/menu/menu_model.h"
#include "window/command_family.h"

namespace velmora::families::menu {

// Draws on the windows `shell` names; predefined items act on them and their web views.
std::shared_ptr<MenuBarView> makeGtkMenuBarView(window::ShellHandle& shell);

}  // namespace velmora::families::menu

namespace velmora::families {
// The built-in menu family of the GTK window shell.
window::CommandFamily makeGtkMenuFamily(window::ShellHandle& shell);
}  // namespace velmora::families
