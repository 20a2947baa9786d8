#include "window/gtk_window_system.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "context/asset_serving.h"
#include "window/bridge_names.h"
#include "window/glib_handles.h"
#include "window/gtk_native_window.h"
#include "window/byte_tickets.h"
#include "window/invoke_key.h"
#include "window/navigation_policy.h"
#include "window/native_texts.h"
#include "window/notification_permission.h"
#include "window/shell_folders.h"
#include "window/single_instance.h"
#include "window/painting_choice.h"
#include "window/page_scripts.h"

namespace velmora::window {

namespace {

constexpr const char* kScheme = "velmora";

struct Task {
  std::function<void()> run;
};

gboolean runTask(gpointer data) {
  runMainThreadTask(static_cast<Task*>(data)->run);
  return G_SOURCE_REMOVE;
}

void deleteTask(gpointer data) { delete static_cast<Task*>(data); }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (g_ascii_tolower(a[i]) != g_ascii_tolower(b[i])) return false;
  return true;
}

// The start page: "index.html" opens the origin's root so that the client's
// first route is "/"; any other page is resolved against the origin.
std::string startAddress(const std::string& url) {
  if (url == "index.html") return std::string(kAssetOrigin) + "/";
  if (url.find("://") != std::string::npos) return url;
  return std::string(kAssetOrigin) + (url.starts_with("/") ? "" : "/") + url;
}

void finishWithError(WebKitURISchemeRequest* request, const char* message) {
  glib::Owned<GError, g_error_free> error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

// Answers a request of the asset scheme with a body the response owns.
void finishWith(WebKitURISchemeRequest* request, int status, const std::string& contentType,
                const std::vector<std::pair<std::string, std::string>>& extraHeaders, std::string body) {
  auto* owned = new std::string(std::move(body));
  glib::Bytes bytes(g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               [](gpointer text) { delete static_cast<std::string*>(text); }, owned));
  auto stream = glib::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response =
      glib::adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  // The engine takes the type only from here; a Content-Type header is ignored.
  webkit_uri_scheme_response_set_content_type(response.get(), contentType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : extraHeaders)
    if (!iequals(name, "Content-Type")) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers over
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finishBytes(WebKitURISchemeRequest* request, BytesAnswer answer) {
  finishWith(request, answer.status, answer.contentType, {{"Cache-Control", "no-store"}}, std::move(answer.body));
}

// An upload's body, read chunk by chunk off the main loop's back.
struct UploadRead {
  glib::Object<WebKitURISchemeRequest> request;
  glib::Object<GInputStream> stream;
  ByteTicketStore* store;
  std::string owner;
  std::string bytes;
};

constexpr gsize kUploadChunk = 1 << 20;

void readUploadChunk(std::unique_ptr<UploadRead> read);

void onUploadChunk(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<UploadRead> read(static_cast<UploadRead*>(data));
  glib::Error error;
  glib::Bytes chunk(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, error.out()));
  if (!chunk) {
    webkit_uri_scheme_request_finish_error(read->request.get(), error.get());
    return;
  }
  gsize size = 0;
  const auto* piece = static_cast<const char*>(g_bytes_get_data(chunk.get(), &size));
  if (size > 0) read->bytes.append(piece, size);
  // Done, or already over the cap: the store says which.
  if (size == 0 || read->bytes.size() > read->store->limits().maxBytes) {
    finishBytes(read->request.get(), answerUpload(*read->store, std::move(read->owner), std::move(read->bytes)));
    return;
  }
  readUploadChunk(std::move(read));
}

void readUploadChunk(std::unique_ptr<UploadRead> read) {
  GInputStream* stream = read->stream.get();
  g_input_stream_read_bytes_async(stream, kUploadChunk, G_PRIORITY_DEFAULT, nullptr, onUploadChunk, read.release());
}

// The reserved address: uploads of call bodies and downloads of byte
// results, for the shell's own windows with this run's invoke key only.
void answerBytesRequest(GtkWindowSystem* system, const WebViewSetup& setup, WebKitURISchemeRequest* request,
                        const BytesRequest& route) {
  const ShellWindow* sw = system->findByWebView(webkit_uri_scheme_request_get_web_view(request));
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const std::string keyHeader(kBytesKeyHeader);
  const char* key = headers ? soup_message_headers_get_one(headers, keyHeader.c_str()) : nullptr;
  if (!sw || !setup.byteTickets || route.route == BytesRoute::NotFound || !key ||
      !invokeKeyMatches(setup.invokeKey, key)) {
    finishBytes(request, notFoundAnswer());
    return;
  }
  if (route.route == BytesRoute::Download) {
    finishBytes(request, answerDownload(*setup.byteTickets, sw->label, route.ticket));
    return;
  }
  glib::Object<GInputStream> body(webkit_uri_scheme_request_get_http_body(request));  // ours to release
  if (!body) {
    finishBytes(request, answerUpload(*setup.byteTickets, sw->label, {}));
    return;
  }
  // The read keeps the request alive until it is answered.
  readUploadChunk(std::unique_ptr<UploadRead>(
      new UploadRead{glib::retain(request), std::move(body), setup.byteTickets, sw->label, {}}));
}

void onAssetRequest(WebKitURISchemeRequest* request, gpointer data) {
  auto* system = static_cast<GtkWindowSystem*>(data);
  const WebViewSetup* setup = system->schemeSetup();
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  if (!setup || !isAssetOriginUrl(uri)) {
    finishWithError(request, "no such asset");
    return;
  }
  std::string path = uri.substr(kAssetOrigin.size());
  if (path.empty()) path = "/";

  const char* method = webkit_uri_scheme_request_get_http_method(request);
  BytesRequest bytes = routeBytesRequest(method ? method : "GET", path);
  if (bytes.route != BytesRoute::NotReserved) {
    answerBytesRequest(system, *setup, request, bytes);
    return;
  }

  // One cache for the process: the store and the configured policy never change while it runs.
  static const auto pageCache = std::make_shared<PagePolicyCache>();
  AssetServingOptions options;
  options.contentSecurityPolicy = setup->context->config.contentSecurityPolicy;
  options.origin = std::string(kAssetOrigin);
  options.pageCache = pageCache;
  AssetResponse answer = serveAsset(setup->context->assets, path, options);
  finishWith(request, answer.status, answer.contentType, answer.headers,
             std::string(answer.body.begin(), answer.body.end()));
}

gboolean onBridgeMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* sw = static_cast<ShellWindow*>(data);
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "invalid bridge message");
    return TRUE;
  }
  Result<BridgeMessage> message = parseBridgeMessage(glib::String(jsc_value_to_string(value)).get());
  if (!message) {
    webkit_script_message_reply_return_error_message(reply, message.refusal().c_str());
    return TRUE;
  }

  // Window and page come from the engine; the page only says what it calls.
  const char* uri = webkit_web_view_get_uri(sw->webview);
  CallerIdentity caller;
  caller.windowLabel = sw->label;
  caller.webviewLabel = sw->label;
  caller.pageUrl = uri ? uri : "";
  caller.origin = originOf(caller.pageUrl);
  caller.pageId = sw->pageId;

  // The reply and its script context live until the answer is given, whichever thread gives it.
  struct PendingReply {
    glib::Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply;
    glib::Object<JSCContext> context;
  };
  auto pending = std::make_shared<PendingReply>(
      PendingReply{glib::Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref>(
                       webkit_script_message_reply_ref(reply)),
                   glib::retain(jsc_value_get_context(value))});
  GtkWindowSystem* owner = sw->owner;
  Responder responder([owner, pending](CommandReply answer) {
    owner->postToMain([pending, answer = std::move(answer)] {
      WebKitScriptMessageReply* reply = pending->reply.get();
      JSCContext* jsContext = pending->context.get();
      if (answer.ok && answer.bytesTicket) {
        // An object rather than JSON text tells the forwarder to fetch bytes.
        auto result = glib::adopt(jsc_value_new_object(jsContext, nullptr, nullptr));
        auto ticket = glib::adopt(jsc_value_new_string(jsContext, answer.bytesTicket->c_str()));
        jsc_value_object_set_property(result.get(), "bytesTicket", ticket.get());
        webkit_script_message_reply_return_value(reply, result.get());
      } else if (answer.ok) {
        std::string json = answer.value.dump(-1, ' ', false, Json::error_handler_t::replace);
        auto result = glib::adopt(jsc_value_new_string(jsContext, json.c_str()));
        webkit_script_message_reply_return_value(reply, result.get());
      } else {
        webkit_script_message_reply_return_error_message(reply, answer.message.c_str());
      }
    });
  });

  ChannelHub* hub = sw->setup->channels;
  PageRef page{sw->label, sw->pageId};
  sw->setup->dispatcher->dispatch(std::move(message).value(), caller, std::move(responder),
                                  [hub, page](const Json& arg) { return hub->channelFor(arg, page); });
  return TRUE;
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* sw = static_cast<ShellWindow*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  NavigationRequest request;
  request.kind = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? NavigationKind::NewWindow
                                                                        : NavigationKind::Navigation;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  request.url = uri ? uri : "";
  request.userGesture = webkit_navigation_action_is_user_gesture(action);
  NavigationDecision verdict = decideNavigation(request, sw->setup->openerAllows);
  switch (verdict.verdict) {
    case NavigationVerdict::Allow:
      webkit_policy_decision_use(decision);
      break;
    case NavigationVerdict::OpenExternally:
      webkit_policy_decision_ignore(decision);
      sw->owner->openExternally(verdict.url);
      break;
    case NavigationVerdict::Ignore:
      webkit_policy_decision_ignore(decision);
      break;
  }
  return TRUE;
}

