/*
 * Pins down what permission references resolve to, from the program's complete access list down to
 * single references. Expected keys, counts and scope entries are written out by hand, so a change
 * in the manifests, in the program's capability or in the resolver shows up as a mismatch. The
 * narrower tests go through resolveOne, which resolves one reference for one window. Scope lists
 * are compared in order, so reordering entries fails as well.
 */
#include "context/access/capability.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "context/access/command_access_list.h"

namespace velmora::access {
namespace {

// The program's grants, typed out independently of the manifest data: the
// resolution must yield exactly these keys, with two entries where marked.
struct FamilyGrants {
  // The family as it appears in keys, without "core:": the commands of "core:window" are listed
  // under "window".
  const char* family;
  std::vector<std::string> commands;
};
const std::vector<FamilyGrants> kExpectedGrants = {
    {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version", "version"}},
    {"dialog", {"message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"fs", {"copy_file", "exists", "mkdir", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
            "read_text_file_lines_next", "remove", "rename", "write_text_file"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
              "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
              "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
              "set_text", "text"}},
    {"opener", {"open_path", "open_url", "reveal_item_in_dir"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"process", {"restart"}},
    {"resources", {"close"}},
    {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
              "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"transfer", {"cancel", "choose", "download", "upload"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window", {"available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position",
                "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
                "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
                "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
                "primary_monitor", "scale_factor", "theme", "title"}},
};
// These six are reached once through their family's default and once through an explicit reference
// in programCapability, for example "dialog:default" and "dialog:allow-open".
const std::set<std::string> kGrantedTwice = {"plugin:dialog|open",      "plugin:fs|exists",
                                             "plugin:fs|mkdir",         "plugin:fs|read_dir",
                                             "plugin:fs|read_text_file", "plugin:opener|reveal_item_in_dir"};

std::vector<nlohmann::json> entries(const char* key, std::vector<std::string> values) {
  std::vector<nlohmann::json> out;
  // The double braces build an object with one member, such as {"path": "$HOME"}; a single pair
  // would build an array of two strings.
  for (auto& v : values) out.push_back({{key, v}});
  return out;
}

TEST(ProgramAccessList, ResolvesToExactlyTheProgramsGrantsAndScopes) {
  const CommandAccessList list = buildProgramAccessList();

  // The one entry shape expected for every key: local origin, window "main", and no scope id,
  // web-view pattern or remote address.
  GrantEntry mainWindowOnly;
  mainWindowOnly.origin = GrantEntry::Origin::Local;
  mainWindowOnly.windowPatterns = {"main"};

  std::set<std::string> expectedKeys;
  for (const auto& family : kExpectedGrants) {
    for (const auto& command : family.commands) expectedKeys.insert("plugin:" + std::string(family.family) + "|" + command);
  }
  // Checks the typed table itself first: a command listed twice would vanish in the set and leave
  // fewer than 114 keys.
  ASSERT_EQ(expectedKeys.size(), 114u);

  std::set<std::string> actualKeys;
  std::size_t entryCount = 0;
  for (const auto& [key, grantEntries] : list.grants) {
    actualKeys.insert(key);
    entryCount += grantEntries.size();
    // The number of entries is checked key by key, so a doubled grant that moved to another
    // command is caught even if the total stays the same.
    const std::size_t expectedEntries = kGrantedTwice.count(key) ? 2 : 1;
    EXPECT_EQ(grantEntries.size(), expectedEntries) << key;
    for (const GrantEntry& entry : grantEntries) EXPECT_EQ(entry, mainWindowOnly) << key;
  }
  EXPECT_EQ(actualKeys, expectedKeys);
  // 114 keys with one entry each, plus a second entry for the six in kGrantedTwice.
  EXPECT_EQ(entryCount, 120u);

  EXPECT_TRUE(list.denials.empty());
  // "fs:scope" is the only reference with a scope of its own, and it names no commands, so no
  // command scope arises.
  EXPECT_TRUE(list.commandScopes.empty());

  // Also guards the pointers read below: with both families present, the lookups have something to
  // return.
  ASSERT_EQ(list.familyScopes.size(), 2u);
  EXPECT_EQ(list.familyScope("fs")->allow,
            entries("path", {"$HOME", "$HOME/**", "$DOCUMENT", "$DOCUMENT/**", "$DOWNLOAD", "$DOWNLOAD/**",
                             "$APPDATA", "$APPDATA/**", "$APPLOCALDATA", "$APPLOCALDATA/**", "/Volumes",
                             "/Volumes/**"}));
  EXPECT_TRUE(list.familyScope("fs")->deny.empty());
  EXPECT_EQ(list.familyScope("opener")->allow, entries("url", {"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(list.familyScope("opener")->deny.empty());
}

TEST(PermissionManifests, HoldEveryFamilysVocabulary) {
  const ManifestTable manifests = buildProgramManifests();
  struct Expected {
    const char* key;
    std::size_t permissions, groups, defaultMembers;
  };
  // "core" holds no permissions or groups itself; its nine default members lead to the other
  // "core:" manifests. Adding a command to a manifest means updating its row here.
  const std::vector<Expected> table = {
      {"core", 0, 0, 9},           {"core:app", 28, 0, 7},     {"core:event", 8, 0, 4},
      {"core:image", 10, 0, 5},    {"core:menu", 44, 0, 22},   {"core:path", 16, 0, 8},
      {"core:resources", 2, 0, 1}, {"core:tray", 22, 0, 11},   {"core:webview", 36, 0, 4},
      {"core:window", 152, 0, 26}, {"dialog", 10, 0, 3},       {"fs", 140, 151, 3},
      {"log", 2, 0, 1},            {"opener", 7, 0, 3},        {"process", 4, 0, 2},
      {"transfer", 8, 0, 4},       {"updater", 8, 0, 4},
  };
  // The table's keys are distinct and each is looked up with at(), which throws if it is absent,
  // so equal sizes prove there is no manifest beyond these.
  ASSERT_EQ(manifests.size(), table.size());
  std::size_t withScope = 0;
  for (const auto& row : table) {
    SCOPED_TRACE(row.key);
    const auto& m = manifests.at(row.key);
    EXPECT_EQ(m.permissions.size(), row.permissions);
    EXPECT_EQ(m.groups.size(), row.groups);
    // Must stop the test on failure, because the optional is dereferenced in the next lines.
    ASSERT_TRUE(m.defaultGroup);
    EXPECT_EQ(m.defaultGroup->identifier, "default");
    EXPECT_EQ(m.defaultGroup->members.size(), row.defaultMembers);
    EXPECT_FALSE(m.scopeSchema);
    for (const auto& [id, p] : m.permissions) {
      EXPECT_EQ(id, p.identifier);
      // The resolver relies on this: references are split at the last colon, and a group member
      // with a colon is read as a complete reference.
      EXPECT_EQ(id.find(':'), std::string::npos);
      EXPECT_FALSE(p.scopeDeny);
      EXPECT_FALSE(p.description);
      // Counted across all manifests, not per row, and compared once after the loop.
      if (p.scopeAllow) ++withScope;
    }
    // Only "fs" has groups, 151 of them, so this loop does nothing for the other rows.
    for (const auto& [id, g] : m.groups) {
      EXPECT_EQ(g.members.size(), 2u) << id;
      EXPECT_EQ(g.description, "");
    }
  }
  EXPECT_EQ(withScope, 76u);
}

// Resolves a single reference for the window "main".
ResolvedAccess resolveOne(const std::string& reference) {
  // The origin keeps its default, local, and no web-view patterns are set.
  Capability capability;
  capability.windows = {"main"};
  capability.permissions = {{reference, {}, {}}};
  return resolveCapability(buildProgramManifests(), capability);
}

// Gives the keys in the container's own order, without sorting. The expected lists are therefore
// written in ascending order and have to stay so.
std::vector<std::string> keysOf(const CommandGrant& grants) {
  std::vector<std::string> keys;
  for (const auto& [key, e] : grants) keys.push_back(key);
  return keys;
}

TEST(CapabilityResolution, SingleReferencesGrantWhatTheirFamiliesPromise) {
  struct Case {
    const char* reference;
    std::vector<std::string> grants;
    std::vector<std::string> denials;
  };
  // Several permissions can share a command: ask and confirm both stand for "message", so denying
  // confirm denies "message" as a whole. Allow and deny need not mirror each other either:
  // allowing write-file grants three commands, while denying it denies one.
  const std::vector<Case> cases = {
      {"fs:default",
       {"plugin:fs|exists", "plugin:fs|mkdir", "plugin:fs|read_dir", "plugin:fs|read_file", "plugin:fs|read_text_file",
        "plugin:fs|read_text_file_lines", "plugin:fs|read_text_file_lines_next"},
       {}},
      {"dialog:allow-ask", {"plugin:dialog|message"}, {}},
      {"dialog:allow-confirm", {"plugin:dialog|message"}, {}},
      {"dialog:deny-confirm", {}, {"plugin:dialog|message"}},
      {"fs:allow-write-file", {"plugin:fs|open", "plugin:fs|write", "plugin:fs|write_file"}, {}},
      {"fs:deny-write-file", {}, {"plugin:fs|write_file"}},
      {"fs:allow-read-text-file-lines", {"plugin:fs|read_text_file_lines", "plugin:fs|read_text_file_lines_next"}, {}},
      {"fs:deny-read-text-file-lines", {}, {"plugin:fs|read_text_file_lines"}},
      {"opener:default", {"plugin:opener|open_url", "plugin:opener|reveal_item_in_dir"}, {}},
      {"log:allow-log", {"plugin:log|log"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    ResolvedAccess r = resolveOne(c.reference);
    EXPECT_EQ(keysOf(r.grants), c.grants);
    EXPECT_EQ(keysOf(r.denials), c.denials);
  }
}

TEST(CapabilityResolution, CoreDefaultReachesTheNineBuiltInGroupsTrayIncluded) {
  ResolvedAccess r = resolveOne("core:default");
  std::size_t entriesTotal = 0, tray = 0;
  for (const auto& [key, e] : r.grants) {
    entriesTotal += e.size();
    if (key.starts_with("plugin:tray|")) tray += e.size();
    // Shows that the "core:" prefix was stripped. Left in, a key would read "plugin:core:tray|new"
    // and no longer match what callers send.
    EXPECT_FALSE(key.starts_with("plugin:core")) << key;
  }
  // The sum of the default groups in the manifest table: 7 app, 4 event, 5 image, 22 menu, 8 path,
  // 1 resources, 11 tray, 4 webview and 26 window.
  EXPECT_EQ(entriesTotal, 88u);
  EXPECT_EQ(tray, 11u);
  EXPECT_TRUE(r.familyScopes.empty());
}

TEST(CapabilityResolution, OpenerDefaultAddsTheFourUrlPatterns) {
  ResolvedAccess r = resolveOne("opener:default");
  // Comes before the operator[] below, which would otherwise create an empty scope and hide that
  // the family is absent.
  ASSERT_EQ(r.familyScopes.count("opener"), 1u);
  EXPECT_EQ(r.familyScopes["opener"].allow, entries("url", {"mailto:*", "tel:*", "http://*", "https://*"}));
}

TEST(CapabilityResolution, ScopePermissionsForAppListTheFiveFoldersInOrder) {
  const ManifestTable manifests = buildProgramManifests();
  const auto& fs = manifests.at("fs");
  EXPECT_EQ(*fs.permissions.at("scope-app-index").scopeAllow,
            entries("path", {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"}));
  EXPECT_EQ(*fs.permissions.at("scope-app").scopeAllow,
            entries("path", {"$APPCONFIG", "$APPCONFIG/*", "$APPDATA", "$APPDATA/*", "$APPLOCALDATA",
                             "$APPLOCALDATA/*", "$APPCACHE", "$APPCACHE/*", "$APPLOG", "$APPLOG/*"}));
  EXPECT_EQ(fs.permissions.at("scope-app-recursive").scopeAllow->size(), 10u);
  EXPECT_EQ(*fs.permissions.at("scope-download-recursive").scopeAllow,
            entries("path", {"$DOWNLOAD", "$DOWNLOAD/**"}));
  // A group pairs a permission for commands with one for folders, so a single reference grants the
  // calls and widens the family's scope.
  EXPECT_EQ(fs.groups.at("allow-home-write-recursive").members,
            (std::vector<std::string>{"write-all", "scope-home-recursive"}));
}

TEST(CapabilityResolution, GroupsResolveToCommandsAndTheirFolders) {
  ResolvedAccess r = resolveOne("fs:allow-download-read");
  EXPECT_EQ(r.grants.size(), 14u);  // read-all
  // The folder part of the group names no commands, so its paths land in the family scope, where
  // they apply to all fs commands and not only to the 14 granted here.
  EXPECT_EQ(r.familyScopes["fs"].allow, entries("path", {"$DOWNLOAD", "$DOWNLOAD/*"}));
}

TEST(CapabilityResolution, AReferenceScopeOnACommandPermissionBecomesACommandScope) {
  Capability capability;
  capability.windows = {"main"};
  // The scope is given on the reference itself, not in the manifest, and the reference names a
  // command, so it has to stay with that command.
  capability.permissions = {{"fs:allow-remove", entries("path", {"$TEMP/**"}), {}}};
  ResolvedAccess r = resolveCapability(buildProgramManifests(), capability);
  const auto& grant = r.grants.at("plugin:fs|remove");
  ASSERT_EQ(grant.size(), 1u);
  // Must stop the test if no id was given, since the id is dereferenced next to find the stored
  // scope.
  ASSERT_TRUE(grant[0].scopeId);
  EXPECT_EQ(r.commandScopes.at(*grant[0].scopeId).allow, entries("path", {"$TEMP/**"}));
  EXPECT_TRUE(r.familyScopes.empty());
}

TEST(CapabilityResolution, UnknownReferencesAreReported) {
  // In order: no such manifest, no such identifier, no colon, nothing after the colon, and a key
  // that splits into the known manifest "core:tray" and the unknown identifier "nothing".
  for (const char* reference : {"nope:default", "fs:allow-everything", "fs", "fs:", "core:tray:nothing"}) {
    EXPECT_THROW(resolveOne(reference), UnknownPermission) << reference;
  }
}

}  // namespace
}  // namespace velmora::access
