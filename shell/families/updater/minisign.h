#pragma once
// Checks a downloaded update against its minisign signature. Only the
// configured public key is trusted: its key id must match the signature's,
// the Ed25519 signature must cover the file (or its BLAKE2b-512 hash for
// pre-hashed "ED" signatures), and the global signature must cover the
// signature and its trusted comment, so an altered comment is caught too.
#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora::families::updater {

class SignatureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> keyId{};
  std::array<std::uint8_t, 32> key{};
};

// From the Base64 of the whole two-line public-key file (the "pubkey" setting).
MinisignPublicKey parsePublicKey(std::string_view base64File);

// `signatureFile` is the text of the .minisig file. Throws SignatureError.
void verifyFile(const std::filesystem::path& file, std::string_view signatureFile, const MinisignPublicKey& key);

// Decodes standard Base64 (surrounding white space ignored); throws SignatureError.
std::string decodeBase64(std::string_view text, std::string_view what);

}  // namespace velmora::families::updater
