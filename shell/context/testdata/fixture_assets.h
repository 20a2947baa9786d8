#pragma once
// The store packed from testdata/fixture-dist by the same build step as the
// web client's (velmora_add_asset_pack).
#include "context/asset_store.h"

namespace velmora {

EmbeddedAssetStore fixtureAssetStore();

}  // namespace velmora
