// Families whose commands live in shell/families/: until that library is
// part of the build, the start-up registers them by name (so calls are
// answered "Command {command} not found") with their page scripts.
#include "window/family_factories.h"
#include "window/page_scripts.h"

namespace velmora::families {

namespace {
window::CommandFamily named(const char* name) {
  window::CommandFamily family;
  family.name = name;
  return family;
}
}  // namespace

window::CommandFamily makeProcessFamily() { return named("process"); }
window::CommandFamily makeFsFamily() { return named("fs"); }
window::CommandFamily makeDialogFamily() {
  auto family = named("dialog");
  family.pageScript = window::dialogPageScript();
  return family;
}
window::CommandFamily makeOpenerFamily(OpenerOptions options) {
  auto family = named("opener");
  if (options.interceptLinks) family.pageScript = window::openerLinkInterceptionScript();
  return family;
}
window::CommandFamily makePathFamily() { return named("path"); }

}  // namespace velmora::families
