// The shell as the desktop end-to-end tests drive it: the real start-up with
// the probe page instead of the web client, a "probe" family through which
// the page reports what it saw (one "PROBE {json}" line per report on standard
// output), and recorders in place of the system's link handler and message
// box. VELMORA_TESTBED_CASE picks a variant: "second-window" adds a window
// labelled "second"; "context-failure" makes the context fail. SIGUSR2 closes
// the main window the way its close button does.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "context/shell_context.h"
#include "families/family_factories.h"
#include "startup/run_shell.h"
#include "startup/testbed/testbed_support.h"
#include "window/gtk_native_window.h"
#include "window/gtk_window_system.h"
#include "window/page_scripts.h"

namespace velmora {
EmbeddedAssetStore probeAssetStore();
}

namespace {

using velmora::window::CommandFamily;
using velmora::window::Invocation;
using velmora::testbed::environment;
using velmora::testbed::printLine;
using velmora::window::Json;

std::string testCase() {
  const char* value = std::getenv("VELMORA_TESTBED_CASE");
  return value ? value : "";
}

CommandFamily probeFamily() {
  CommandFamily family;
  family.name = "probe";
  family.commands["report"] = [](const Invocation& call) {
    printLine("PROBE", Json{{"window", call.caller.windowLabel}, {"name", call.args.at("name")},
                            {"value", call.args.value("value", Json())}});
    call.resolve(nullptr);
  };
  family.commands["echo_raw"] = [](const Invocation& call) {
    call.resolve(Json{{"body", call.rawBody.value_or("")}, {"path", call.headers.count("path") ? call.headers.at("path") : ""}});
  };
  return family;
}

// Stand-ins that record instead of reaching the desktop.
CommandFamily recordingDialog() {
  CommandFamily family = velmora::families::makeDialogFamily();
  family.commands["message"] = [](const Invocation& call) {
    printLine("DIALOG", call.args);
    call.resolve("Ok");
  };
  return family;
}

CommandFamily recordingOpener() {
  CommandFamily family = velmora::families::makeOpenerFamily({.interceptLinks = true});
  family.commands["open_url"] = [](const Invocation& call) {
    printLine("OPEN_URL", call.args.at("url"));
    call.resolve(nullptr);
  };
  return family;
}

gboolean closeMainWindow(gpointer data) {
  auto* shell = static_cast<velmora::window::GtkWindowSystem*>(data);
  if (GtkWindow* window = velmora::window::gtkWindow(shell->nativeWindow("main"))) gtk_window_close(window);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
  const std::string variant = testCase();
  velmora::startup::StartupSeams seams;
  seams.assetStore = [] { return velmora::probeAssetStore(); };
  seams.buildContext = [variant](velmora::EmbeddedAssetStore store) {
    if (variant == "context-failure") throw std::runtime_error("the configuration's version text does not parse");
    velmora::ShellContext context = velmora::build_shell_context(std::move(store));
    if (variant == "second-window") {
      velmora::MainWindowSettings second;
      second.label = "second";
      second.url = "second.html";
      second.title = "Second";
      second.width = 400;
      second.height = 300;
      context.config.windowSettings.push_back(second);
    }
    return context;
  };
  seams.programFamilies = [] {
    std::vector<CommandFamily> list;
    list.push_back(velmora::families::makeUpdaterFamily());
    list.push_back(velmora::families::makeProcessFamily());
    list.push_back(velmora::families::makeFsFamily());
    list.push_back(recordingDialog());
    list.push_back(recordingOpener());
    list.push_back(probeFamily());
    return list;
  };
  seams.windowSystem = [] {
    velmora::window::GtkWindowSystemOptions options;
    options.openExternally = [](const std::string& url) { printLine("SYSTEM_OPEN", url); };
    auto shell = std::make_unique<velmora::window::GtkWindowSystem>(options);
    g_unix_signal_add(SIGUSR2, closeMainWindow, shell.get());
    return shell;
  };
  seams.adjustBuilder = [](velmora::window::ApplicationBuilder& builder) {
    // The probe answers the probe page wherever it runs on the asset origin;
    // every other key goes through the program's own access list.
    velmora::testbed::allowProbeBesideProgramAccess(builder);
  };
  int code = velmora::startup::runShell(seams);
  velmora::testbed::exitWith(code);
}
