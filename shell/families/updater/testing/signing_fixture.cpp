/*
 * Makes real signing material for the updater's tests by running the minisign program, so the
 * verifier is checked against signatures it did not produce itself. Everything passes through
 * files: a key pair or a signature is written to disk by the command, then read back whole as
 * bytes. A failed command throws from run(), before its output file is read.
 */
#include "families/updater/testing/signing_fixture.h"

#include <sodium.h>

#include <fstream>
#include <iterator>

#include "families/updater/testing/tls_feed_server.h"

namespace velmora::families::updater::testing {
namespace fs = std::filesystem;

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string base64(const std::string& bytes) {
  // The encoded length includes a terminating zero: 3 bytes give 4 characters and a length of 5,
  // cut back to 4 below.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

SigningKey makeSigningKey(const fs::path& dir, const std::string& name) {
  SigningKey key;
  key.secretKey = dir / (name + ".key");
  const fs::path pub = dir / (name + ".pub");
  run(std::string(VELMORA_MINISIGN) + " -G -W -f -p " + pub.string() + " -s " + key.secretKey.string());
  key.pubkeyBase64 = base64(readFile(pub));
  return key;
}

std::string sign(const SigningKey& key, const fs::path& file, bool legacy, const std::string& trustedComment) {
  const fs::path sig = file.string() + ".minisig";
  // The single quotes keep the comment one argument, with its spaces and tab.
  run(std::string(VELMORA_MINISIGN) + " -S " + (legacy ? "-l " : "") + "-s " + key.secretKey.string() + " -t '" +
      trustedComment + "' -x " + sig.string() + " -m " + file.string());
  return readFile(sig);
}

}  // namespace velmora::families::updater::testing
