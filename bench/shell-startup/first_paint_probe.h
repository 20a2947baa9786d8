#pragma once
// Reports the page's first contentful paint: prints "FIRST_PAINT" on standard
// output and ends the process, so one run measures exactly one start-up.
typedef struct _WebKitWebView WebKitWebView;

void attachFirstPaintProbe(WebKitWebView* webview);
