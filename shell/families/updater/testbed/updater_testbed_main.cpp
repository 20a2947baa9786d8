// The shell with the program's families over a page the test builds from the
// web client's own menu and updater code (packed at start from
// VELMORA_TESTBED_PAGE_DIR), for the desktop end-to-end test in e2e/updater/:
// the page installs the application menu and runs one update (check,
// download, install, restart). Test-only: the feed addresses, the trusted
// public key and an extra certificate authority come from the environment,
// which the program itself never reads.
//   VELMORA_UPDATER_FEED    JSON array of feed address templates
//   VELMORA_UPDATER_PUBKEY  Base64 of the minisign public-key file
//   VELMORA_UPDATER_CA      PEM file of the test certificate authority
//   VELMORA_UPDATER_GO      file whose presence lets the page go on after the menu is shown
// Prints "START {json}" first and "PROBE {json}" for each report of the page.
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "context/shell_context.h"
#include "families/family_factories.h"
#include "families/updater/updater_commands.h"
#include "startup/run_shell.h"
#include "startup/testbed/testbed_support.h"
#include "startup/updater_settings.h"
#include "window/gtk_native_window.h"
#include "window/gtk_window_system.h"

namespace {

using velmora::window::CommandFamily;
using velmora::window::Invocation;
using velmora::testbed::environment;
using velmora::testbed::printLine;
using velmora::window::Json;

// The Help submenu of the main window's menu bar, or nullptr.
GtkWidget* helpSubmenu(velmora::window::ShellHandle& shell) {
  GtkWindow* window = velmora::window::gtkWindow(shell.nativeWindow("main"));
  auto* bar = window ? static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), "velmora-menu-bar")) : nullptr;
  if (!bar) return nullptr;
  GList* items = gtk_container_get_children(GTK_CONTAINER(bar));
  GtkWidget* help = items ? GTK_WIDGET(g_list_last(items)->data) : nullptr;
  g_list_free(items);
  return help ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(help)) : nullptr;
}

CommandFamily probeFamily() {
  auto shell = std::make_shared<velmora::window::ShellHandle*>(nullptr);
  CommandFamily family;
  family.name = "probe";
  family.setup = [shell](velmora::window::ShellHandle& handle, const Json&) { *shell = &handle; };
  // Opens the Help menu under its title, for the screenshot, and closes it again.
  family.commands["open_help"] = [shell](const Invocation& call) {
    GtkWidget* menu = helpSubmenu(**shell);
    if (menu) {
      gtk_menu_popup_at_widget(GTK_MENU(menu), gtk_menu_get_attach_widget(GTK_MENU(menu)), GDK_GRAVITY_SOUTH_WEST,
                               GDK_GRAVITY_NORTH_WEST, nullptr);
    }
    call.resolve(menu != nullptr);
  };
  // The titles of the menu bar and of the Help menu's entries, as drawn.
  family.commands["menu_bar"] = [shell](const Invocation& call) {
    GtkWindow* window = velmora::window::gtkWindow((*shell)->nativeWindow("main"));
    auto* bar = window ? static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), "velmora-menu-bar")) : nullptr;
    auto labels = [](GtkWidget* container) {
      Json titles = Json::array();
      if (!container) return titles;
      GList* items = gtk_container_get_children(GTK_CONTAINER(container));
      for (GList* item = items; item; item = item->next) {
        if (!GTK_IS_MENU_ITEM(item->data) || GTK_IS_SEPARATOR_MENU_ITEM(item->data)) continue;
        const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item->data));
        titles.push_back(label ? label : "");
      }
      g_list_free(items);
      return titles;
    };
    call.resolve(Json{{"bar", labels(bar)}, {"help", labels(helpSubmenu(**shell))}});
  };
  family.commands["close_help"] = [shell](const Invocation& call) {
    if (GtkWidget* menu = helpSubmenu(**shell)) gtk_menu_popdown(GTK_MENU(menu));
    call.resolve(nullptr);
  };
  family.commands["report"] = [](const Invocation& call) {
    printLine("PROBE", Json{{"name", call.args.at("name")}, {"value", call.args.value("value", Json())}});
    call.resolve(nullptr);
  };
  family.commands["go"] = [](const Invocation& call) {
    call.resolve(std::filesystem::exists(environment("VELMORA_UPDATER_GO")));
  };
  return family;
}

// The program's updater family, with the test authority trusted beside the system's store.
CommandFamily testUpdaterFamily() {
  CommandFamily family;
  family.name = "updater";
  auto settings = std::make_shared<velmora::families::UpdaterSettings>();
  family.setup = [settings](velmora::window::ShellHandle&, const Json& entry) {
    *settings = velmora::families::parseUpdaterSettings(entry);
  };
  velmora::families::updater::addUpdaterCommands(family, settings, {.extraCaFile = environment("VELMORA_UPDATER_CA"), .executablePath = {}});
  return family;
}

}  // namespace

int main(int argc, char** argv) {
  Json args = Json::array();
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  printLine("START", Json{{"pid", ::getpid()}, {"args", args}, {"program", "testbed"}});

  velmora::startup::StartupSeams seams;
  seams.assetStore = [] { return velmora::testbed::pageStoreFromEnvironment(); };
  seams.buildContext = [](velmora::EmbeddedAssetStore store) {
    auto context = velmora::build_shell_context(std::move(store));
    Json& updater = context.config.pluginSettings["updater"];
    updater["endpoints"] = Json::parse(environment("VELMORA_UPDATER_FEED"));
    updater["pubkey"] = environment("VELMORA_UPDATER_PUBKEY");
    return context;
  };
  seams.programFamilies = [] {
    namespace families = velmora::families;
    std::vector<CommandFamily> list;
    list.push_back(testUpdaterFamily());
    list.push_back(families::makeProcessFamily());
    list.push_back(families::makeFsFamily());
    list.push_back(families::makeDialogFamily());
    list.push_back(families::makeOpenerFamily({.interceptLinks = true}));
    list.push_back(probeFamily());
    return list;
  };
  seams.windowSystem = [] {
    return std::make_unique<velmora::window::GtkWindowSystem>(velmora::window::GtkWindowSystemOptions{});
  };
  seams.adjustBuilder = [](velmora::window::ApplicationBuilder& builder) {
    velmora::testbed::allowProbeBesideProgramAccess(builder);
  };
  int code = velmora::startup::runShell(seams);
  velmora::testbed::exitWith(code);
}
