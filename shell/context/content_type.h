#pragma once
// The content type of a served file: its signature first, then its extension.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

// The type from the body's signature (unless the path ends in ".svg"), else
// from the path's extension; "text/html" when nothing matches.
std::string assetContentType(std::string_view decodedPath, std::span<const std::uint8_t> body);

}  // namespace velmora
