// The program's own start-up, with the first-paint probe on its web view.
#include "first_paint_probe.h"
#include "startup/program_seams.h"

int main() {
  velmora::window::GtkWindowSystemOptions options;
  options.onWebViewCreated = attachFirstPaintProbe;
  return velmora::startup::runShell(velmora::startup::programSeams(options));
}
