/*
 * Holds the application menu as a tree of shared nodes and answers the page's commands on it. A
 * handler that works on the tree takes the lock in State, finds its nodes through the calling
 * page's ids, makes its change, and lets the view redraw once an application menu is set. Nodes go
 * back to the page as [rid, kind] pairs made by entryOf. The family's setup has to run before
 * these commands, because it supplies the shell that owns the resource table.
 */
#include "families/menu/menu_model.h"

#include <algorithm>

#include "context/shell_context.h"

namespace velmora::families::menu {
namespace {

using window::CommandError;
using window::Invocation;
using window::Json;
using window::ResourceTable;

std::shared_ptr<MenuNode> node(std::string kind, std::string text = {}) {
  auto n = std::make_shared<MenuNode>();
  n->kind = std::move(kind);
  n->text = std::move(text);
  return n;
}

std::shared_ptr<MenuNode> predefined(const std::string& which, std::string text = {}, std::string accelerator = {}) {
  auto n = node("Predefined", std::move(text));
  n->predefined = which;
  n->accelerator = std::move(accelerator);
  return n;
}

std::shared_ptr<MenuNode> submenu(std::string text, std::vector<std::shared_ptr<MenuNode>> children) {
  auto n = node("Submenu", std::move(text));
  n->children = std::move(children);
  return n;
}

// Every entry the page sees gets an id; children made here get theirs on first sight.
// An entry whose id the page closed gets a new one when it is named again.
// Ids belong to the page that asked, so after a reload the same entry gets a new one.
Json entryOf(ResourceTable& resources, const window::PageRef& page, const std::shared_ptr<MenuNode>& n) {
  // The stored rid counts only if the table still gives this very node for this page. A Help
  // submenu from defaultMenu starts at 0 and gets its first id when `items` lists it; later calls
  // repeat that id while it stays open.
  if (n->rid == 0 || resources.get<MenuNode>(page, n->rid) != n) n->rid = resources.add(page, n);
  return Json::array({n->rid, n->kind});
}

// The page names entries as [rid, kind] pairs (an object {rid, kind} is taken too).
ResourceTable::Rid ridOf(const Json& entry) {
  // Only the first element counts and the kind is not checked, so [12, "MenuItem"], {"rid": 12}
  // and a bare 12 all name entry 12.
  if (entry.is_array() && !entry.empty()) return entry.at(0).get<ResourceTable::Rid>();
  if (entry.is_object()) return entry.at("rid").get<ResourceTable::Rid>();
  return entry.get<ResourceTable::Rid>();
}

// One instance is shared by the handlers, which keep it alive through their captured pointers.
// `shell` stays null until the family's setup runs.
struct State {
  window::ShellHandle* shell = nullptr;
  std::shared_ptr<MenuBarView> view;
  // Owning the root here keeps the shown tree alive after the page that built it has lost its ids.
  std::shared_ptr<MenuNode> appMenu;
  // Commands come on the main thread, but activations read the tree from GTK callbacks too.
  std::recursive_mutex mutex;

