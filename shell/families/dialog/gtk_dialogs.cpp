// The dialog family's GTK half. Choosers go through GtkFileChooserNative, so
// inside a sandbox the desktop portal shows them.
#include <gtk/gtk.h>

#include <memory>

#include "families/dialog/native_dialogs.h"
#include "families/family_factories.h"
#include "window/glib_handles.h"
#include "window/gtk_native_window.h"

namespace velmora::families {
namespace dialog {
namespace {

// There is no default label, so a compiler that checks switches can point out a kind added later;
// Info leaves the switch and takes the last return.
GtkMessageType messageType(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning: return GTK_MESSAGE_WARNING;
    case MessageKind::Error: return GTK_MESSAGE_ERROR;
    case MessageKind::Info: break;
  }
  return GTK_MESSAGE_INFO;
}

// Lives from showChooser until the response. GTK leaves the reference to a native chooser with its
// creator, so this struct has to keep it while the dialog is open.
struct ChooserCall {
  std::function<void(std::vector<std::string>)> picked;
  glib::Object<GtkFileChooserNative> native;  // released with the call, once answered
};

void addFilters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& f : filters) {
    // A new filter starts with a floating reference, which the chooser takes over when it is
    // added, so nothing is released here.
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& extension : f.extensions) {
      // The extension comes without its dot: "eml" becomes "*.eml".
      gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// Takes back the call that showChooser released to the signal, so it must run once per chooser.
// The call, and with it the chooser's reference, goes when this function returns, after the paths
// were read and handed on.
void onChooserResponse(GtkNativeDialog* native, gint response, gpointer data) {
  std::unique_ptr<ChooserCall> call(static_cast<ChooserCall*>(data));
  std::vector<std::string> paths;
  // Any other response, such as cancelling or closing, leaves the list empty, and the page is then
  // answered null.
  if (response == GTK_RESPONSE_ACCEPT) {
    // The list and its strings belong to the caller: they are copied first, then freed together.
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
    for (GSList* item = files; item; item = item->next) paths.emplace_back(static_cast<char*>(item->data));
    g_slist_free_full(files, g_free);
  }
  call->picked(std::move(paths));
}

// An existing directory is opened as it is. Otherwise a save splits the path: "/home/me/a.eml"
// opens /home/me and suggests a.eml, and if that folder does not exist the name is still
// suggested. An open asks GTK to select the file itself.
void setStartingPoint(GtkFileChooser* chooser, const std::string& path, bool saving) {
  if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
  } else if (saving) {
    glib::String folder(g_path_get_dirname(path.c_str()));
    glib::String name(g_path_get_basename(path.c_str()));
    if (g_file_test(folder.get(), G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, folder.get());
    gtk_file_chooser_set_current_name(chooser, name.get());
  } else {
    gtk_file_chooser_set_filename(chooser, path.c_str());
  }
}

class GtkDialogs final : public NativeDialogs {
 public:
  void showMessage(const MessageRequest& request, window::NativeWindow owner,
                   std::function<void(bool)> closed) override {
    GtkWindow* parent = window::gtkWindow(owner);
    // "%s" keeps the text literal: no format directives, no markup.
    GtkWidget* box = gtk_message_dialog_new(parent, parent ? GTK_DIALOG_MODAL : GTK_DIALOG_DESTROY_WITH_PARENT,
                                            messageType(request.kind), GTK_BUTTONS_OK, "%s", request.message.c_str());
    gtk_window_set_title(GTK_WINDOW(box), request.title.c_str());
    // A message box is as large as its text, centred on the main window.
    gtk_window_set_resizable(GTK_WINDOW(box), FALSE);
    gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER_ON_PARENT);
    using Closed = std::function<void(bool)>;
    // The callback is moved out before the box is destroyed, since its storage goes with the
    // signal connection; the box is gone by the time the answer runs. Closing the window without
    // the button gives another response and so answers false.
    g_signal_connect_data(box, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer data) {
                            bool confirmed = response == GTK_RESPONSE_OK;
                            Closed done = std::move(*static_cast<Closed*>(data));
                            gtk_widget_destroy(GTK_WIDGET(dialog));
                            if (done) done(confirmed);
                          }),
                          new Closed(std::move(closed)),
                          [](gpointer data, GClosure*) { delete static_cast<Closed*>(data); },
                          static_cast<GConnectFlags>(0));
    // Returns at once with no nested main loop; the answer comes later through the response
    // signal.
    gtk_widget_show(box);
  }

  void showChooser(const FileDialogRequest& request, bool saving, window::NativeWindow owner,
                   std::function<void(std::vector<std::string>)> picked) override {
    // Saving is tested first, so a save that also asks for a directory still shows a save chooser.
    GtkFileChooserAction action = saving              ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                      : GTK_FILE_CHOOSER_ACTION_OPEN;
    // GTK's stock words, through its own translations: in the language the page shows.
    const char* accept = saving ? "_Save" : (request.directory ? "_Select" : "_Open");
    GtkFileChooserNative* native =
        gtk_file_chooser_native_new(request.title.empty() ? nullptr : request.title.c_str(), window::gtkWindow(owner),
                                    action, g_dgettext("gtk30", accept), g_dgettext("gtk30", "_Cancel"));
    auto call = std::make_unique<ChooserCall>(ChooserCall{std::move(picked), glib::adopt(native)});
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    // Multiple selection is for opening only; a save names one path.
    if (!saving) gtk_file_chooser_set_select_multiple(chooser, request.multiple);
    if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (request.defaultPath) setStartingPoint(chooser, *request.defaultPath, saving);
    addFilters(chooser, request.filters);
    // Ownership passes to the signal here and returns in onChooserResponse. The handler is
    // connected before the dialog shows, so no response can be missed.
    g_signal_connect(native, "response", G_CALLBACK(onChooserResponse), call.release());
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
  }
};

}  // namespace

std::shared_ptr<NativeDialogs> gtkNativeDialogs() { return std::make_shared<GtkDialogs>(); }

}  // namespace dialog

window::CommandFamily makeDialogFamily() { return dialog::makeDialogFamilyWith(dialog::gtkNativeDialogs()); }

}  // namespace velmora::families
