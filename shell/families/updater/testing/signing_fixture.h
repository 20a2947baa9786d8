#pragma once
// Signing keys and signatures made with minisign at test time.
#include <filesystem>
#include <string>

namespace velmora::families::updater::testing {

struct SigningKey {
  std::filesystem::path secretKey;
  std::string pubkeyBase64;  // Base64 of the public-key file, as the settings carry it
};

// A fresh key pair without a password in `dir`.
SigningKey makeSigningKey(const std::filesystem::path& dir, const std::string& name);

// The .minisig text for `file`; `legacy` signs the file itself instead of its hash.
std::string sign(const SigningKey& key, const std::filesystem::path& file, bool legacy = false,
                 const std::string& trustedComment = "timestamp:1765000000\tfile:velmora-mail");

std::string readFile(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, const std::string& bytes);
std::string base64(const std::string& bytes);

}  // namespace velmora::families::updater::testing
