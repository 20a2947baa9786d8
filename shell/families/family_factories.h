#pragma once
// Factories of the command families the start-up registers. The shell's own
// layer builds the built-in families; the program's families (and path) are
// defined in shell/families/ (CMake target velmora_families). Each factory
// returns a fresh family; the start-up registers them in this order:
//   updater, process, fs, dialog, opener (link interception on), transfer,
//   path, event, window, webview, app, resources, image, menu, __channel__.
#include <cstdint>
#include <memory>
#include <string>

#include "window/command_family.h"

namespace velmora::families {

namespace dialog {
class NativeDialogs;
}

window::CommandFamily makeUpdaterFamily();
window::CommandFamily makeProcessFamily();
window::CommandFamily makeFsFamily();
// message, open, save; pageScript = window::dialogPageScript().
window::CommandFamily makeDialogFamily();

struct OpenerOptions {
  // Adds window::openerLinkInterceptionScript() as the family's page script.
  bool interceptLinks = true;
};
window::CommandFamily makeOpenerFamily(OpenerOptions options);

struct TransferOptions {
  std::string apiOrigin;        // the only service it fetches from
  std::string downloadsFolder;  // empty: the user's Downloads folder
  std::string extraCaFile;      // trusted besides the system's store (tests)
  // The chooser that picks a file to upload, modal to the window "main".
  std::shared_ptr<dialog::NativeDialogs> dialogs;
  std::int64_t uploadStallMs = 60'000;
};
// download (an API path of the service, streamed into Downloads with
// progress on a channel), choose (a file to upload, picked in the shell's
// chooser and answered as an opaque handle), upload (that file posted to an
// API path as a form, with progress on a channel) and cancel.
window::CommandFamily makeTransferFamily(TransferOptions options);

// Built-in path utilities: basename, dirname, extname, is_absolute, join,
// normalize, resolve, resolve_directory (XDG folders on this platform).
window::CommandFamily makePathFamily();

// Built-in menu family of the GTK window shell: the page's application menu
// as a GtkMenuBar above the web view (shell/families/menu).
window::CommandFamily makeGtkMenuFamily(window::ShellHandle& shell);

}  // namespace velmora::families