  ResourceTable& resources() {
    if (!shell) throw CommandError("the menu family is not set up");
    return shell->resources();
  }
  std::shared_ptr<MenuNode> find(const Invocation& call, const Json& entry) {
    auto rid = ridOf(entry);
    auto found = resources().get<MenuNode>(call.caller.page(), rid);
    if (!found) throw CommandError("resource id " + std::to_string(rid) + " not found");
    return found;
  }
  std::shared_ptr<MenuNode> container(const Invocation& call) {
    auto found = find(call, call.args.at("rid"));
    if (!found->isContainer()) throw CommandError("resource id " + std::to_string(found->rid) + " is not a menu");
    return found;
  }
  // Looks up the whole list before returning, so one bad id fails the command before the target
  // menu changes. Order is kept, and an entry named twice appears twice.
  std::vector<std::shared_ptr<MenuNode>> entries(const Invocation& call, const Json& items) {
    std::vector<std::shared_ptr<MenuNode>> out;
    for (const auto& item : items) {
      auto found = find(call, item);
      if (found->kind == "Menu") throw CommandError("a menu cannot be an entry of another menu");
      out.push_back(std::move(found));
    }
    return out;
  }
  // Redraws when the change touched the shown menu.
  void changed() {
    // The test is only whether an application menu is set: an edit to a node outside it redraws
    // too.
    if (appMenu && view) view->show(appMenu);
  }
};

// Compares nodes by address at any depth, not by text or id. The recursion ends because insertAt
// refuses cycles.
bool contains(const MenuNode& menu, const MenuNode& entry) {
  for (const auto& child : menu.children)
    if (child.get() == &entry || (child->isContainer() && contains(*child, entry))) return true;
  return false;
}

void insertAt(State& state, const Invocation& call, const std::shared_ptr<MenuNode>& menu, const Json& items,
              std::size_t position) {
  // The checks come before the menu changes. If A already holds B, adding A to B would make a
  // loop: drawing would never end and the shared pointers would never free the nodes, so
  // contains(A, B) stops it.
  auto entries = state.entries(call, items);
  for (const auto& entry : entries)
    if (entry == menu || (entry->isContainer() && contains(*entry, *menu)))
      throw CommandError("a submenu cannot hold itself");
  // Past the end means append: position 9 in a menu of 3 becomes 3. Without the clamp the iterator
  // would run beyond the vector.
  position = std::min(position, menu->children.size());
  menu->children.insert(menu->children.begin() + static_cast<std::ptrdiff_t>(position), entries.begin(), entries.end());
}

std::string optionalText(const Json& options, const char* name) {
  auto it = options.find(name);
  return it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// The enabled flag is tested here as well as in the drawn item. Entries from defaultMenu have no
// handler, so nothing is sent for them.
void activate(const MenuNode& item) {
  if (item.handler && item.enabled) item.handler->send(item.id);
}

// These nodes have no item id, rid or handler yet; the predefined ones work by name in the view.
// Help starts empty, and the page can fill it with `append`.
std::shared_ptr<MenuNode> defaultMenu(const std::string& productName) {
  auto menu = node("Menu");
  menu->children = {
      submenu("File", {predefined("CloseWindow", "Close Window"), predefined("Separator"),
                       predefined("Quit", "Quit " + productName)}),
      submenu("Edit", {predefined("Undo", "Undo", "Ctrl+Z"), predefined("Redo", "Redo", "Shift+Ctrl+Z"),
                       predefined("Separator"), predefined("Cut", "Cut", "Ctrl+X"),
                       predefined("Copy", "Copy", "Ctrl+C"), predefined("Paste", "Paste", "Ctrl+V"),
                       predefined("SelectAll", "Select All", "Ctrl+A")}),
      submenu("View", {predefined("Fullscreen", "Toggle Full Screen", "F11")}),
      submenu("Window", {predefined("Minimize", "Minimize"), predefined("Maximize", "Zoom")}),
      submenu("Help", {}),
  };
  return menu;
}

window::CommandFamily makeMenuFamily(std::shared_ptr<MenuBarView> view) {
  auto state = std::make_shared<State>();
  state->view = std::move(view);

  window::CommandFamily family;
  family.name = "menu";
  // Only the address is kept, so the shell must outlive the family's commands.
  family.setup = [state](window::ShellHandle& shell, const Json&) { state->shell = &shell; };
  auto& c = family.commands;

  c["create_default"] = [state](const Invocation& call) {
    std::lock_guard lock(state->mutex);
    // Fetched first because it throws while the shell is unset, before the next line uses that
    // pointer.
    ResourceTable& resources = state->resources();
    auto menu = defaultMenu(state->shell->context().config.productName.value_or("Velmora Mail"));
    call.resolve(entryOf(resources, call.caller.page(), menu));
  };

  c["new"] = [state](const Invocation& call) {
    std::lock_guard lock(state->mutex);
    const std::string kind = call.args.at("kind").get<std::string>();
    const Json options = call.args.value("options", Json::object());
    auto n = node(kind, optionalText(options, "text"));
    n->id = optionalText(options, "id");
    n->accelerator = optionalText(options, "accelerator");
    // A missing or non-boolean value leaves the node's default: enabled here, unchecked below.
    if (auto it = options.find("enabled"); it != options.end() && it->is_boolean()) n->enabled = it->get<bool>();
    if (auto it = options.find("checked"); it != options.end() && it->is_boolean()) n->checked = it->get<bool>();
    if (kind == "Predefined") {
      const Json& item = options.at("item");
      // A predefined item is named by text ("Separator") or as {"About": ...}.
      n->predefined = item.is_string() ? item.get<std::string>() : item.items().begin().key();
      if (n->text.empty() && n->predefined != "Separator") n->text = n->predefined;
    } else if (kind != "Menu" && kind != "Submenu" && kind != "MenuItem" && kind != "Check" && kind != "Icon") {
      throw CommandError("unknown menu entry kind " + kind);
    }
    if (n->isContainer() && options.contains("items")) insertAt(*state, call, n, options.at("items"), 0);
    n->handler = call.channel("handler");
    // Registered last, so a rejected call leaves no id behind.
    call.resolve(entryOf(state->resources(), call.caller.page(), n));
  };

  c["items"] = [state](const Invocation& call) {
    std::lock_guard lock(state->mutex);
    auto menu = state->container(call);
    Json out = Json::array();
    for (const auto& child : menu->children) out.push_back(entryOf(state->resources(), call.caller.page(), child));
    call.resolve(out);
  };

  c["get"] = [state](const Invocation& call) {
    std::lock_guard lock(state->mutex);
    auto menu = state->container(call);
    const std::string id = call.args.at("id").get<std::string>();
    // Looks at direct children only; the first match wins, and no match answers null.
    for (const auto& child : menu->children)
      if (child->id == id) return call.resolve(entryOf(state->resources(), call.caller.page(), child));
    call.resolve(nullptr);
  };

  c["append"] = [state](const Invocation& call) {
    std::lock_guard lock(state->mutex);
    auto menu = state->container(call);
    insertAt(*state, call, menu, call.args.at("items"), menu->children.size());
    state->changed();
    call.resolve(nullptr);
  };
  c["prepend"] = [state](const Invocation& call) {
    std::lock_guard lock(state->mutex);
    insertAt(*state, call, state->container(call), call.args.at("items"), 0);
    state->changed();
    call.resolve(nullptr);
  };
  c["insert"] = [state](const Invocation& call) {
    std::lock_guard lock(state->mutex);
    insertAt(*state, call, state->container(call), call.args.at("items"), call.args.at("position").get<std::size_t>());
    state->changed();
    call.resolve(nullptr);
  };
  c["remove"] = [state](const Invocation& call) {
    std::lock_guard lock(state->mutex);
    auto menu = state->container(call);
    auto item = state->find(call, call.args.at("item"));
    // Matches the node itself among the direct children and removes one occurrence. Its id is not
    // closed, so the page can insert the entry elsewhere.
    auto it = std::find(menu->children.begin(), menu->children.end(), item);
    if (it == menu->children.end()) throw CommandError("the entry is not in this menu");
    menu->children.erase(it);
    state->changed();
    call.resolve(nullptr);
  };
  c["remove_at"] = [state](const Invocation& call) {
    std::lock_guard lock(state->mutex);
    auto menu = state->container(call);
    auto position = call.args.at("position").get<std::size_t>();
    // A position with no entry answers null rather than an error, and causes no redraw.
    if (position >= menu->children.size()) return call.resolve(nullptr);
    // Copied before the erase, which may drop the menu's hold on it; entryOf then names it even if
    // the page never saw it.
    auto removed = menu->children[position];
    menu->children.erase(menu->children.begin() + static_cast<std::ptrdiff_t>(position));
    state->changed();
    call.resolve(entryOf(state->resources(), call.caller.page(), removed));
  };

  c["text"] = [state](const Invocation& call) {
    std::lock_guard lock(state->mutex);
    call.resolve(state->find(call, call.args.at("rid"))->text);
  };
  c["set_text"] = [state](const Invocation& call) {
    std::lock_guard lock(state->mutex);
    // The shown tree shares this node, so writing it in place is enough for the redraw to pick it
    // up.
    state->find(call, call.args.at("rid"))->text = call.args.at("text").get<std::string>();
    state->changed();
    call.resolve(nullptr);
  };
  c["is_enabled"] = [state](const Invocation& call) {
    std::lock_guard lock(state->mutex);
    call.resolve(state->find(call, call.args.at("rid"))->enabled);
  };
  c["set_enabled"] = [state](const Invocation& call) {
    std::lock_guard lock(state->mutex);
    state->find(call, call.args.at("rid"))->enabled = call.args.at("enabled").get<bool>();
    state->changed();
    call.resolve(nullptr);
  };
  c["is_checked"] = [state](const Invocation& call) {
    std::lock_guard lock(state->mutex);
    call.resolve(state->find(call, call.args.at("rid"))->checked);
  };
  c["set_checked"] = [state](const Invocation& call) {
    std::lock_guard lock(state->mutex);
    state->find(call, call.args.at("rid"))->checked = call.args.at("checked").get<bool>();
    state->changed();
    call.resolve(nullptr);
  };
  c["set_accelerator"] = [state](const Invocation& call) {
    std::lock_guard lock(state->mutex);
    const Json& accelerator = call.args.at("accelerator");
    // Null or any other non-string value clears the hint.
    state->find(call, call.args.at("rid"))->accelerator = accelerator.is_string() ? accelerator.get<std::string>() : "";
    state->changed();
    call.resolve(nullptr);
  };
  c["set_icon"] = [state](const Invocation& call) {
    std::lock_guard lock(state->mutex);
    state->find(call, call.args.at("rid"));  // icons are not drawn in the menu bar here
    call.resolve(nullptr);
  };

  auto setAsMenu = [state](const Invocation& call) {
    std::lock_guard lock(state->mutex);
    auto menu = state->find(call, call.args.at("rid"));
    if (menu->kind != "Menu") throw CommandError("only a menu can be the application menu");
    // Taken before the overwrite, so the old tree lives long enough to be answered, under an id
    // for the calling page. The first call answers null.
    auto previous = state->appMenu;
    state->appMenu = menu;
    state->changed();
    call.resolve(previous ? entryOf(state->resources(), call.caller.page(), previous) : Json());
  };
  // Both names set the same menu, as the view draws one menu on all windows.
  c["set_as_app_menu"] = setAsMenu;
  c["set_as_window_menu"] = setAsMenu;
  // The remaining granted commands belong to other desktops' menu models.
  for (const char* name : {"popup", "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp"}) {
    // The name is captured by value and points to a string literal, so it stays valid after the
    // loop.
    c[name] = [name](const Invocation&) {
      throw CommandError(std::string("menu ") + name + " is not available on this platform");
    };
  }
  return family;
}

}  // namespace velmora::families::menu
