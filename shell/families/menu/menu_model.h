#pragma once
// The page-built application menu: menus, submenus and items held as
// resources by id, edited by the menu family's commands and drawn by a
// MenuBarView (a GtkMenuBar above the web view in the program).
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "window/command_family.h"

namespace velmora::families::menu {

struct MenuNode {
  // "Menu", "Submenu", "MenuItem", "Check", "Icon" or "Predefined", as the page names kinds.
  std::string kind;
  window::ResourceTable::Rid rid = 0;
  std::string id;           // the page's item id ("velmora-check-updates")
  std::string text;
  std::string predefined;   // for "Predefined": "Separator", "Copy", "Quit", ...
  std::string accelerator;  // shown beside the text; never bound (see the view)
  bool enabled = true;
  bool checked = false;
  std::vector<std::shared_ptr<MenuNode>> children;  // menus and submenus only
  std::optional<window::Channel> handler;           // activations go here

  bool isContainer() const { return kind == "Menu" || kind == "Submenu"; }
};

// Draws the application menu and carries out predefined items.
class MenuBarView {
 public:
  virtual ~MenuBarView() = default;
  // Shows `menu` as the menu bar of every window (main thread).
  virtual void show(const std::shared_ptr<const MenuNode>& menu) = 0;
};

// The menu family over `view`. Items' activations are sent on their handler
// channel as the item's id.
window::CommandFamily makeMenuFamily(std::shared_ptr<MenuBarView> view);

// The menu `create_default` builds: File, Edit, View, Window and Help.
std::shared_ptr<MenuNode> defaultMenu(const std::string& productName);

// Sent when an item is chosen: its id.
void activate(const MenuNode& item);

}  // namespace velmora::families::menu
