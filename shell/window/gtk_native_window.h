#pragma once
// The GTK backend's native window: a GtkWindow behind the opaque handle the
// platform-free code passes around.
#include <gtk/gtk.h>

#include "window/command_family.h"

namespace velmora::window {

inline GtkWindow* gtkWindow(NativeWindow window) { return reinterpret_cast<GtkWindow*>(window); }
inline NativeWindow nativeWindowOf(GtkWindow* window) { return reinterpret_cast<NativeWindow>(window); }

}  // namespace velmora::window
