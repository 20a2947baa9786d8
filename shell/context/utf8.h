#pragma once
// Lenient UTF-8: invalid sequences become U+FFFD instead of failing.
#include <string>
#include <string_view>

namespace velmora {

// Each maximal invalid subpart becomes one U+FFFD; valid text is unchanged.
std::string toValidUtf8(std::string_view bytes);

bool isValidUtf8(std::string_view bytes);

}  // namespace velmora
