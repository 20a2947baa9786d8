#pragma once
// The program's own seams: the packed web client, the compiled-in context,
// the program's five families and the GTK window shell.
#include <vector>

#include "startup/run_shell.h"
#include "window/gtk_window_system.h"

namespace velmora::startup {

// updater, process, fs, dialog, opener (links intercepted), in this order.
std::vector<window::CommandFamily> programFamilies();

StartupSeams programSeams(window::GtkWindowSystemOptions options = {});

}  // namespace velmora::startup
