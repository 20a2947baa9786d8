#include "context/asset_serving.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "context/utf8.h"

namespace velmora {
namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

struct Signature {
  std::size_t offset;
  std::string_view bytes;
  std::string_view type;
};

using namespace std::string_view_literals;

// Leading bytes of the binary formats a web client ships or links to.
constexpr std::array kSignatures{
    Signature{0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
    Signature{0, "\xff\xd8\xff"sv, "image/jpeg"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    Signature{0, "BM"sv, "image/bmp"},
    Signature{0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"},
    Signature{0, "wOFF"sv, "font/woff"},
    Signature{0, "wOF2"sv, "font/woff2"},
    Signature{0, "\x00\x01\x00\x00\x00"sv, "font/ttf"},
    Signature{0, "OTTO"sv, "font/otf"},
    Signature{0, "%PDF-"sv, "application/pdf"},
    Signature{0, "PK\x03\x04"sv, "application/zip"},
    Signature{0, "\x1f\x8b"sv, "application/gzip"},
    Signature{0, "ID3"sv, "audio/mpeg"},
    Signature{0, "OggS"sv, "audio/ogg"},
    Signature{0, "fLaC"sv, "audio/flac"},
    Signature{0, "\x1a\x45\xdf\xa3"sv, "video/webm"},
    Signature{0, "\0asm"sv, "application/wasm"},
};

bool startsWithAt(std::span<const std::uint8_t> body, std::size_t offset, std::string_view bytes) {
  return body.size() >= offset + bytes.size() && std::memcmp(body.data() + offset, bytes.data(), bytes.size()) == 0;
}

std::optional<std::string_view> sniffType(std::span<const std::uint8_t> body) {
  for (const auto& sig : kSignatures)
    if (startsWithAt(body, sig.offset, sig.bytes)) return sig.type;
  // Container formats whose brand sits after a size field.
  if (startsWithAt(body, 0, "RIFF") && startsWithAt(body, 8, "WEBP")) return "image/webp";
  if (startsWithAt(body, 0, "RIFF") && startsWithAt(body, 8, "WAVE")) return "audio/wav";
  if (startsWithAt(body, 4, "ftypavif")) return "image/avif";
  if (startsWithAt(body, 4, "ftyp")) return "video/mp4";
  return std::nullopt;
}

struct ExtensionType {
  std::string_view extension;
  std::string_view type;
};

constexpr std::array kExtensionTypes{
    ExtensionType{"js", "text/javascript"},        ExtensionType{"mjs", "text/javascript"},
    ExtensionType{"css", "text/css"},              ExtensionType{"less", "text/css"},
    ExtensionType{"sass", "text/css"},             ExtensionType{"styl", "text/css"},
    ExtensionType{"html", "text/html"},            ExtensionType{"json", "application/json"},
    ExtensionType{"jsonld", "application/ld+json"}, ExtensionType{"csv", "text/csv"},
    ExtensionType{"ico", "image/vnd.microsoft.icon"}, ExtensionType{"mp4", "video/mp4"},
    ExtensionType{"bin", "application/octet-stream"}, ExtensionType{"rtf", "application/rtf"},
    ExtensionType{"svg", "image/svg+xml"},         ExtensionType{"txt", "text/plain"},
};

std::string_view typeFromExtension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return "text/html";
  const std::string_view extension = path.substr(dot + 1);
  for (const auto& entry : kExtensionTypes)
    if (entry.extension == extension) return entry.type;
  return "text/html";
}

// What both nonce placeholders begin with: one search tells whether a page has any.
constexpr std::string_view kNoncePlaceholderStart = "{{VELMORA_";
static_assert(kScriptNoncePlaceholder.starts_with(kNoncePlaceholderStart) &&
              kStyleNoncePlaceholder.starts_with(kNoncePlaceholderStart));

// Replaces every occurrence of placeholder by a fresh nonce; returns the nonces.
std::vector<std::uint64_t> fillNonces(std::string& page, std::string_view placeholder,
                                      const std::function<std::uint64_t()>& nextNonce) {
  std::vector<std::uint64_t> nonces;
  std::size_t at = 0;
  while ((at = page.find(placeholder, at)) != std::string::npos) {
    const std::uint64_t nonce = nextNonce();
    const std::string text = std::to_string(nonce);
    page.replace(at, placeholder.size(), text);
    at += text.size();
    nonces.push_back(nonce);
  }
  return nonces;
}

std::uint64_t randomNonce() {
  [[maybe_unused]] static const bool ready = sodium_init() >= 0;
  std::uint64_t value = 0;
  randombytes_buf(&value, sizeof value);
  return value;
}

// Calls visit(name, sources) for each directive: parts split at ";" and
// trimmed, words split at single spaces, empty parts and words skipped.
template <typename Visit>
void forEachDirective(std::string_view policy, Visit&& visit) {
  std::vector<std::string_view> sources;
  std::size_t start = 0;
  while (start <= policy.size()) {
    std::size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    std::string_view part = policy.substr(start, end - start);
    start = end + 1;
    const auto first = part.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) continue;
    part = part.substr(first, part.find_last_not_of(" \t\r\n") - first + 1);
    std::string_view name;
    sources.clear();
    std::size_t wordStart = 0;
    while (wordStart <= part.size()) {
      std::size_t wordEnd = part.find(' ', wordStart);
      if (wordEnd == std::string_view::npos) wordEnd = part.size();
      const std::string_view word = part.substr(wordStart, wordEnd - wordStart);
      wordStart = wordEnd + 1;
      if (word.empty()) continue;
      if (name.empty()) name = word;
      else sources.push_back(word);
    }
    visit(name, sources);
  }
}

bool hasSources(const std::vector<std::uint64_t>& nonces, const std::vector<ScriptHash>& hashes,
                ScriptHash::Kind kind) {
  return !nonces.empty() ||
         std::any_of(hashes.begin(), hashes.end(), [&](const ScriptHash& h) { return h.kind == kind; });
}

// 'self' unless present, then one 'nonce-N' per nonce, then the hashes.
void appendSources(std::string& out, bool hasSelf, const std::vector<std::uint64_t>& nonces,
                   const std::vector<ScriptHash>& hashes, ScriptHash::Kind kind) {
  if (!hasSelf) out += " 'self'";
  for (std::uint64_t nonce : nonces) {
    out += " 'nonce-";
    out += std::to_string(nonce);
    out += '\'';
  }
  for (const auto& hash : hashes) {
    if (hash.kind != kind) continue;
    out += ' ';
    out += hash.source;
  }
}

}  // namespace

std::optional<std::string_view> AssetResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (equalsIgnoringCase(key, name)) return value;
  return std::nullopt;
}

