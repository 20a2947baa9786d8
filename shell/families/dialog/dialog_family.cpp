// The dialog family: message boxes and the file and folder choosers, modal
// to the main window. Choosers go through GtkFileChooserNative, so inside a
// sandbox the desktop portal shows them.
#include <gtk/gtk.h>

#include <memory>

#include "families/dialog/dialog_options.h"
#include "families/family_factories.h"
#include "families/picked_paths.h"
#include "window/glib_handles.h"
#include "window/page_scripts.h"

namespace velmora::families {
namespace {

using window::CommandError;
using window::Invocation;
using window::Json;

struct DialogState {
  window::ShellHandle* shell = nullptr;
  GtkWindow* parent() const { return shell ? shell->nativeWindow("main") : nullptr; }
};

GtkMessageType messageType(dialog::MessageKind kind) {
  switch (kind) {
    case dialog::MessageKind::Warning: return GTK_MESSAGE_WARNING;
    case dialog::MessageKind::Error: return GTK_MESSAGE_ERROR;
    case dialog::MessageKind::Info: break;
  }
  return GTK_MESSAGE_INFO;
}

void showMessage(const DialogState& state, const Invocation& call) {
  dialog::MessageRequest request;
  try {
    request = dialog::parseMessageArgs(call.args);
  } catch (const std::invalid_argument& error) {
    throw CommandError(error.what());
  }
  GtkWindow* parent = state.parent();
  // "%s" keeps the text literal: no format directives, no markup.
  GtkWidget* box = gtk_message_dialog_new(parent, parent ? GTK_DIALOG_MODAL : GTK_DIALOG_DESTROY_WITH_PARENT,
                                          messageType(request.kind), GTK_BUTTONS_OK, "%s", request.message.c_str());
  gtk_window_set_title(GTK_WINDOW(box), request.title.c_str());
  // A message box is as large as its text, centred on the main window.
  gtk_window_set_resizable(GTK_WINDOW(box), FALSE);
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER_ON_PARENT);
  auto* responder = new window::Responder(call.responder);
  g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer data) {
                     std::unique_ptr<window::Responder> r(static_cast<window::Responder*>(data));
                     gtk_widget_destroy(GTK_WIDGET(dialog));
                     r->resolve(response == GTK_RESPONSE_OK);
                   }),
                   responder);
  gtk_widget_show(box);
}

struct ChooserCall {
  window::Responder responder;
  dialog::FileDialogRequest request;
  bool saving = false;
  glib::Object<GtkFileChooserNative> native;  // released with the call, once answered
};

void addFilters(GtkFileChooser* chooser, const std::vector<dialog::FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& extension : f.extensions) {
      gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

void onChooserResponse(GtkNativeDialog* native, gint response, gpointer data) {
  std::unique_ptr<ChooserCall> call(static_cast<ChooserCall*>(data));
  std::vector<std::string> paths;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
    for (GSList* item = files; item; item = item->next) paths.emplace_back(static_cast<char*>(item->data));
    g_slist_free_full(files, g_free);
  }
  for (const std::string& path : paths) {
    // The page speaks UTF-8 only; a path it cannot name it cannot use either.
    if (!g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr)) {
      glib::String shown(g_filename_display_name(path.c_str()));
      return call->responder.reject(std::string("the picked path is not valid UTF-8: ") + shown.get());
    }
  }
  const auto& request = call->request;
  dialog::recordPicks(*sharedPickedPaths(), paths, request.directory && !call->saving, request.recursive);
  call->responder.resolve(dialog::pickResult(paths, request.multiple && !call->saving));
}

void showChooser(const DialogState& state, const Invocation& invocation, bool saving) {
  auto call = std::make_unique<ChooserCall>(ChooserCall{invocation.responder,
                                                        dialog::parseFileDialogArgs(invocation.args), saving, {}});
  const auto& request = call->request;
  GtkFileChooserAction action = saving              ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
  // GTK's stock words, through its own translations: in the language the page shows.
  const char* accept = saving ? "_Save" : (request.directory ? "_Select" : "_Open");
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(request.title.empty() ? nullptr : request.title.c_str(), state.parent(), action,
                                  g_dgettext("gtk30", accept), g_dgettext("gtk30", "_Cancel"));
  call->native = glib::adopt(native);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  if (!saving) gtk_file_chooser_set_select_multiple(chooser, request.multiple);
  if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (request.defaultPath) {
    if (g_file_test(request.defaultPath->c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, request.defaultPath->c_str());
    } else if (saving) {
      glib::String folder(g_path_get_dirname(request.defaultPath->c_str()));
      glib::String name(g_path_get_basename(request.defaultPath->c_str()));
      if (g_file_test(folder.get(), G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, folder.get());
      gtk_file_chooser_set_current_name(chooser, name.get());
    } else {
      gtk_file_chooser_set_filename(chooser, request.defaultPath->c_str());
    }
  }
  addFilters(chooser, request.filters);
  g_signal_connect(native, "response", G_CALLBACK(onChooserResponse), call.release());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace

window::CommandFamily makeDialogFamily() {
  auto state = std::make_shared<DialogState>();
  window::CommandFamily family;
  family.name = "dialog";
  family.pageScript = window::dialogPageScript();
  family.setup = [state](window::ShellHandle& shell, const Json&) { state->shell = &shell; };
  family.commands["message"] = [state](const Invocation& call) { showMessage(*state, call); };
  family.commands["open"] = [state](const Invocation& call) { showChooser(*state, call, false); };
  family.commands["save"] = [state](const Invocation& call) { showChooser(*state, call, true); };
  return family;
}

}  // namespace velmora::families
