/*
 * Injects a script into the page's top frame that posts one message at the first contentful paint,
 * and turns that message into a printed line and the end of the process. The message text names
 * the path that saw the paint, so the output tells an engine paint entry from the animation-frame
 * fallback.
 */
#include "first_paint_probe.h"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The engine's paint timing, with two animation frames after the first
// layout as the fallback where paint entries are missing.
constexpr const char* kScript = R"js(
(() => {
  let sent = false;
  const send = (how) => {
    if (sent) return;
    sent = true;
    window.webkit.messageHandlers.benchPaint.postMessage(how);
  };
  try {
    new PerformanceObserver((list) => {
      if (list.getEntries().some((e) => e.name === 'first-contentful-paint')) send('paint-timing');
    }).observe({ type: 'paint', buffered: true });
  } catch (error) {
    document.addEventListener('DOMContentLoaded', () =>
      requestAnimationFrame(() => requestAnimationFrame(() => send('animation-frame'))));
  }
})();
)js";

void onPaint(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  char* how = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  std::printf("FIRST_PAINT %s\n", how);
  // _Exit does not flush stdio buffers, so without this flush a line bound for a pipe or file
  // would be lost.
  std::fflush(stdout);
  g_free(how);
  std::_Exit(0);
}

}  // namespace

void attachFirstPaintProbe(WebKitWebView* webview) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(webview);
  // Connected before the handler is registered, so no message can arrive without a listener. The
  // name "benchPaint" must stay the same here, in the registration and in the script.
  g_signal_connect(content, "script-message-received::benchPaint", G_CALLBACK(onPaint), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "benchPaint");
  WebKitUserScript* script = webkit_user_script_new(kScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}