// No page ever gets a second web view: new windows go through the policy above.
GtkWidget* onCreateWebView(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The page's Notification.permission starts from the answer the user gave in an earlier run.
void onInitializeNotificationPermissions(WebKitWebContext* context, gpointer data) {
  const auto* path = static_cast<const std::string*>(data);
  const NotificationDecision decision = readNotificationDecision(*path);
  if (decision == NotificationDecision::Unset) return;
  std::string origin(kAssetOrigin);
  glib::Owned<WebKitSecurityOrigin, webkit_security_origin_unref> app(webkit_security_origin_new_for_uri(origin.c_str()));
  glib::List allowed(decision == NotificationDecision::Allowed ? g_list_append(nullptr, app.get()) : nullptr);
  glib::List blocked(decision == NotificationDecision::Blocked ? g_list_append(nullptr, app.get()) : nullptr);
  webkit_web_context_initialize_notification_permissions(context, allowed.get(), blocked.get());
}

struct PendingPermission {
  glib::Object<WebKitPermissionRequest> request;
  const std::string* path;
};

void onPermissionResponse(GtkDialog* dialog, int response, gpointer data) {
  auto* pending = static_cast<PendingPermission*>(data);
  WebKitPermissionRequest* request = pending->request.get();
  if (response == GTK_RESPONSE_ACCEPT) {
    webkit_permission_request_allow(request);
    writeNotificationDecision(*pending->path, NotificationDecision::Allowed);
  } else if (response == GTK_RESPONSE_REJECT) {
    webkit_permission_request_deny(request);
    writeNotificationDecision(*pending->path, NotificationDecision::Blocked);
  } else {
    // Closed without an answer: nothing is kept, so the next start asks again.
    webkit_permission_request_deny(request);
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// The page may ask to show notifications (new mail); the user answers in a dialog of the
// window, and the answer is kept. Every other permission (camera, location, ...) is refused:
// the client never asks for them.
gboolean onPermissionRequest(WebKitWebView* webview, WebKitPermissionRequest* request, gpointer data) {
  if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  const auto* path = static_cast<const std::string*>(data);
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(webview));
  // In the language the page shows, like the rest of what the user reads.
  const NotificationPromptTexts& texts = notificationPromptTexts(nativeLanguage());
  GtkWidget* dialog = gtk_message_dialog_new(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr,
                                             static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", texts.question);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", texts.explanation);
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), texts.block, GTK_RESPONSE_REJECT, texts.allow, GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  // Answered when the user responds, so the event loop (and the bridge) keeps running meanwhile.
  auto* pending = new PendingPermission{glib::retain(request), path};
  g_signal_connect_data(dialog, "response", G_CALLBACK(onPermissionResponse), pending,
                        [](gpointer data, GClosure*) { delete static_cast<PendingPermission*>(data); },
                        static_cast<GConnectFlags>(0));
  gtk_widget_show(dialog);
  return TRUE;
}

// A click on one of the page's notifications in the desktop's notification list brings its
// window to the front, focused (the page's own click handler opens the message).
void onNotificationClicked(WebKitNotification*, gpointer webview) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(webview));
  if (GTK_IS_WINDOW(top)) gtk_window_present_with_time(GTK_WINDOW(top), GDK_CURRENT_TIME);
}

