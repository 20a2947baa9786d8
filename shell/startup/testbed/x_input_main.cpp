// Real input for the desktop end-to-end tests: moves the pointer and clicks,
// or presses a key, through the X server's XTEST extension, so the window
// gets the events a user's hand would give (the engine counts them as user
// gestures, which synthesised events are not).
//   velmora-x-input click X Y     (root-window coordinates, primary button)
//   velmora-x-input key NAME      (an X key name: Return, Escape, ...)
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int usage() {
  std::fprintf(stderr, "usage: velmora-x-input click X Y | key NAME\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "velmora-x-input: cannot open the display\n");
    return 1;
  }
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
    std::fprintf(stderr, "velmora-x-input: the display has no XTEST extension\n");
    return 1;
  }
  const std::string what = argv[1];
  if (what == "click" && argc == 4) {
    XTestFakeMotionEvent(display, -1, std::atoi(argv[2]), std::atoi(argv[3]), CurrentTime);
    XSync(display, False);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, 50);
  } else if (what == "key" && argc == 3) {
    const KeySym symbol = XStringToKeysym(argv[2]);
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    if (!code) {
      std::fprintf(stderr, "velmora-x-input: no key %s\n", argv[2]);
      return 1;
    }
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, 50);
  } else {
    return usage();
  }
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
