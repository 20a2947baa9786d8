// The shell over a page the test builds at run time (the reader's fixture
// page), for the desktop end-to-end tests of mail bodies in WebKitGTK: the
// page is packed in memory from VELMORA_TESTBED_PAGE_DIR and served through
// the real asset scheme with the program's own context, so it runs under the
// same content security policy as the web client. Remote images are allowed
// there only over https, so the test's https server uses a throw-away
// certificate; this test bed alone trusts it, for the one host named in
// VELMORA_TESTBED_TLS_HOST, from the PEM file in VELMORA_TESTBED_TLS_CERT.
// The program's families answer the page (downloads are written through the fs
// commands). The test reads the page through the web view's remote inspector.
// SIGUSR2 hides the main window, as a user sends it to the background. A probe
// family answers the texts of a dialog the shell shows ("plugin:probe|dialog_texts").
#include <gio/gio.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "context/shell_context.h"
#include "families/family_factories.h"
#include "startup/run_shell.h"
#include "startup/testbed/testbed_support.h"
#include "window/gtk_native_window.h"
#include "window/gtk_window_system.h"

namespace {

using velmora::testbed::environment;

void trustTestCertificate(WebKitWebView* webview) {
  const std::string file = environment("VELMORA_TESTBED_TLS_CERT");
  const std::string host = environment("VELMORA_TESTBED_TLS_HOST");
  if (file.empty() || host.empty()) return;
  GError* error = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_file(file.c_str(), &error);
  if (!certificate) {
    std::fprintf(stderr, "reader test bed: cannot read %s: %s\n", file.c_str(), error ? error->message : "unknown");
    g_clear_error(&error);
    std::_Exit(2);
  }
  webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(webview), certificate, host.c_str());
  g_object_unref(certificate);
}

gboolean hideMainWindow(gpointer data) {
  auto* shell = static_cast<velmora::window::GtkWindowSystem*>(data);
  if (GtkWindow* window = velmora::window::gtkWindow(shell->nativeWindow("main"))) gtk_widget_hide(GTK_WIDGET(window));
  return G_SOURCE_CONTINUE;
}

// What the test reads of the shell itself: the texts of a dialog it shows.
velmora::window::CommandFamily probeFamily() {
  velmora::window::CommandFamily family;
  family.name = "probe";
  family.commands["dialog_texts"] = [](const velmora::window::Invocation& call) {
    velmora::testbed::answerShownDialogTexts(call.responder);
  };
  return family;
}

}  // namespace

int main() {
  velmora::startup::StartupSeams seams;
  seams.assetStore = [] { return velmora::testbed::pageStoreFromEnvironment(); };
  seams.buildContext = [](velmora::EmbeddedAssetStore store) { return velmora::build_shell_context(std::move(store)); };
  // The program's own families, so the page's downloads go through the real fs commands
  // and access list.
  seams.programFamilies = [] {
    namespace families = velmora::families;
    std::vector<velmora::window::CommandFamily> list;
    list.push_back(families::makeUpdaterFamily());
    list.push_back(families::makeProcessFamily());
    list.push_back(families::makeFsFamily());
    list.push_back(families::makeDialogFamily());
    list.push_back(families::makeOpenerFamily({.interceptLinks = true}));
    list.push_back(probeFamily());
    return list;
  };
  seams.adjustBuilder = [](velmora::window::ApplicationBuilder& builder) {
    velmora::testbed::allowProbeBesideProgramAccess(builder);
  };
  seams.windowSystem = [] {
    velmora::window::GtkWindowSystemOptions options;
    // Nothing leaves the test: links the page opens are only reported.
    options.openExternally = [](const std::string& url) {
      std::printf("SYSTEM_OPEN %s\n", url.c_str());
      std::fflush(stdout);
    };
    options.dataFolderName = "com.velmora.mail.reader-testbed";
    options.onWebViewCreated = trustTestCertificate;
    auto shell = std::make_unique<velmora::window::GtkWindowSystem>(options);
    g_unix_signal_add(SIGUSR2, hideMainWindow, shell.get());
    return shell;
  };
  int code = velmora::startup::runShell(seams);
  velmora::testbed::exitWith(code);
}
