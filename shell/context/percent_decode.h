#pragma once
// "%xx" escapes in addresses and URI-encoded header values.
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Escapes decoded; a "%" that starts none stays as written (how the engine
// reads a request path or a query field).
std::string percentDecode(std::string_view text);

// decodeURIComponent: escapes decoded, nothing when one is malformed (a value
// the page encoded itself must arrive whole).
std::optional<std::string> percentDecodeStrict(std::string_view text);

}  // namespace velmora
