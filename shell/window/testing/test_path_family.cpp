// The path family's factory for test programs that do not link the
// program's families: a named family whose setup is recorded.
#include "window/family_factories.h"

namespace velmora::families {

window::CommandFamily makePathFamily() {
  window::CommandFamily family;
  family.name = "path";
  return family;
}

}  // namespace velmora::families