void onPageClosedNotification(WebKitNotification* notification, gpointer data) {
  static_cast<DesktopNotifications*>(data)->close(webkit_notification_get_id(notification));
}

// The shell hands the notification to the desktop's service itself rather than leaving it
// to the engine, which gives up on a service that does not answer within a few
// milliseconds, as a busy desktop's often does not. A click there comes back to the page.
gboolean onShowNotification(WebKitWebView* webview, WebKitNotification* notification, gpointer data) {
  auto* notifications = static_cast<DesktopNotifications*>(data);
  if (!notifications) return FALSE;
  g_signal_connect_object(notification, "clicked", G_CALLBACK(onNotificationClicked), webview, static_cast<GConnectFlags>(0));
  g_signal_connect(notification, "closed", G_CALLBACK(onPageClosedNotification), notifications);
  std::shared_ptr<WebKitNotification> held(WEBKIT_NOTIFICATION(g_object_ref(notification)), g_object_unref);
  const auto text = [](const char* value) { return std::string(value ? value : ""); };
  notifications->show(webkit_notification_get_id(notification),
                      {text(webkit_notification_get_title(notification)), text(webkit_notification_get_body(notification)),
                       text(webkit_notification_get_tag(notification)), notificationOpenLabel(nativeLanguage()),
                       [held] { webkit_notification_clicked(held.get()); },
                       [held] { webkit_notification_close(held.get()); }});
  return TRUE;
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* sw = static_cast<ShellWindow*>(data);
  ++sw->pageId;
  // What the previous document left (channel messages, resources) goes with it.
  if (sw->setup->pageShown) sw->setup->pageShown({sw->label, sw->pageId});
}

