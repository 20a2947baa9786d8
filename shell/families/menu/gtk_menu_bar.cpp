/*
 * Draws a menu tree as a GTK menu bar above the web view of each window the shell names, and
 * carries out the predefined entries. show() rebuilds the bars from the tree; menuBox first moves
 * a window's content into a vertical box that leaves room at the top. Choosing an item reaches
 * onActivate, which acts on the window for a predefined entry and otherwise passes the node to
 * activate() in the menu model. The box and the current bar are stored as data on the window, so
 * the view itself keeps only the shell.
 */
#include "families/menu/gtk_menu_bar.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "window/glib_handles.h"
#include "window/gtk_native_window.h"

namespace velmora::families::menu {
namespace {

constexpr const char* kBoxKey = "velmora-menu-box";
constexpr const char* kBarKey = "velmora-menu-bar";

// Keys are shown beside the text but never bound: the page keeps every key
// (Ctrl+K and its own shortcuts), and the web view handles editing keys itself.
std::string labelOf(const MenuNode& n) {
  std::string label = n.text;
  // Searching on from at + 1 skips the character that slid into the gap, so a doubled mark keeps
  // one: "&File" gives "File" and "Save && Quit" gives "Save & Quit".
  for (auto at = label.find('&'); at != std::string::npos; at = label.find('&', at + 1)) label.erase(at, 1);
  return label;
}

WebKitWebView* webViewOf(GtkWindow* window) {
  // Before menuBox has run there is no box, and the window's own children are searched. The result
  // is null when no web view is found.
  GtkWidget* box = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), kBoxKey));
  glib::List children(gtk_container_get_children(GTK_CONTAINER(box ? box : GTK_WIDGET(window))));
  WebKitWebView* found = nullptr;
  for (GList* it = children.get(); it; it = it->next)
    if (WEBKIT_IS_WEB_VIEW(it->data)) found = WEBKIT_WEB_VIEW(it->data);
  return found;
}

void runPredefined(const std::string& which, GtkWindow* window, window::ShellHandle& shell) {
  WebKitWebView* view = webViewOf(window);
  auto edit = [view](const char* command) {
    if (view) webkit_web_view_execute_editing_command(view, command);
  };
  if (which == "Undo") edit(WEBKIT_EDITING_COMMAND_UNDO);
  else if (which == "Redo") edit(WEBKIT_EDITING_COMMAND_REDO);
  else if (which == "Cut") edit(WEBKIT_EDITING_COMMAND_CUT);
  else if (which == "Copy") edit(WEBKIT_EDITING_COMMAND_COPY);
  else if (which == "Paste") edit(WEBKIT_EDITING_COMMAND_PASTE);
  else if (which == "SelectAll") edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
  else if (which == "Minimize") gtk_window_iconify(window);
  else if (which == "Maximize") {
    if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
    else gtk_window_maximize(window);
  } else if (which == "Fullscreen") {
    // The GdkWindow is null until the window is realized; that counts as not full screen.
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN)) gtk_window_unfullscreen(window);
    else gtk_window_fullscreen(window);
  } else if (which == "CloseWindow") gtk_window_close(window);
  else if (which == "Quit") shell.requestExit(0);
}

// Data for one item's signal. The node is held weakly, so a drawn item never keeps a removed entry
// alive; window and shell are plain pointers that must outlive the item.
struct Activation {
  std::weak_ptr<const MenuNode> node;
  GtkWindow* window;
  window::ShellHandle* shell;
};

void onActivate(GtkMenuItem*, gpointer data) {
  auto* a = static_cast<Activation*>(data);
  // The lock also keeps the node alive through the action, even if that action replaces the menu.
  auto n = a->node.lock();
  if (!n) return;
  if (n->kind == "Predefined") runPredefined(n->predefined, a->window, *a->shell);
  else activate(*n);
}

// GLib calls this when the signal closure goes away with its item, which pairs with the new in
// build.
void freeActivation(gpointer data, GClosure*) { delete static_cast<Activation*>(data); }

GtkWidget* build(const std::shared_ptr<const MenuNode>& n, GtkWindow* window, window::ShellHandle& shell);

