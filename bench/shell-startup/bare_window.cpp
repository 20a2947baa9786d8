// The baseline: one GTK window with one web view that serves the same packed
// store over the same scheme with the same engine settings (persistent data
// folders, sandboxed web process, the same painter), and nothing else of the shell. The client
// paints the desktop screen only where the shell's bridge object exists, so the
// baseline defines a stand-in that refuses every call: both paint one screen.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "context/asset_serving.h"
#include "context/embedded_assets.h"
#include "context/shell_config.h"
#include "first_paint_probe.h"
#include "window/painting_choice.h"

namespace {

struct Served {
  velmora::EmbeddedAssetStore store;
  velmora::AssetServingOptions options;
};

// Defined before any page script runs, like the shell's own bridge.
constexpr const char* kBridgeStandIn = R"js(
Object.defineProperty(window, 'ShellBridge', {
  value: Object.freeze({ invoke: () => Promise.reject('the baseline window has no native commands') }),
});
)js";

void addBridgeStandIn(WebKitWebView* webview) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(webview);
  WebKitUserScript* script = webkit_user_script_new(kBridgeStandIn, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

void onRequest(WebKitURISchemeRequest* request, gpointer data) {
  auto* served = static_cast<Served*>(data);
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  std::string path = uri.substr(std::string(velmora::kAssetOrigin).size());
  velmora::AssetResponse answer = velmora::serveAsset(served->store, path.empty() ? "/" : path, served->options);
  GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  webkit_uri_scheme_response_set_content_type(response, answer.contentType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

int main() {
  velmora::window::paintOnCpuWithoutGpu();
  gtk_init(nullptr, nullptr);
  static Served served{velmora::embeddedAssetStore(), {}};
  served.options.contentSecurityPolicy = velmora::makeContentSecurityPolicy(velmora::compiledBuildHosts());

  gchar* dataDir = g_build_filename(g_get_user_data_dir(), "com.velmora.mail", nullptr);
  gchar* cacheDir = g_build_filename(g_get_user_cache_dir(), "com.velmora.mail", nullptr);
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", dataDir, "base-cache-directory", cacheDir, nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_register_uri_scheme(context, "velmora", onRequest, &served, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "velmora");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "velmora");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  auto* webview = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  addBridgeStandIn(webview);
  attachFirstPaintProbe(webview);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(webview));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(webview, "velmora://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  g_free(dataDir);
  g_free(cacheDir);
  return 0;
}