void onWindowDestroyed(GtkWidget*, gpointer data) {
  auto* sw = static_cast<ShellWindow*>(data);
  sw->window = nullptr;
  sw->webview = nullptr;
  if (sw->setup->windowGone) sw->setup->windowGone(sw->label);
  GtkWindowSystem* owner = sw->owner;
  std::string label = sw->label;
  owner->postToMain([owner, label] { owner->forget(label); });
}

gboolean onLaterStart(gint, GIOCondition, gpointer data) {
  static_cast<GtkWindowSystem*>(data)->answerLaterStart();
  return G_SOURCE_CONTINUE;
}

// The page's language, as its script reports it at load and at each change.
void onPageLanguage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  glib::String language(jsc_value_to_string(value));
  setNativeLanguage(language.get());
}

gboolean onQuitSignal(gpointer data) {
  static_cast<GtkWindowSystem*>(data)->quit(0);
  return G_SOURCE_CONTINUE;
}

void defaultOpenExternally(const std::string& url) {
  glib::Error error;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, error.out()))
    std::fprintf(stderr, "[opener] could not open %s: %s\n", url.c_str(), error.message());
}

void addScript(WebKitUserContentManager* manager, const std::string& source, const char* world) {
  // The bridge goes into the shell's own pages only (top frame only).
  static const std::string allowPattern = std::string(kAssetOrigin) + "/*";
  static const char* const allow[] = {allowPattern.c_str(), nullptr};
  glib::Owned<WebKitUserScript, webkit_user_script_unref> script(
      world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, allow, nullptr)
            : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
  webkit_user_content_manager_add_script(manager, script.get());
}

}  // namespace

