// The dialog family: message boxes and the file and folder choosers, modal
// to the main window, over the platform's NativeDialogs.
#include <memory>

#include "context/utf8.h"
#include "families/dialog/native_dialogs.h"
#include "families/picked_paths.h"
#include "families/work_queue.h"
#include "window/page_scripts.h"

namespace velmora::families::dialog {
namespace {

using window::CommandError;
using window::Invocation;
using window::Json;

struct DialogState {
  window::ShellHandle* shell = nullptr;
  std::shared_ptr<NativeDialogs> dialogs;
  // Where picked folders are resolved: a hung mount under the pick holds up no window.
  std::shared_ptr<WorkQueue> picks = std::make_shared<WorkQueue>();
  window::NativeWindow parent() const { return shell ? shell->nativeWindow("main") : nullptr; }
};

void showMessage(const DialogState& state, const Invocation& call) {
  MessageRequest request;
  try {
    request = parseMessageArgs(call.args);
  } catch (const std::invalid_argument& error) {
    throw CommandError(error.what());
  }
  state.dialogs->showMessage(request, state.parent(),
                             [responder = call.responder](bool confirmed) { responder.resolve(confirmed); });
}

void showChooser(const DialogState& state, const Invocation& call, bool saving) {
  FileDialogRequest request = parseFileDialogArgs(call.args);
  // The answer follows the recording, so the page's next file call already finds the pick in scope.
  auto record = [responder = call.responder, request, saving](const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
      // The page speaks UTF-8 only; a path it cannot name it cannot use either.
      if (!isValidUtf8(path)) return responder.reject("the picked path is not valid UTF-8: " + toValidUtf8(path));
    }
    recordPicks(*sharedPickedPaths(), paths, request.directory && !saving, request.recursive);
    responder.resolve(pickResult(paths, request.multiple && !saving));
  };
  auto picked = [queue = state.picks, record](std::vector<std::string> paths) {
    queue->post([record, paths = std::move(paths)] { record(paths); });
  };
  state.dialogs->showChooser(request, saving, state.parent(), std::move(picked));
}

}  // namespace

window::CommandFamily makeDialogFamilyWith(std::shared_ptr<NativeDialogs> dialogs) {
  auto state = std::make_shared<DialogState>();
  state->dialogs = std::move(dialogs);
  window::CommandFamily family;
  family.name = "dialog";
  family.pageScript = window::dialogPageScript();
  family.setup = [state](window::ShellHandle& shell, const Json&) { state->shell = &shell; };
  family.teardown = [state] { state->picks->finish(); };
  family.commands["message"] = [state](const Invocation& call) { showMessage(*state, call); };
  family.commands["open"] = [state](const Invocation& call) { showChooser(*state, call, false); };
  family.commands["save"] = [state](const Invocation& call) { showChooser(*state, call, true); };
  return family;
}

}  // namespace velmora::families::dialog
