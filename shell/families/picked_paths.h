#pragma once
// The one set of dialog-picked paths of this run, shared by the dialog
// family (which adds) and the fs family (which admits by it).
#include <memory>

#include "context/access/fs_scope.h"

namespace velmora::families {

std::shared_ptr<access::PickedPaths> sharedPickedPaths();

}  // namespace velmora::families
