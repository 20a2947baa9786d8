// The window and webview families: queries over the live windows (sizes and
// positions in physical pixels, as the page expects) and the two toggles the
// access list grants.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "families/family_factories.h"
#include "window/glib_handles.h"
#include "window/gtk_window_system.h"

namespace velmora::window {

namespace {

// Resolves the window a call is about: the "label" argument if given, otherwise the caller's own
// window. find() also returns null for a window already destroyed, so the window and webview
// pointers of the result are set.
const ShellWindow& target(const GtkWindowSystem& system, const Invocation& call) {
  std::string label = call.args.value("label", call.caller.windowLabel);
  const ShellWindow* sw = system.find(label);
  if (!sw) throw CommandError("window not found");
  return *sw;
}

// GDK and GTK measure in logical pixels, and the integer scale factor turns them into physical
// ones: 800x600 at scale 2 is reported as 1600x1200.
Json size(int width, int height, int scale) { return Json{{"width", width * scale}, {"height", height * scale}}; }
Json position(int x, int y, int scale) { return Json{{"x", x * scale}, {"y", y * scale}}; }

Json monitorJson(GdkMonitor* monitor) {
  // GDK may know no such monitor, for example when no primary one is set; the page then gets JSON
  // null rather than an object.
  if (!monitor) return nullptr;
  GdkRectangle geometry{};
  GdkRectangle work{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return Json{{"name", model ? Json(model) : Json()},
              {"size", size(geometry.width, geometry.height, scale)},
              {"position", position(geometry.x, geometry.y, scale)},
              {"workArea", Json{{"position", position(work.x, work.y, scale)}, {"size", size(work.width, work.height, scale)}}},
              {"scaleFactor", scale}};
}

// A window that is not realized yet has no GdkWindow; the empty state then makes the flag tests
// below come out false.
GdkWindowState windowState(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
}

using Query = std::function<Json(GtkWindow*)>;

}  // namespace

// The menu bar above the web view: shell/families/menu.
CommandFamily GtkWindowSystem::makeMenuFamily(ShellHandle& shell) { return families::makeGtkMenuFamily(shell); }

// The handlers capture the raw system pointer, so the GtkWindowSystem must outlive the family
// returned here.
CommandFamily GtkWindowSystem::makeWindowFamily(ShellHandle&) {
  CommandFamily family;
  family.name = "window";
  GtkWindowSystem* self = this;
  // Registers a query that looks its window up anew on each call, so a closed window gives an
  // error instead of a stale pointer. The reference to the local family is used only while this
  // function runs; the stored handler copies self and q.
  auto query = [&family, self](const char* name, Query q) {
    family.commands[name] = [self, q](const Invocation& call) { call.resolve(q(target(*self, call).window)); };
  };

  family.commands["get_all_windows"] = [self](const Invocation& call) { call.resolve(self->windowLabels()); };
  query("scale_factor", [](GtkWindow* w) { return Json(gtk_widget_get_scale_factor(GTK_WIDGET(w))); });
  query("inner_position", [](GtkWindow* w) {
    int x = 0, y = 0;
    // Without a GdkWindow the coordinates stay 0, 0. The origin is that of the window's content,
    // whereas outer_position uses the frame, which includes the window manager's decorations.
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w))) gdk_window_get_origin(gdk, &x, &y);
    return position(x, y, gtk_widget_get_scale_factor(GTK_WIDGET(w)));
  });
  query("outer_position", [](GtkWindow* w) {
    GdkRectangle frame{};
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w))) gdk_window_get_frame_extents(gdk, &frame);
    return position(frame.x, frame.y, gtk_widget_get_scale_factor(GTK_WIDGET(w)));
  });
  query("inner_size", [](GtkWindow* w) {
    GtkAllocation a{};
    gtk_widget_get_allocation(GTK_WIDGET(w), &a);
    return size(a.width, a.height, gtk_widget_get_scale_factor(GTK_WIDGET(w)));
  });
  query("outer_size", [](GtkWindow* w) {
    GdkRectangle frame{};
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w))) gdk_window_get_frame_extents(gdk, &frame);
    return size(frame.width, frame.height, gtk_widget_get_scale_factor(GTK_WIDGET(w)));
  });
  query("is_fullscreen", [](GtkWindow* w) { return Json((windowState(w) & GDK_WINDOW_STATE_FULLSCREEN) != 0); });
  query("is_minimized", [](GtkWindow* w) { return Json((windowState(w) & GDK_WINDOW_STATE_ICONIFIED) != 0); });
  query("is_maximized", [](GtkWindow* w) { return Json(static_cast<bool>(gtk_window_is_maximized(w))); });
  query("is_focused", [](GtkWindow* w) { return Json(static_cast<bool>(gtk_window_is_active(w))); });
  query("is_decorated", [](GtkWindow* w) { return Json(static_cast<bool>(gtk_window_get_decorated(w))); });
  query("is_resizable", [](GtkWindow* w) { return Json(static_cast<bool>(gtk_window_get_resizable(w))); });
  // GTK has no separate maximizable flag, so this follows resizable, the same condition
  // internal_toggle_maximize checks before it acts.
  query("is_maximizable", [](GtkWindow* w) { return Json(static_cast<bool>(gtk_window_get_resizable(w))); });
  query("is_minimizable", [](GtkWindow*) { return Json(true); });
  query("is_closable", [](GtkWindow* w) { return Json(static_cast<bool>(gtk_window_get_deletable(w))); });
  query("is_visible", [](GtkWindow* w) { return Json(static_cast<bool>(gtk_widget_is_visible(GTK_WIDGET(w)))); });
  query("is_enabled", [](GtkWindow* w) { return Json(static_cast<bool>(gtk_widget_is_sensitive(GTK_WIDGET(w)))); });
  // Reads the state GDK reports for the window, not the keep-above setting requested at creation,
  // so a window manager that ignores the request yields false.
  query("is_always_on_top", [](GtkWindow* w) { return Json((windowState(w) & GDK_WINDOW_STATE_ABOVE) != 0); });
  query("title", [](GtkWindow* w) {
    const char* title = gtk_window_get_title(w);
    return Json(title ? title : "");
  });
  query("theme", [](GtkWindow* w) {
    GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(w));
    gboolean preferDark = FALSE;
    gchar* themeName = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &themeName, nullptr);
    // g_object_get hands over a newly allocated copy of the theme name, which this handle frees.
    const glib::String theme(themeName);
    // Either sign is enough: the prefer-dark setting, or a theme name such as "Adwaita-dark".
    // Plain "Adwaita" without the setting counts as light.
    bool dark = preferDark || (theme && g_str_has_suffix(theme.get(), "-dark"));
    return Json(dark ? "dark" : "light");
  });
  query("current_monitor", [](GtkWindow* w) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
    return gdk ? monitorJson(gdk_display_get_monitor_at_window(gdk_display_get_default(), gdk)) : Json();
  });
  family.commands["primary_monitor"] = [](const Invocation& call) {
    call.resolve(monitorJson(gdk_display_get_primary_monitor(gdk_display_get_default())));
  };
  family.commands["available_monitors"] = [](const Invocation& call) {
    GdkDisplay* display = gdk_display_get_default();
    Json all = Json::array();
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
      all.push_back(monitorJson(gdk_display_get_monitor(display, i)));
    call.resolve(all);
  };
  family.commands["monitor_from_point"] = [](const Invocation& call) {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    const int scale = primary ? gdk_monitor_get_scale_factor(primary) : 1;
    // The page passes physical pixels while monitor geometry is logical, so the point is scaled
    // down first. The fraction is dropped before the integer division: 2561.7 at scale 2 becomes
    // 2561, then 1280. A missing x or y throws from at().
    const int x = static_cast<int>(call.args.at("x").get<double>()) / scale;
    const int y = static_cast<int>(call.args.at("y").get<double>()) / scale;
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      GdkRectangle g{};
      gdk_monitor_get_geometry(monitor, &g);
      // The right and bottom edges are exclusive, so neighbouring monitors do not both claim a
      // point: with one covering 0 to 1919 and the next starting at 1920, x = 1920 belongs to the
      // second.
      if (x >= g.x && x < g.x + g.width && y >= g.y && y < g.y + g.height) {
        call.resolve(monitorJson(monitor));
        return;
      }
    }
    // The point lies on no monitor, for instance in a gap between two of different heights.
    call.resolve(nullptr);
  };
  family.commands["cursor_position"] = [](const Invocation& call) {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    int x = 0, y = 0;
    // With no seat or pointer the position stays 0, 0.
    if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
    GdkMonitor* primary = gdk_display_get_primary_monitor(gdk_display_get_default());
    // Uses the same primary-monitor scale as monitor_from_point, so this result can be passed
    // straight to it: logical 1500 at scale 2 goes out as 3000 and is divided back to 1500.
    call.resolve(position(x, y, primary ? gdk_monitor_get_scale_factor(primary) : 1));
  };
  family.commands["internal_toggle_maximize"] = [self](const Invocation& call) {
    GtkWindow* w = target(*self, call).window;
    if (gtk_window_get_resizable(w)) {
      // Both calls only ask the window manager, so is_maximized may still give the old state just
      // after this command resolves.
      if (gtk_window_is_maximized(w))
        gtk_window_unmaximize(w);
      else
        gtk_window_maximize(w);
    }
    // A window that cannot be resized is left alone, yet the call is still answered so that the
    // page is not kept waiting.
    call.resolve(nullptr);
  };
  return family;
}