GtkWindowSystem::GtkWindowSystem(GtkWindowSystemOptions options) : options_(std::move(options)) {
  if (!options_.openExternally) options_.openExternally = defaultOpenExternally;
}

GtkWindowSystem::~GtkWindowSystem() = default;

void GtkWindowSystem::createEventLoop(const ShellConfig& config) {
  // Before GTK starts: the program name becomes the windows' class (X11) and
  // application id (Wayland), which the launcher entry's StartupWMClass and
  // file name match, so launchers show the program's icon and end their
  // start-up feedback when the window appears.
  g_set_prgname(config.identifier.c_str());
  g_set_application_name(config.productName.value_or(config.identifier).c_str());
  paintOnCpuWithoutGpu();
  if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("cannot open the display");
  // GTK derives the class from the name with a capital first letter while it starts; the
  // launcher entry names the identifier exactly.
  gdk_set_program_class(config.identifier.c_str());
  // Named as the launcher entry is, so the desktop groups and labels them as this program's.
  notifications_ = std::make_unique<DesktopNotifications>(g_get_application_name(), config.identifier);
}

int GtkWindowSystem::run(std::function<void()> onReady) {
  g_unix_signal_add(SIGTERM, onQuitSignal, this);
  g_unix_signal_add(SIGINT, onQuitSignal, this);
  guint laterStarts = options_.instance ? g_unix_fd_add(options_.instance->fd(), G_IO_IN, onLaterStart, this) : 0;
  running_ = true;
  postToMain(std::move(onReady));
  gtk_main();
  running_ = false;
  if (laterStarts) g_source_remove(laterStarts);
  // Ending: a restart's new process takes the profile over at once.
  options_.instance.reset();
  return exitCode_.load();
}

void GtkWindowSystem::answerLaterStart() {
  if (!options_.instance) return;
  while (auto request = options_.instance->takeRequest()) {
    std::printf("[shell] a later start on this profile handed over %zu argument(s); bringing the window to the front\n",
                request->size() > 0 ? request->size() - 1 : 0);
    std::fflush(stdout);
    if (windows_.empty()) continue;
    GtkWindow* window = windows_.begin()->second->window;
    if (window) gtk_window_present_with_time(window, GDK_CURRENT_TIME);
  }
}

void GtkWindowSystem::postToMain(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, runTask, new Task{std::move(task)}, deleteTask);
}

void GtkWindowSystem::quit(int exitCode) {
  exitCode_.store(exitCode);
  postToMain([] {
    if (gtk_main_level() > 0) gtk_main_quit();
  });
}

void GtkWindowSystem::openExternally(const std::string& url) const { options_.openExternally(url); }

