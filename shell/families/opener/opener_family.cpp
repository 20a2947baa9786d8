/*
 * Builds the opener command family on top of two desktop calls that can be swapped out. The two
 * open commands ask the scope for a verdict before anything else, while revealing instead requires
 * absolute paths that exist. One OpenerState is shared by the commands, the setup hook and the
 * pending callbacks, and lives as long as any of them holds it. The scope comes either from the
 * factory's argument or from setup, which then has to run before the open commands work. Desktop
 * calls answer through a callback, so a command may return before its responder has been used.
 */
#include "families/opener/opener_family.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <memory>

#include "context/access/opener_scope.h"
#include "context/shell_context.h"
#include "window/glib_handles.h"
#include "window/navigation_policy.h"
#include "window/page_scripts.h"

namespace velmora::families {
namespace {

using window::CommandError;
using window::textArg;
using window::Invocation;
using window::Json;

std::string fileUri(const std::string& path) {
  glib::Error error;
  glib::String uri(g_filename_to_uri(path.c_str(), nullptr, error.out()));
  if (!uri) throw CommandError("cannot reveal " + path + ": " + error.message("not an absolute path"));
  return uri.get();
}

// Cuts at the last slash unless the path is a folder: "/tmp/run.sh" gives "/tmp". For "/run.sh"
// the slash is at 0 and the cut would be empty, hence the "/" case. The path must contain a slash;
// revealPaths ensures this by accepting absolute paths only.
std::string folderToOpen(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return path;
  auto slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A `with` that is missing or not text gives nullopt, so the scope is then asked about the address
// or path alone.
std::optional<std::string> programArg(const Invocation& call) {
  auto it = call.args.find("with");
  if (it == call.args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

struct OpenerState {
  OpenerDesktop desktop;
  // Empty until a scope is supplied; openerScope() turns that state into a CommandError instead of
  // dereferencing an empty optional.
  std::optional<access::OpenerScope> scope;

  const access::OpenerScope& openerScope() const {
    if (!scope) throw CommandError("the opener family is not set up");
    return *scope;
  }
};

// A `paths` list takes precedence over a single `path`. List entries that are not text are
// skipped, and the command is refused only if no path remains.
void revealPaths(const std::shared_ptr<OpenerState>& state, const Invocation& call) {
  std::vector<std::string> paths;
  if (auto it = call.args.find("paths"); it != call.args.end() && it->is_array()) {
    for (const Json& p : *it) {
      if (p.is_string()) paths.push_back(p.get<std::string>());
    }
  } else if (auto single = call.args.find("path"); single != call.args.end() && single->is_string()) {
    paths.push_back(single->get<std::string>());
  }
  if (paths.empty()) {
    throw CommandError("invalid args `paths` for command `reveal_item_in_dir`: expected a list of paths");
  }
  // Every path is checked and converted before the desktop is called, so one bad entry fails the
  // whole command with nothing shown.
  std::vector<std::string> uris;
  for (const std::string& path : paths) {
    struct stat info {};
    if (path.empty() || path.front() != '/' || ::stat(path.c_str(), &info) != 0) {
      throw CommandError("cannot reveal " + path + ": no such file or folder");
    }
    uris.push_back(fileUri(path));
  }
  // The callback may run after this function has returned, so it owns copies of the paths and
  // responder and keeps the state alive for the fallback.
  state->desktop.showItems(uris, [state, paths, responder = call.responder](std::optional<std::string> error) {
    if (!error) return responder.resolve();
    // No file manager answers on the bus: open the folder that holds each
    // item (a folder itself opens as it is). Files are never opened.
    auto remaining = std::make_shared<std::size_t>(paths.size());
    // The launches finish separately but the page gets one reply, so their callbacks share a
    // countdown and the first error. With three paths the count goes 3, 2, 1, 0 and only the
    // callback that reaches 0 answers; a single failure rejects the command even if the other
    // folders opened.
    auto failure = std::make_shared<std::optional<std::string>>();
    for (const std::string& path : paths) {
      state->desktop.launchDefault(fileUri(folderToOpen(path)),
                                   [remaining, failure, responder](std::optional<std::string> launchError) {
                                     if (launchError && !*failure) *failure = launchError;
                                     if (--*remaining > 0) return;
                                     if (*failure) return responder.reject(**failure);
                                     responder.resolve();
                                   });
    }
  });
}

}  // namespace

window::CommandFamily makeOpenerFamilyWith(OpenerOptions options, OpenerDesktop desktop,
                                           std::optional<access::FamilyScope> scope) {
  auto state = std::make_shared<OpenerState>();
  state->desktop = std::move(desktop);
  if (scope) state->scope.emplace(std::move(*scope));

  window::CommandFamily family;
  family.name = "opener";
  if (options.interceptLinks) family.pageScript = window::openerLinkInterceptionScript();
  // Moving the value out above leaves the optional itself engaged, so this still tells whether the
  // caller gave a scope.
  if (!scope) {
    family.setup = [state](window::ShellHandle& shell, const Json&) {
      const access::FamilyScope* found = shell.context().accessList.familyScope("opener");
      // An access list without an opener entry yields a scope built from an empty FamilyScope, so
      // the state still counts as set up.
      state->scope.emplace(found ? *found : access::FamilyScope{});
    };
  }
  family.commands["open_url"] = [state](const Invocation& call) {
    std::string url = textArg(call, "url");
    // The verdict is reached on the address as the page sent it; attachment fields are removed
    // from mailto addresses only afterwards, for the launch.
    if (auto verdict = state->openerScope().checkUrl(url, programArg(call)); !verdict) throw CommandError(verdict.refusal());
    state->desktop.launchDefault(window::withoutMailtoAttachments(url), [responder = call.responder](std::optional<std::string> error) {
      if (error) return responder.reject(*error);
      responder.resolve();
    });
  };
  // Both ways out of this command throw. The scope is asked first so that its own refusal text is
  // reported when it refuses.
  family.commands["open_path"] = [state](const Invocation& call) {
    std::string path = textArg(call, "path");
    if (auto verdict = state->openerScope().checkPath(path, programArg(call)); !verdict) throw CommandError(verdict.refusal());
    // The opener scope holds no path entries, so this is never reached in
    // this program; a file must not be launched regardless.
    throw CommandError("Not allowed to open path " + path);
  };
  family.commands["reveal_item_in_dir"] = [state](const Invocation& call) { revealPaths(state, call); };
  return family;
}

OpenerDesktop systemOpenerDesktop() {
  OpenerDesktop desktop;
  desktop.launchDefault = [](const std::string& uri, OpenerDesktop::Done done) {
    // The C callback carries a single pointer, so the std::function moves to the heap. The
    // callback takes it back into a unique_ptr, which frees it on success and failure alike.
    auto* pending = new OpenerDesktop::Done(std::move(done));
    g_app_info_launch_default_for_uri_async(
        uri.c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
          std::unique_ptr<OpenerDesktop::Done> callback(static_cast<OpenerDesktop::Done*>(data));
          glib::Error error;
          if (g_app_info_launch_default_for_uri_finish(result, error.out())) return (*callback)(std::nullopt);
          (*callback)(std::string(error.message("no application can open this address")));
        },
        pending);
  };
  desktop.showItems = [](const std::vector<std::string>& uris, OpenerDesktop::Done done) {
    // Carries the URIs and the callback through two asynchronous steps, connecting to the bus and
    // calling the file manager. The first step owns it until release() passes it to the second; if
    // there is no bus, it is freed right there.
    struct Pending {
      std::vector<std::string> uris;
      OpenerDesktop::Done done;
    };
    g_bus_get(
        G_BUS_TYPE_SESSION, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
          glib::Error error;
          glib::Object<GDBusConnection> bus(g_bus_get_finish(result, error.out()));
          if (!bus) return pending->done(std::string(error.message("no session bus")));
          GVariantBuilder list;
          g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
          for (const std::string& uri : pending->uris) g_variant_builder_add(&list, "s", uri.c_str());
          // The freedesktop file-manager interface: show these items selected.
          g_dbus_connection_call(
              bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
              "ShowItems", g_variant_new("(ass)", &list, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
              [](GObject* source, GAsyncResult* callResult, gpointer callData) {
                // An error reply and a silence of 5000 ms both end in a null reply. Passing the
                // error to done is what makes revealPaths fall back to opening folders.
                std::unique_ptr<Pending> p(static_cast<Pending*>(callData));
                glib::Error callError;
                glib::Variant reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), callResult, callError.out()));
                if (reply) return p->done(std::nullopt);
                p->done(std::string(callError.message("the file manager did not answer")));
              },
              pending.release());
        },
        new Pending{uris, std::move(done)});
  };
  return desktop;
}

}  // namespace velmora::families

namespace velmora::families {

// Passes no scope, so the returned family has a setup hook that must run before open_url or
// open_path can get a verdict.
window::CommandFamily makeOpenerFamily(OpenerOptions options) {
  return makeOpenerFamilyWith(options, systemOpenerDesktop());
}

}  // namespace velmora::families
