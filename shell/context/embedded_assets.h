#pragma once
// The store record over the web client packed into this executable. Defined
// by the code the pack tool generates (see velmora_add_asset_pack in CMake).
#include "context/asset_store.h"

namespace velmora {

EmbeddedAssetStore embeddedAssetStore();

}  // namespace velmora