WebKitWebContext* GtkWindowSystem::webContext(const WebViewSetup& setup) {
  if (context_) return context_;
  schemeSetup_ = &setup;
  // Fixed folders keep local storage and IndexedDB across runs, in the shell's own
  // folders, out of the page's reach.
  const ShellFolders folders = shellFolders(access::SystemFolders::fromEnvironment(), options_.dataFolderName);
  moveLegacyShellState(folders);
  auto data = glib::adopt(webkit_website_data_manager_new("base-data-directory", folders.webData.c_str(),
                                                          "base-cache-directory", folders.webCache.c_str(), nullptr));
  // Kept for the whole run: every web view of the process shares it.
  context_ = webkit_web_context_new_with_website_data_manager(data.get());
  webkit_web_context_set_sandbox_enabled(context_, TRUE);
  notificationDecisionPath_ = folders.notificationDecision;
  g_signal_connect(context_, "initialize-notification-permissions", G_CALLBACK(onInitializeNotificationPermissions),
                   &notificationDecisionPath_);

  // Secure and CORS-enabled, but not local: a local scheme would make every
  // page its own sandboxed origin.
  webkit_web_context_register_uri_scheme(context_, kScheme, onAssetRequest, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  return context_;
}

void GtkWindowSystem::createWindow(const MainWindowSettings& settings, const WebViewSetup& setup) {
  if (windows_.count(settings.label)) throw std::runtime_error("a window labelled " + settings.label + " already exists");
  auto sw = std::make_unique<ShellWindow>();
  sw->label = settings.label;
  sw->setup = &setup;
  sw->owner = this;

  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  if (!window) throw std::runtime_error("the window could not be created");
  gtk_window_set_title(window, settings.title.value_or("").c_str());
  gtk_window_set_default_size(window, static_cast<int>(settings.width), static_cast<int>(settings.height));
  GdkGeometry geometry{};
  int hints = 0;
  if (settings.minWidth || settings.minHeight) {
    geometry.min_width = static_cast<int>(settings.minWidth.value_or(0));
    geometry.min_height = static_cast<int>(settings.minHeight.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (settings.maxWidth || settings.maxHeight) {
    geometry.max_width = static_cast<int>(settings.maxWidth.value_or(G_MAXINT16));
    geometry.max_height = static_cast<int>(settings.maxHeight.value_or(G_MAXINT16));
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints) gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  gtk_window_set_resizable(window, settings.resizable);
  gtk_window_set_decorated(window, settings.decorations);
  gtk_window_set_deletable(window, settings.closable);
  gtk_window_set_keep_above(window, settings.alwaysOnTop);
  gtk_window_set_skip_taskbar_hint(window, settings.skipTaskbar);
  // Centring is up to the display server; X11 window managers honour it.
  if (settings.center && !settings.x && !settings.y) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  const RgbaImage& icon = setup.context->defaultWindowIcon;
  if (icon.width && icon.height && icon.rgba.size() >= std::size_t{icon.width} * icon.height * 4) {
    glib::Bytes pixels(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
    auto pixbuf = glib::adopt(gdk_pixbuf_new_from_bytes(pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                        static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                        static_cast<int>(icon.width * 4)));
    gtk_window_set_icon(window, pixbuf.get());
  }

  auto content = glib::adopt(webkit_user_content_manager_new());
  std::string handler(kBridgeHandlerName);
  std::string world(kBridgeWorldName);
  webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), handler.c_str(), world.c_str());
  std::string signal = "script-message-with-reply-received::" + handler;
  g_signal_connect(content.get(), signal.c_str(), G_CALLBACK(onBridgeMessage), sw.get());
  addScript(content.get(), bridgeShimScript(setup.invokeKey), nullptr);
  addScript(content.get(), bridgeForwarderScript(setup.invokeKey), world.c_str());
  const std::string languageHandler(kLanguageHandlerName);
  webkit_user_content_manager_register_script_message_handler_in_world(content.get(), languageHandler.c_str(), world.c_str());
  g_signal_connect(content.get(), ("script-message-received::" + languageHandler).c_str(), G_CALLBACK(onPageLanguage), nullptr);
  addScript(content.get(), pageLanguageScript(), world.c_str());
  for (const auto& script : setup.pageScripts) addScript(content.get(), script, nullptr);

  // The web view takes its own reference of the content manager.
  auto* webview = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webContext(setup),
                                               "user-content-manager", content.get(), nullptr));
  if (!webview) {
    gtk_widget_destroy(GTK_WIDGET(window));
    throw std::runtime_error("the web view could not be created");
  }
  WebKitSettings* web = webkit_web_view_get_settings(webview);
  webkit_settings_set_javascript_can_open_windows_automatically(web, FALSE);
  webkit_settings_set_enable_javascript(web, !settings.javascriptDisabled);
  // No back-forward cache: the window has no history to go back through, and a document kept
  // there is frozen with its storage transactions still open, so the next document's writes to
  // the same database wait on them for good.
  webkit_settings_set_enable_page_cache(web, FALSE);
#ifndef NDEBUG
  webkit_settings_set_enable_developer_extras(web, settings.devtools.value_or(true));
#else
  webkit_settings_set_enable_developer_extras(web, settings.devtools.value_or(false));
#endif
  if (settings.userAgent) webkit_settings_set_user_agent(web, settings.userAgent->c_str());

  g_signal_connect(webview, "decide-policy", G_CALLBACK(onDecidePolicy), sw.get());
  g_signal_connect(webview, "create", G_CALLBACK(onCreateWebView), sw.get());
  g_signal_connect(webview, "permission-request", G_CALLBACK(onPermissionRequest), &notificationDecisionPath_);
  g_signal_connect(webview, "load-changed", G_CALLBACK(onLoadChanged), sw.get());
  g_signal_connect(webview, "show-notification", G_CALLBACK(onShowNotification), notifications_.get());
  g_signal_connect(window, "destroy", G_CALLBACK(onWindowDestroyed), sw.get());

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(webview));
  if (options_.onWebViewCreated) options_.onWebViewCreated(webview);
  sw->window = window;
  sw->webview = webview;
  webkit_web_view_load_uri(webview, startAddress(settings.url).c_str());
  if (settings.maximized) gtk_window_maximize(window);
  if (settings.fullscreen) gtk_window_fullscreen(window);
  if (settings.visible) gtk_widget_show_all(GTK_WIDGET(window));
  windows_.emplace(settings.label, std::move(sw));
}

