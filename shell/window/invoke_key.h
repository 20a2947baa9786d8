#pragma once
// The per-run invoke key: 16 random bytes in Z85 (20 characters). The shell
// embeds it in the page scripts and refuses every call that does not carry it.
#include <cstdint>
#include <span>
#include <string>

namespace velmora::window {

// Z85 (ZeroMQ RFC 32) of bytes whose count is a multiple of 4.
std::string z85Encode(std::span<const std::uint8_t> bytes);

std::string generateInvokeKey();

// Comparison whose time does not depend on where the texts differ.
bool invokeKeyMatches(const std::string& expected, const std::string& given);

}  // namespace velmora::window
