// The manifests are generated from each family's command list and the
// naming rules every family follows, so that adding a command to a family
// is one word here rather than two hand-typed permissions.
#include <algorithm>
#include <string>
#include <vector>

#include "context/access/permission_manifest.h"

namespace velmora::access {
namespace {

using Names = std::vector<std::string>;

// "read_text_file" -> "read-text-file"
std::string identifierStem(const std::string& command) {
  std::string stem = command;
  std::replace(stem.begin(), stem.end(), '_', '-');
  return stem;
}

// The result has no scope and no denied commands; the identifier alone decides under which key
// add() files it.
NamedPermission allowing(std::string identifier, Names commands) {
  NamedPermission p;
  p.identifier = std::move(identifier);
  p.allowCommands = std::move(commands);
  return p;
}

// A permission with neither commands nor scope. It gives groups a name to refer to without
// granting or denying anything by itself.
NamedPermission named(std::string identifier) {
  NamedPermission p;
  p.identifier = std::move(identifier);
  return p;
}

NamedPermission denying(std::string identifier, Names commands) {
  NamedPermission p;
  p.identifier = std::move(identifier);
  p.denyCommands = std::move(commands);
  return p;
}

// Replaces an entry that has the same identifier. fsManifest() relies on this to widen permissions
// that commandManifest() has already generated, so a plain insert, which keeps the old entry,
// would lose the wider command lists.
void add(FamilyPermissionManifest& manifest, NamedPermission permission) {
  // Copied before the move below, because the permission is moved from in the same call that needs
  // its identifier as the key.
  std::string id = permission.identifier;
  manifest.permissions.insert_or_assign(std::move(id), std::move(permission));
}

PermissionGroup group(std::string identifier, Names members) {
  return PermissionGroup{std::move(identifier), "", std::move(members)};
}

// A manifest with an allow/deny pair for every command and a default group
// of "allow-" permissions for the listed commands.
FamilyPermissionManifest commandManifest(const Names& commands, const Names& defaults) {
  FamilyPermissionManifest manifest;
  // One command gives two entries: "read_dir" becomes "allow-read-dir" and "deny-read-dir", both
  // holding the command name "read_dir" with its underscore.
  for (const std::string& command : commands) {
    add(manifest, allowing("allow-" + identifierStem(command), {command}));
    add(manifest, denying("deny-" + identifierStem(command), {command}));
  }
  Names members;
  // Nothing checks these names against the command list, so a default must also be listed in
  // commands, or the group names a permission that doesn't exist in the manifest. The members keep
  // the order of defaults.
  for (const std::string& command : defaults) members.push_back("allow-" + identifierStem(command));
  // Set even when defaults is empty, so callers may dereference defaultGroup on the returned
  // manifest, as openerManifest() does.
  manifest.defaultGroup = group("default", std::move(members));
  return manifest;
}

// The inner braces make a key and value pair, so the result is the object {"path": pattern} and
// not an array of two strings.
nlohmann::json pathEntry(const std::string& pattern) { return {{"path", pattern}}; }

// The fs family's folder keys, and the variables they stand for.
const Names kFsDirectoryKeys = {
    "app",     "appcache", "appconfig", "appdata", "applocaldata", "applog",   "audio",
    "cache",   "config",   "data",      "desktop", "document",     "download", "exe",
    "font",    "home",     "localdata", "log",     "picture",      "public",   "resource",
    "runtime", "temp",     "template",  "video"};

Names folderVariables(const std::string& key) {
  // "app" is the one key that stands for several folders. The others are upper-cased behind a
  // dollar sign, so "home" gives "$HOME"; the result has to be a name that
  // SystemFolders::variable() knows.
  if (key == "app") return {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"};
  std::string upper = key;
  // Going through unsigned char matters because std::toupper is undefined for negative char
  // values.
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  return {"$" + upper};
}

NamedPermission scopePermission(const std::string& identifier, const Names& variables,
                                const char* childSuffix) {
  NamedPermission p;
  p.identifier = identifier;
  std::vector<nlohmann::json> entries;
  for (const std::string& v : variables) {
    entries.push_back(pathEntry(v));
    if (childSuffix) entries.push_back(pathEntry(v + childSuffix));
  }
  p.scopeAllow = std::move(entries);
  return p;
}

const Names kFsCommands = {
    "copy_file", "create", "exists", "fstat", "ftruncate", "lstat", "mkdir", "open", "read",
    "read_dir", "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next",
    "remove", "rename", "seek", "size", "start_accessing_security_scoped_resource", "stat",
    "stop_accessing_security_scoped_resource", "truncate", "unwatch", "watch", "write",
    "write_file", "write_text_file"};

// Starts from the generated allow/deny pairs, then adds command sets, folder scopes and groups
// that join one of each. The order matters: the add() calls that reuse a generated identifier must
// follow commandManifest().
FamilyPermissionManifest fsManifest() {
  // The empty default list yields an empty default group, which is replaced at the end of this
  // function.
  FamilyPermissionManifest m = commandManifest(kFsCommands, {});
  // Two commands whose permissions reach further than their own command.
  add(m, allowing("allow-read-text-file-lines", {"read_text_file_lines", "read_text_file_lines_next"}));
  // Replaces the generated entry, which held "write_file" alone. The matching "deny-write-file"
  // stays as generated and names just that one command.
  add(m, allowing("allow-write-file", {"write_file", "open", "write"}));
  // This and the next entry hold no commands or paths. They are defined so that the members of the
  // "deny-default" group below have permissions to refer to.
  add(m, named("deny-webview-data-linux"));
  add(m, named("deny-webview-data-windows"));

  // The union of the "read-dirs" and "read-files" sets below, plus "watch" and "unwatch". The
  // lists are written out separately, so a new reading command has to be added to each set it
  // belongs in.
  const Names readAll = {"read_dir", "read_file", "read", "open", "read_text_file", "read_text_file_lines",
                         "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists", "watch",
                         "unwatch"};
  const Names writeFiles = {"create", "copy_file", "remove", "rename", "truncate", "ftruncate",
                            "write", "write_file", "write_text_file"};
  // Built from writeFiles so the two sets can't drift apart: "write-all" is "write-files" plus
  // "mkdir", ten commands against nine.
  Names writeAll = {"mkdir"};
  writeAll.insert(writeAll.end(), writeFiles.begin(), writeFiles.end());
  add(m, allowing("read-all", readAll));
  add(m, allowing("read-dirs", {"read_dir", "stat", "lstat", "fstat", "exists"}));
  add(m, allowing("read-files", {"read_file", "read", "open", "read_text_file", "read_text_file_lines",
                                 "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists"}));
  add(m, allowing("read-meta", {"read_dir", "stat", "lstat", "fstat", "exists", "size"}));
  add(m, allowing("write-all", writeAll));
  add(m, allowing("write-files", writeFiles));
  // Despite its identifier this carries no path scope, just the command; the same holds for the
  // "read-app-specific-dirs-recursive" entry after it.
  add(m, allowing("create-app-specific-dirs", {"mkdir"}));
  add(m, allowing("read-app-specific-dirs-recursive", {"read_dir", "read_file", "read_text_file",
                                                        "read_text_file_lines", "read_text_file_lines_next",
                                                        "exists"}));
  add(m, named("scope"));

  // Each folder key yields three scope permissions and six groups. Adding a key to the list is
  // enough to get all nine, provided its variable can be resolved.
  for (const std::string& key : kFsDirectoryKeys) {
    const Names variables = folderVariables(key);
    const std::string scope = "scope-" + key;
    add(m, scopePermission(scope, variables, "/*"));
    add(m, scopePermission(scope + "-index", variables, nullptr));
    add(m, scopePermission(scope + "-recursive", variables, "/**"));

    const std::string allow = "allow-" + key;
    // A group pairs a command set with a scope, so "allow-home-read" holds "read-all" and
    // "scope-home". The plain "-meta" group takes the "-index" scope, so it reaches the folder
    // itself and not its children, unlike plain "-read" and "-write".
    for (auto& g : {group(allow + "-meta", {"read-meta", scope + "-index"}),
                    group(allow + "-meta-recursive", {"read-meta", scope + "-recursive"}),
                    group(allow + "-read", {"read-all", scope}),
                    group(allow + "-read-recursive", {"read-all", scope + "-recursive"}),
                    group(allow + "-write", {"write-all", scope}),
                    group(allow + "-write-recursive", {"write-all", scope + "-recursive"})}) {
      // Elements of a braced list are const, so the group is copied into the map. emplace keeps an
      // existing entry, unlike add(), but the identifiers built here are all distinct.
      m.groups.emplace(g.identifier, g);
    }
  }
  m.groups.emplace("deny-default", group("deny-default", {"deny-webview-data-linux", "deny-webview-data-windows"}));
  // Overwrites the empty default group. Its last member is itself a group, so whoever resolves
  // members has to look among groups as well as permissions.
  m.defaultGroup = group("default", {"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"});
  return m;
}

FamilyPermissionManifest dialogManifest() {
  FamilyPermissionManifest m = commandManifest({"message", "open", "save"}, {"message", "save", "open"});
  // A question box is a message box with buttons: ask and confirm map onto it.
  for (const char* stem : {"ask", "confirm"}) {
    // Both entries name the command "message", so a permission for "ask" or "confirm" can't be
    // told from one for plain message boxes at command level. Neither is in the default group,
    // which already allows "message".
    add(m, allowing(std::string("allow-") + stem, {"message"}));
    add(m, denying(std::string("deny-") + stem, {"message"}));
  }
  return m;
}

// "open_path" gets its allow/deny pair but stays out of the default group, so the default covers
// addresses and revealing items in a folder.
FamilyPermissionManifest openerManifest() {
  FamilyPermissionManifest m = commandManifest({"open_path", "open_url", "reveal_item_in_dir"}, {"open_url", "reveal_item_in_dir"});
  // A permission with a scope and no commands. The command comes from "allow-open-url" and the
  // addresses from here, so the default group needs both.
  NamedPermission urls;
  urls.identifier = "allow-default-urls";
  urls.scopeAllow = std::vector<nlohmann::json>{
      {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};
  add(m, std::move(urls));
  // Only adding the permission would leave it unused by default; listing it here makes the four
  // address patterns part of the family's default.
  m.defaultGroup->members.push_back("allow-default-urls");
  return m;
}

}  // namespace

// The table is a sorted map, so the order of these calls doesn't affect iteration. emplace ignores
// a key that is already present, so a family has to be built completely before it goes in.
ManifestTable buildProgramManifests() {
  ManifestTable table;

  // This manifest has no commands of its own, just a default group that points at the defaults of
  // the "core:" families. A new one has to be named here too, or "core:default" won't include it.
  FamilyPermissionManifest core;
  core.defaultGroup = group("default", {"core:path:default", "core:event:default", "core:window:default",
                                        "core:webview:default", "core:app:default", "core:image:default",
                                        "core:resources:default", "core:menu:default", "core:tray:default"});
  table.emplace("core", std::move(core));

  // The window icon, theme, dock, show/hide and data store commands are left out of the defaults
  // and need a grant of their own. kShellVersionCommand is turned into a std::string because a
  // string_view doesn't convert implicitly.
  table.emplace("core:app",
                commandManifest({"app_hide", "app_show", "bundle_type", "default_window_icon",
                                 "fetch_data_store_identifiers", "identifier", "name", "register_listener",
                                 "remove_data_store", "remove_listener", "set_app_theme", "set_dock_visibility",
                                 std::string(kShellVersionCommand), "version"},
                                {"version", "name", std::string(kShellVersionCommand), "identifier", "bundle_type",
                                 "register_listener", "remove_listener"}));
  table.emplace("core:event", commandManifest({"emit", "emit_to", "listen", "unlisten"},
                                              {"listen", "unlisten", "emit", "emit_to"}));
  table.emplace("core:image", commandManifest({"from_bytes", "from_path", "new", "rgba", "size"},
                                              {"new", "from_bytes", "from_path", "rgba", "size"}));
  // Both lists hold the same commands in different order: the first yields the permissions, the
  // second the order of members in the default group. A command added to the first alone exists
  // but isn't granted by default.
  table.emplace("core:menu",
                commandManifest({"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items",
                                 "new", "popup", "prepend", "remove", "remove_at", "set_accelerator",
                                 "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
                                 "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                                 "set_text", "text"},
                                {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get",
                                 "popup", "create_default", "set_as_app_menu", "set_as_window_menu", "text",
                                 "set_text", "is_enabled", "set_enabled", "set_accelerator",
                                 "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked",
                                 "set_checked", "set_icon"}));
  table.emplace("core:path",
                commandManifest({"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                                 "resolve_directory"},
                                {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname",
                                 "basename", "is_absolute"}));
  table.emplace("core:resources", commandManifest({"close"}, {"close"}));
  table.emplace("core:tray",
                commandManifest({"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
                                 "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
                                 "set_visible"},
                                {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip",
                                 "set_title", "set_visible", "set_temp_dir_path", "set_icon_as_template",
                                 "set_show_menu_on_left_click"}));
  // Four of these commands are defaults. Creating, closing, moving or resizing a webview and
  // clearing browsing data each need an explicit permission.
  table.emplace("core:webview",
                commandManifest({"clear_all_browsing_data", "create_webview", "create_webview_window",
                                 "get_all_webviews", "internal_toggle_devtools", "print", "reparent",
                                 "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus",
                                 "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
                                 "webview_hide", "webview_position", "webview_show", "webview_size"},
                                {"get_all_webviews", "webview_position", "webview_size",
                                 "internal_toggle_devtools"}));
  // Apart from "internal_toggle_maximize" the defaults are queries. Commands that create, close,
  // show, move or restyle a window get an allow/deny pair but have to be granted by name.
  table.emplace(
      "core:window",
      commandManifest(
          {"available_monitors", "center", "close", "create", "current_monitor", "cursor_position", "destroy",
           "get_all_windows", "hide", "inner_position", "inner_size", "internal_toggle_maximize",
           "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen",
           "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible",
           "maximize", "minimize", "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
           "request_user_attention", "scale_factor", "set_always_on_bottom", "set_always_on_top",
           "set_background_color", "set_badge_count", "set_badge_label", "set_closable", "set_content_protected",
           "set_cursor_grab", "set_cursor_icon", "set_cursor_position", "set_cursor_visible", "set_decorations",
           "set_effects", "set_enabled", "set_focus", "set_focusable", "set_fullscreen", "set_icon",
           "set_ignore_cursor_events", "set_max_size", "set_maximizable", "set_min_size", "set_minimizable",
           "set_overlay_icon", "set_position", "set_progress_bar", "set_resizable", "set_shadow",
           "set_simple_fullscreen", "set_size", "set_size_constraints", "set_skip_taskbar", "set_theme",
           "set_title", "set_title_bar_style", "set_visible_on_all_workspaces", "show", "start_dragging",
           "start_resize_dragging", "theme", "title", "toggle_maximize", "unmaximize", "unminimize"},
          {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
           "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
           "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title",
           "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position",
           "theme", "is_always_on_top", "internal_toggle_maximize"}));
  table.emplace("dialog", dialogManifest());
  table.emplace("fs", fsManifest());
  table.emplace("log", commandManifest({"log"}, {"log"}));
  table.emplace("opener", openerManifest());
  table.emplace("transfer", commandManifest({"cancel", "choose", "download", "upload"}, {"cancel", "choose", "download", "upload"}));
  table.emplace("process", commandManifest({"exit", "restart"}, {"exit", "restart"}));
  table.emplace("updater", commandManifest({"check", "download", "download_and_install", "install"},
                                           {"check", "download", "install", "download_and_install"}));
  return table;
}

}  // namespace velmora::access
