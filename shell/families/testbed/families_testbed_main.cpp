// The shell with the program's real families over a probe page that drives
// them, for the desktop end-to-end tests of the file, path, dialog and
// restart commands. The page reports through a "probe" family, one
// "PROBE {json}" line per report on standard output. Every instance first
// prints "START {json}" with its process id and arguments; an instance that
// finds the restart marker in its home folder (written by the page before it
// asks for a restart) prints that line and ends at once.
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "context/shell_context.h"
#include "families/family_factories.h"
#include "families/fs/fs_operations.h"
#include "startup/run_shell.h"
#include "startup/testbed/testbed_support.h"
#include "window/gtk_window_system.h"

namespace velmora {
EmbeddedAssetStore familiesProbeAssetStore();
}

namespace {

using velmora::window::CommandFamily;
using velmora::window::Invocation;
using velmora::testbed::environment;
using velmora::testbed::printLine;
using velmora::window::Json;

constexpr const char* kRestartMarker = ".velmora-families-restarted";

// Answers the next file chooser the way a user would: it goes to the folder
// and presses the accept button.
struct ChooserAnswer {
  std::string folder;
  int attempts = 0;
};

gboolean answerChooser(gpointer data) {
  auto* answer = static_cast<ChooserAnswer*>(data);
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* chooser = nullptr;
  for (GList* item = windows; item; item = item->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      chooser = GTK_WIDGET(item->data);
    }
  }
  g_list_free(windows);
  if (!chooser) {
    if (++answer->attempts < 100) return G_SOURCE_CONTINUE;
    delete answer;
    return G_SOURCE_REMOVE;
  }
  g_signal_connect(chooser, "current-folder-changed", G_CALLBACK(+[](GtkFileChooser* dialog, gpointer) {
                     gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
                   }),
                   nullptr);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), answer->folder.c_str());
  delete answer;
  return G_SOURCE_REMOVE;
}

CommandFamily probeFamily() {
  CommandFamily family;
  family.name = "probe";
  family.commands["report"] = [](const Invocation& call) {
    printLine("PROBE", Json{{"name", call.args.at("name")}, {"value", call.args.value("value", Json())}});
    call.resolve(nullptr);
  };
  family.commands["case"] = [](const Invocation& call) { call.resolve(environment("VELMORA_FAMILIES_CASE")); };
  // The folder the test wants picked (outside the fs scope), and the stand-in
  // user who picks it in the next chooser.
  family.commands["pick_target"] = [](const Invocation& call) { call.resolve(environment("VELMORA_FAMILIES_PICK")); };
  family.commands["dialog_texts"] = [](const Invocation& call) { velmora::testbed::answerShownDialogTexts(call.responder); };
  family.commands["answer_chooser"] = [](const Invocation& call) {
    g_timeout_add(100, answerChooser, new ChooserAnswer{call.args.at("folder").get<std::string>()});
    call.resolve(nullptr);
  };
  // The benchmark's baseline: the same whole-file write, made natively;
  // answers the time of each write in milliseconds.
  family.commands["native_write"] = [](const Invocation& call) {
    const std::string path = call.args.at("path").get<std::string>();
    const std::string bytes(call.args.at("size").get<std::size_t>(), 'x');
    Json times = Json::array();
    for (int i = 0; i < call.args.at("count").get<int>(); ++i) {
      auto start = std::chrono::steady_clock::now();
      if (auto written = velmora::families::fsops::writeFileAtomically(path, bytes); !written)
        throw velmora::window::CommandError(written.refusal());
      times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    call.resolve(times);
  };
  return family;
}

}  // namespace

int main(int argc, char** argv) {
  Json args = Json::array();
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  printLine("START", Json{{"pid", ::getpid()}, {"args", args}});
  if (std::filesystem::exists(std::filesystem::path(environment("HOME")) / kRestartMarker)) return 0;

  velmora::startup::StartupSeams seams;
  seams.assetStore = [] { return velmora::familiesProbeAssetStore(); };
  seams.buildContext = [](velmora::EmbeddedAssetStore store) { return velmora::build_shell_context(std::move(store)); };
  seams.programFamilies = [] {
    namespace families = velmora::families;
    std::vector<CommandFamily> list;
    list.push_back(families::makeUpdaterFamily());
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