CommandFamily GtkWindowSystem::makeWebviewFamily(ShellHandle&) {
  CommandFamily family;
  family.name = "webview";
  GtkWindowSystem* self = this;
  family.commands["get_all_webviews"] = [self](const Invocation& call) {
    Json all = Json::array();
    // Each window holds exactly one web view, which goes by the window's label; the bridge names
    // its callers the same way.
    for (const auto& label : self->windowLabels()) all.push_back(Json{{"label", label}, {"windowLabel", label}});
    call.resolve(all);
  };
  family.commands["webview_position"] = [self](const Invocation& call) {
    GtkWidget* view = GTK_WIDGET(target(*self, call).webview);
    GtkAllocation a{};
    gtk_widget_get_allocation(view, &a);
    // The allocation is relative to the window holding the view, not to the screen. A menu bar 30
    // logical pixels high above the view gives y = 60 at scale 2.
    call.resolve(position(a.x, a.y, gtk_widget_get_scale_factor(view)));
  };
  family.commands["webview_size"] = [self](const Invocation& call) {
    GtkWidget* view = GTK_WIDGET(target(*self, call).webview);
    GtkAllocation a{};
    gtk_widget_get_allocation(view, &a);
    call.resolve(size(a.width, a.height, gtk_widget_get_scale_factor(view)));
  };
  family.commands["internal_toggle_devtools"] = [self](const Invocation& call) {
    WebKitWebView* view = target(*self, call).webview;
    // createWindow sets this from the devtools setting, which defaults to on in debug builds and
    // off when NDEBUG is defined. When it is off the command changes nothing and still resolves
    // with null.
    if (webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view))) {
      WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
      if (webkit_web_inspector_get_attached_height(inspector) > 0 || webkit_web_inspector_is_attached(inspector))
        webkit_web_inspector_close(inspector);
      else
        webkit_web_inspector_show(inspector);
    }
    call.resolve(nullptr);
  };
  return family;
}

}  // namespace velmora::window