const ShellWindow* GtkWindowSystem::find(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() || !it->second->window ? nullptr : it->second.get();
}

const ShellWindow* GtkWindowSystem::findByWebView(const WebKitWebView* webview) const {
  if (!webview) return nullptr;
  for (const auto& [label, sw] : windows_)
    if (sw->window && sw->webview == webview) return sw.get();
  return nullptr;
}

NativeWindow GtkWindowSystem::nativeWindow(std::string_view label) const {
  const ShellWindow* sw = find(label);
  return sw ? nativeWindowOf(sw->window) : nullptr;
}

std::vector<std::string> GtkWindowSystem::windowLabels() const {
  std::vector<std::string> labels;
  for (const auto& [label, sw] : windows_)
    if (sw->window) labels.push_back(label);
  return labels;
}

void GtkWindowSystem::forget(const std::string& label) {
  windows_.erase(label);
  // The program keeps nothing alive without a window.
  if (windows_.empty() && running_) quit(0);
}

void GtkWindowSystem::deliverChannelMessage(const ChannelHub::Delivery& d) {
  const ShellWindow* sw = find(d.page.windowLabel);
  if (!sw || sw->pageId != d.page.pageId) return;  // that page is gone
  std::string script = std::string(kChannelMessageFunction) + "(" + std::to_string(d.channelId) + "," +
                       std::to_string(d.index) + "," + (d.fetchId ? "null" : d.json) + "," +
                       (d.fetchId ? std::to_string(*d.fetchId) : "null") + ")";
  std::string world(kBridgeWorldName);
  webkit_web_view_evaluate_javascript(sw->webview, script.c_str(), static_cast<gssize>(script.size()), world.c_str(),
                                      nullptr, nullptr, nullptr, nullptr);
}

std::optional<RgbaPixels> GtkWindowSystem::decodeImage(const std::string& bytes) const {
  auto loader = glib::adopt(gdk_pixbuf_loader_new());
  bool ok = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
                                    nullptr) &&
            gdk_pixbuf_loader_close(loader.get(), nullptr);
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  if (!ok) gdk_pixbuf_loader_close(loader.get(), nullptr);
  if (!pixbuf) return std::nullopt;
  // Always four channels, whatever the file held.
  auto rgba = gdk_pixbuf_get_has_alpha(pixbuf) ? glib::retain(pixbuf)
                                               : glib::adopt(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
  if (!rgba) return std::nullopt;
  const int width = gdk_pixbuf_get_width(rgba.get());
  const int height = gdk_pixbuf_get_height(rgba.get());
  const int stride = gdk_pixbuf_get_rowstride(rgba.get());
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba.get());
  RgbaPixels image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.rgba.reserve(static_cast<std::size_t>(width) * height * 4);
  for (int row = 0; row < height; ++row)
    image.rgba.insert(image.rgba.end(), pixels + static_cast<std::ptrdiff_t>(row) * stride,
                      pixels + static_cast<std::ptrdiff_t>(row) * stride + width * 4);
  return image;
}

}  // namespace velmora::window
