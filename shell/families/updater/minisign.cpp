/*
 * Decides whether a file was signed with the configured minisign key. parsePublicKey unpacks that
 * key from its Base64 wrapping; verifyFile takes the signature text apart, checks its form,
 * algorithm and key id, then verifies the file and last the trusted comment. A failed check throws
 * SignatureError, so a normal return is the only sign of success.
 */
#include "families/updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace velmora::families::updater {
namespace {

// Keys and signatures share one binary layout: algorithm, key id, then payload. A key is 2 + 8 +
// 32 = 42 bytes, a signature 2 + 8 + 64 = 74.
constexpr std::size_t kKeyIdBytes = 8;
constexpr std::size_t kAlgorithmBytes = 2;

std::string_view trim(std::string_view text) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The views point into text, which must outlive them. "a\r\nb\n" gives "a" and "b": a final
// newline adds no empty line, but a blank line in the middle is kept as an empty view.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// sodium_init returns 1 when the library is already running, so repeated calls are fine and only a
// negative result is an error.
void ensureSodium() {
  if (sodium_init() < 0) throw SignatureError("the signature check could not start its cryptography library");
}

}  // namespace

std::string decodeBase64(std::string_view text, std::string_view what) {
  ensureSodium();
  text = trim(text);
  // Base64 turns 4 characters into at most 3 bytes, so the text's own length is always room
  // enough; the string is cut to the real length afterwards.
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  // With no characters to ignore and no end pointer, libsodium refuses the text unless all of it
  // decodes, so a space or line break in the middle is an error.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    throw SignatureError(std::string(what) + " is not valid Base64");
  out.resize(length);
  return out;
}

MinisignPublicKey parsePublicKey(std::string_view base64File) {
  // The setting is Base64 twice over: this removes the outer layer around the whole file, and the
  // key line inside is decoded again below. The line views point into this string, so it must stay
  // a named local.
  const std::string file = decodeBase64(base64File, "the configured update public key");
  auto fileLines = lines(file);
  // A comment line, then the key line; a bare key line is accepted as well.
  std::string_view keyLine = fileLines.size() >= 2 ? fileLines[1] : (fileLines.empty() ? "" : fileLines[0]);
  const std::string raw = decodeBase64(keyLine, "the configured update public key");
  // The length is tested first, which keeps both copies below within raw. An empty key line fails
  // here too.
  if (raw.size() != kAlgorithmBytes + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES || raw.compare(0, 2, "Ed") != 0)
    throw SignatureError("the configured update public key is not a minisign Ed25519 key");
  MinisignPublicKey key;
  std::memcpy(key.keyId.data(), raw.data() + kAlgorithmBytes, kKeyIdBytes);
  std::memcpy(key.key.data(), raw.data() + kAlgorithmBytes + kKeyIdBytes, key.key.size());
  return key;
}

void verifyFile(const std::filesystem::path& file, std::string_view signatureFile, const MinisignPublicKey& key) {
  ensureSodium();
  auto sigLines = lines(signatureFile);
  // The count is tested first, so indexes 0 to 3 are valid from here on; further lines are
  // ignored.
  if (sigLines.size() < 4 || sigLines[0].rfind("untrusted comment:", 0) != 0 ||
      sigLines[2].rfind("trusted comment: ", 0) != 0)
    throw SignatureError("the update signature is not a minisign signature");
  const std::string signature = decodeBase64(sigLines[1], "the update signature");
  if (signature.size() != kAlgorithmBytes + kKeyIdBytes + crypto_sign_BYTES)
    throw SignatureError("the update signature is not a minisign signature");
  const std::string algorithm = signature.substr(0, kAlgorithmBytes);
  if (algorithm != "Ed" && algorithm != "ED")
    throw SignatureError("the update signature uses an unsupported algorithm");
  // A matching id proves nothing by itself, as it is plain data in the signature; it gives a
  // clearer error for a wrong key before the file is read.
  if (std::memcmp(signature.data() + kAlgorithmBytes, key.keyId.data(), kKeyIdBytes) != 0)
    throw SignatureError("the update was signed with a different key than the one this program trusts");
  const auto* sig = reinterpret_cast<const unsigned char*>(signature.data() + kAlgorithmBytes + kKeyIdBytes);

  std::ifstream in(file, std::ios::binary);
  if (!in) throw SignatureError("the downloaded update could not be read");
  int verified = -1;
  if (algorithm == "ED") {
    // Pre-hashed: the signature covers the file's BLAKE2b-512 hash, so the file streams.
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<char> buffer(1 << 16);
    // The last, short read fails but still delivers bytes, hence the gcount test. A file of 200003
    // bytes takes three full reads of 65536 and one of 3395; the next read yields 0 and ends the
    // loop.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
      crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                static_cast<unsigned long long>(in.gcount()));
    }
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash_final(&state, digest, sizeof digest);
    verified = crypto_sign_verify_detached(sig, digest, sizeof digest, key.key.data());
  } else {
    // A plain "Ed" signature covers the file's bytes themselves, so the whole file has to be in
    // memory.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    verified = crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                           key.key.data());
  }
  if (in.bad()) throw SignatureError("the downloaded update could not be read");
  if (verified != 0) throw SignatureError("the update's signature does not match the downloaded file");

  const std::string_view trusted = sigLines[2].substr(std::strlen("trusted comment: "));
  const std::string global = decodeBase64(sigLines[3], "the update signature's trusted comment signature");
  if (global.size() != crypto_sign_BYTES) throw SignatureError("the update signature is not a minisign signature");
  // The second signature covers the 64 raw signature bytes followed by the comment without its
  // prefix. This binds the comment to this one signature, so a comment taken from another
  // signature file fails as well.
  std::string covered(reinterpret_cast<const char*>(sig), crypto_sign_BYTES);
  covered.append(trusted);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global.data()),
                                  reinterpret_cast<const unsigned char*>(covered.data()), covered.size(),
                                  key.key.data()) != 0)
    throw SignatureError("the update signature's trusted comment was altered");
}

}  // namespace velmora::families::updater
