#pragma once
// The default window icon's pixels, decoded from the packaged 32 x 32 PNG when
// the program is built (see icon_pixels_tool.cpp).
#include <cstdint>
#include <span>

namespace velmora {

inline constexpr std::uint32_t kDefaultWindowIconSize = 32;
extern const std::span<const std::uint8_t> kDefaultWindowIconRgba;

}  // namespace velmora