std::string decodeRequestPath(std::string_view requestPath) {
  std::string_view path = requestPath.substr(0, requestPath.find_first_of("?#"));
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = toValidUtf8(percentDecode(path));
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

std::string assetContentType(std::string_view decodedPath, std::span<const std::uint8_t> body) {
  if (!endsWith(decodedPath, ".svg")) {
    if (auto sniffed = sniffType(body)) return std::string(*sniffed);
  }
  return std::string(typeFromExtension(decodedPath));
}

std::string policyWithSources(std::string_view policy, const std::vector<ScriptHash>& hashes,
                              const std::vector<std::uint64_t>& scriptNonces,
                              const std::vector<std::uint64_t>& styleNonces) {
  struct Addition {
    std::string_view name;
    const std::vector<std::uint64_t>& nonces;
    ScriptHash::Kind kind;
    bool wanted;
    bool done = false;
  };
  Addition additions[] = {
      {"script-src", scriptNonces, ScriptHash::Kind::Script,
       hasSources(scriptNonces, hashes, ScriptHash::Kind::Script)},
      {"style-src", styleNonces, ScriptHash::Kind::Style, hasSources(styleNonces, hashes, ScriptHash::Kind::Style)},
  };
  std::string out;
  out.reserve(policy.size() + hashes.size() * 54 + 64);
  forEachDirective(policy, [&](std::string_view name, const std::vector<std::string_view>& sources) {
    if (!out.empty()) out += "; ";
    out += name;
    bool hasSelf = false;
    for (std::string_view source : sources) {
      out += ' ';
      out += source;
      hasSelf = hasSelf || source == "'self'";
    }
    for (auto& addition : additions) {
      if (addition.wanted && !addition.done && name == addition.name) {
        appendSources(out, hasSelf, addition.nonces, hashes, addition.kind);
        addition.done = true;
      }
    }
  });
  // A directive the policy lacks is created.
  for (auto& addition : additions) {
    if (!addition.wanted || addition.done) continue;
    if (!out.empty()) out += "; ";
    out += addition.name;
    appendSources(out, false, addition.nonces, hashes, addition.kind);
  }
  return out;
}

AssetResponse serveAsset(const EmbeddedAssetStore& store, std::string_view requestPath,
                         const AssetServingOptions& options) {
  const std::string path = decodeRequestPath(requestPath);
  const std::string requestedKey = assetKey(path);

  AssetResponse response;
  response.headers.emplace_back("Access-Control-Allow-Origin", options.origin);

  std::optional<std::vector<std::uint8_t>> body;
  std::string foundKey;
  auto attempt = [&](std::string key) {
    body = store.get(key);
    if (body) foundKey = std::move(key);
    return body.has_value();
  };
  // The build's modules and style sheets live under /assets/: a missing one is
  // a broken build, and the host page in its place would hide it.
  const bool buildOutput = requestedKey.starts_with("/assets/");
  if (!attempt(requestedKey) && !buildOutput) {
    attempt(assetKey(path + ".html")) || attempt(assetKey(path + "/index.html")) || attempt(assetKey("index.html"));
  }
  if (!body) {
    response.status = 404;
    response.contentType = "text/plain";
    return response;
  }

  const bool fallback = foundKey != requestedKey;
  if (endsWith(foundKey, ".html") && options.contentSecurityPolicy) {
    const std::string_view text(reinterpret_cast<const char*>(body->data()), body->size());
    std::vector<std::uint64_t> scriptNonces, styleNonces;
    // Most pages are valid UTF-8 without placeholders and go out as stored.
    if (!isValidUtf8(text) || text.find(kNoncePlaceholderStart) != std::string_view::npos) {
      std::string page = toValidUtf8(text);
      const auto nextNonce = options.nonceSource ? options.nonceSource : randomNonce;
      scriptNonces = fillNonces(page, kScriptNoncePlaceholder, nextNonce);
      styleNonces = fillNonces(page, kStyleNoncePlaceholder, nextNonce);
      body->assign(page.begin(), page.end());
    }
    response.headers.emplace_back(
        "Content-Security-Policy",
        policyWithSources(*options.contentSecurityPolicy, store.cspHashes(foundKey), scriptNonces, styleNonces));
  }
  // A history route such as "/webmail/notes.txt" answered by the host page is
  // still a page; its type follows the file that answered.
  response.contentType = assetContentType(fallback ? std::string_view(foundKey) : std::string_view(path), *body);
  response.body = std::move(*body);
  return response;
}

}  // namespace velmora
