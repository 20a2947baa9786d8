#pragma once
// The dialog family's platform half: the message box and the file and folder
// chooser as the desktop draws them. The family's commands (arguments, the
// picked paths' scope, the answers) are written once over this; a platform
// supplies its dialogs (GTK: gtk_dialogs.cpp).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "families/dialog/dialog_options.h"
#include "window/command_family.h"

namespace velmora::families::dialog {

class NativeDialogs {
 public:
  virtual ~NativeDialogs() = default;
  // Shows the message box, modal to `parent` when there is one; `closed` runs
  // once on the main thread, with true when the user confirmed it.
  virtual void showMessage(const MessageRequest& request, window::NativeWindow parent,
                           std::function<void(bool confirmed)> closed) = 0;
  // Shows the chooser for open (or save), modal to `parent` when there is one;
  // `picked` runs once on the main thread with the chosen paths as the file
  // system spells them, none when the user cancelled.
  virtual void showChooser(const FileDialogRequest& request, bool saving, window::NativeWindow parent,
                           std::function<void(std::vector<std::string> paths)> picked) = 0;
};

// The dialog family (message, open, save, and the page script for alert and
// confirm) over these dialogs, modal to the window "main".
window::CommandFamily makeDialogFamilyWith(std::shared_ptr<NativeDialogs> dialogs);

// The GTK dialogs of the program.
std::shared_ptr<NativeDialogs> gtkNativeDialogs();

}  // namespace velmora::families::dialog
