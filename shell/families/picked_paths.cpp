/*
 * Creates the set on the first call; later calls share it.
 */
#include "families/picked_paths.h"

namespace velmora::families {

std::shared_ptr<access::PickedPaths> sharedPickedPaths() {
  static const auto picked = std::make_shared<access::PickedPaths>();
  return picked;
}

}  // namespace velmora::families
