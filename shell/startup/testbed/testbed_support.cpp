/*
 * Helpers shared by the test bed programs: they read the environment, print report lines, pack a
 * page folder into an asset store, open the probe commands to the page and read the texts of a
 * visible dialog. The dialog reader polls from the GTK main loop, so it answers only while that
 * loop runs. The packed store and the access list are built on first use and kept until the
 * process ends.
 */
#include "startup/testbed/testbed_support.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "context/access/command_access_list.h"
#include "context/pack/asset_pack.h"

namespace velmora::testbed {
namespace {

struct DialogTexts {
  window::Responder responder;
  int attempts = 0;
};

// Walks the widget tree depth first and skips hidden branches. A labelled button ends its branch,
// since the label widget inside it would add the same text twice.
void collectTexts(GtkWidget* widget, gpointer data) {
  auto* texts = static_cast<window::Json*>(data);
  if (!gtk_widget_get_visible(widget)) return;
  if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget))) {
    texts->push_back(gtk_button_get_label(GTK_BUTTON(widget)));
    return;
  }
  if (GTK_IS_LABEL(widget)) {
    const char* text = gtk_label_get_text(GTK_LABEL(widget));
    if (text && *text) texts->push_back(text);
    return;
  }
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), collectTexts, data);
}

gboolean answerDialogTexts(gpointer data) {
  auto* pending = static_cast<DialogTexts*>(data);
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* dialog = nullptr;
  for (GList* item = windows; item; item = item->next) {
    if (GTK_IS_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) dialog = GTK_WIDGET(item->data);
  }
  g_list_free(windows);
  // Polled every 100 ms, so after 150 tries, about 15 seconds, the wait ends and the answer is an
  // empty list.
  if (!dialog && ++pending->attempts < 150) return G_SOURCE_CONTINUE;
  window::Json texts = window::Json::array();
  if (dialog) collectTexts(dialog, &texts);
  pending->responder.resolve(texts);
  delete pending;
  return G_SOURCE_REMOVE;
}

}  // namespace

void answerShownDialogTexts(window::Responder responder) {
  g_timeout_add(100, answerDialogTexts, new DialogTexts{std::move(responder)});
}

void printLine(const std::string& tag, const window::Json& value) {
  std::printf("%s %s\n", tag.c_str(), value.dump().c_str());
  std::fflush(stdout);
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void allowProbeBesideProgramAccess(window::ApplicationBuilder& builder) {
  static const access::CommandAccessList programList = access::buildProgramAccessList();
  builder.setAccessCheck([](std::string_view key, const access::CallingPage& page) {
    // Both conditions must hold: a probe key from a page outside the asset origin falls through to
    // the program's list.
    if (key.starts_with("plugin:probe|") && isAssetOriginUrl(page.pageUrl)) {
      access::AccessDecision allowed;
      allowed.allowed = true;
      return allowed;
    }
    return programList.check(key, page);
  });
}

const EmbeddedAssetStore& pageStoreFromEnvironment() {
  // Quality 1: packing runs at every start, and the page is a test's.
  static const auto owned = [] {
    const std::filesystem::path dir = environment("VELMORA_TESTBED_PAGE_DIR");
    if (dir.empty() || !std::filesystem::exists(dir / "index.html")) {
      std::fprintf(stderr, "test bed: VELMORA_TESTBED_PAGE_DIR must name a folder with an index.html\n");
      std::_Exit(2);
    }
    // Kept in a static, so the returned reference stays valid and later calls do not pack again.
    return std::make_unique<pack::OwnedAssetStore>(pack::buildAssetPack(pack::collectFiles(dir), {.seed = 1, .quality = 1}));
  }();
  return owned->store();
}

void exitWith(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace velmora::testbed