// Here `shell` is the GTK bar or menu being filled, and `handle` is the window shell. Recurses
// through build, one level per submenu.
GtkWidget* buildMenu(const MenuNode& menu, GtkWidget* shell, GtkWindow* window, window::ShellHandle& handle) {
  for (const auto& child : menu.children) {
    GtkWidget* item = build(child, window, handle);
    if (item) gtk_menu_shell_append(GTK_MENU_SHELL(shell), item);
  }
  return shell;
}

GtkWidget* build(const std::shared_ptr<const MenuNode>& n, GtkWindow* window, window::ShellHandle& shell) {
  if (n->kind == "Predefined" && n->predefined == "Separator") return gtk_separator_menu_item_new();
  GtkWidget* item = nullptr;
  if (n->kind == "Check") {
    item = gtk_check_menu_item_new_with_label(labelOf(*n).c_str());
    // Set before the signal is connected: a change of state here emits "activate", which would
    // otherwise report a click on each redraw of a checked item.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), n->checked);
  } else {
    item = gtk_menu_item_new_with_label(labelOf(*n).c_str());
  }
  if (!n->accelerator.empty()) {
    // Shown as a hint on the right; no accelerator group, so the page keeps the key.
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 24);
    auto kept = glib::retain(label);  // alive while it moves into the box
    // A menu item holds a single child, so the label must leave before the box can take its place.
    gtk_container_remove(GTK_CONTAINER(item), label);
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
    GtkWidget* hint = gtk_label_new(n->accelerator.c_str());
    gtk_style_context_add_class(gtk_widget_get_style_context(hint), "accelerator");
    gtk_box_pack_end(GTK_BOX(box), hint, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(item), box);
  }
  gtk_widget_set_sensitive(item, n->enabled);
  if (n->kind == "Submenu") {
    GtkWidget* submenu = buildMenu(*n, gtk_menu_new(), window, shell);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
  } else {
    // Submenu items get no handler, since choosing one merely opens it. The closure owns the
    // Activation from here on.
    g_signal_connect_data(item, "activate", G_CALLBACK(onActivate), new Activation{n, window, &shell}, freeActivation,
                          GConnectFlags(0));
  }
  return item;
}

// Puts the web view below a menu-bar slot once; later calls swap only the bar.
GtkWidget* menuBox(GtkWindow* window) {
  if (auto* box = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), kBoxKey))) return box;
  GtkWidget* content = gtk_bin_get_child(GTK_BIN(window));
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  if (content) {
    auto kept = glib::retain(content);  // alive while it moves into the box
    gtk_container_remove(GTK_CONTAINER(window), content);
    gtk_box_pack_end(GTK_BOX(box), content, TRUE, TRUE, 0);
  }
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_widget_show(box);
  g_object_set_data(G_OBJECT(window), kBoxKey, box);
  return box;
}

class GtkMenuBarView final : public MenuBarView {
 public:
  explicit GtkMenuBarView(window::ShellHandle& shell) : shell_(shell) {}

  void show(const std::shared_ptr<const MenuNode>& menu) override {
    for (const auto& label : shell_.windowLabels()) {
      GtkWindow* window = window::gtkWindow(shell_.nativeWindow(label));
      if (!window) continue;
      GtkWidget* box = menuBox(window);
      // Destroying the old bar takes its items and their Activation data with it; the key is set
      // to the new bar below.
      if (auto* old = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), kBarKey))) gtk_widget_destroy(old);
      GtkWidget* bar = buildMenu(*menu, gtk_menu_bar_new(), window, shell_);
      gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
      gtk_widget_show_all(bar);
      g_object_set_data(G_OBJECT(window), kBarKey, bar);
    }
  }

 private:
  window::ShellHandle& shell_;
};

}  // namespace

std::shared_ptr<MenuBarView> makeGtkMenuBarView(window::ShellHandle& shell) {
  return std::make_shared<GtkMenuBarView>(shell);
}

}  // namespace velmora::families::menu

namespace velmora::families {

window::CommandFamily makeGtkMenuFamily(window::ShellHandle& shell) {
  return menu::makeMenuFamily(menu::makeGtkMenuBarView(shell));
}

}  // namespace velmora::families
