#pragma once
// The content security policy a page is served with: the configured policy
// with the page's nonces and the store's hashes added.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "context/asset_store.h"

namespace velmora {

// The policy with nonces and hashes added to "script-src" and "style-src".
std::string policyWithSources(std::string_view policy, const std::vector<ScriptHash>& hashes,
                              const std::vector<std::uint64_t>& scriptNonces,
                              const std::vector<std::uint64_t>& styleNonces);

}  // namespace velmora
