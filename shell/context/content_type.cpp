/*
 * Picks a content type by the body's leading bytes first and the path's extension second. When
 * sniffType finds no match, typeFromExtension decides, and its fallback of text/html means the
 * result is never empty. Both search constant tables from front to back and return views of string
 * literals, which stay valid until assetContentType copies the chosen one.
 */
#include "context/content_type.h"

#include <array>
#include <cstring>
#include <optional>

namespace velmora {
namespace {

using namespace std::string_view_literals;

// The length test comes first so that memcmp never reads past a short or empty body.
bool startsWithAt(std::span<const std::uint8_t> body, std::size_t offset, std::string_view bytes) {
  return body.size() >= offset + bytes.size() && std::memcmp(body.data() + offset, bytes.data(), bytes.size()) == 0;
}

// The bytes may contain NUL, so the table uses sv literals, which carry their full length. A plain
// literal "\x00\x00\x01\x00" would convert to an empty view, and an empty signature matches every
// body.
struct Signature {
  std::size_t offset;
  std::string_view bytes;
  std::string_view type;
};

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

std::optional<std::string_view> sniffType(std::span<const std::uint8_t> body) {
  for (const auto& sig : kSignatures)
    if (startsWithAt(body, sig.offset, sig.bytes)) return sig.type;
  // Container formats whose brand sits after a size field.
  if (startsWithAt(body, 0, "RIFF") && startsWithAt(body, 8, "WEBP")) return "image/webp";
  if (startsWithAt(body, 0, "RIFF") && startsWithAt(body, 8, "WAVE")) return "audio/wav";
  // Must come before the plain "ftyp" test, which also matches these bodies and would label them
  // video/mp4.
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
  // Only the last dot counts, so "/app.min.js" gives "js". The comparison below is case-sensitive,
  // so "JS" falls through to text/html.
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return "text/html";
  const std::string_view extension = path.substr(dot + 1);
  for (const auto& entry : kExtensionTypes)
    if (entry.extension == extension) return entry.type;
  return "text/html";
}

}  // namespace

std::string assetContentType(std::string_view decodedPath, std::span<const std::uint8_t> body) {
  // An SVG path takes its type from the extension table whatever its body starts with.
  if (!decodedPath.ends_with(".svg")) {
    if (auto sniffed = sniffType(body)) return std::string(*sniffed);
  }
  return std::string(typeFromExtension(decodedPath));
}

}  // namespace velmora
