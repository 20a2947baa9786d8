#include "context/pack/asset_pack.h"

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "context/pack/compression_cache.h"

namespace velmora::pack {
namespace fs = std::filesystem;

std::vector<SourceFile> collectFiles(const fs::path& dir) {
  if (!fs::is_directory(dir)) throw std::runtime_error("no web client build at " + dir.string());
  std::vector<SourceFile> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir, fs::directory_options::follow_directory_symlink)) {
    if (!entry.is_regular_file()) continue;
    SourceFile file;
    file.key = fs::relative(entry.path(), dir).generic_string();
    file.key.insert(file.key.begin(), '/');
    std::ifstream in(entry.path(), std::ios::binary);
    file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) throw std::runtime_error("cannot read " + entry.path().string());
    files.push_back(std::move(file));
  }
  std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.key < b.key; });
  return files;
}

namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Position of needle in text at or after from, ignoring ASCII case.
std::size_t findIgnoringCase(std::string_view text, std::string_view needle, std::size_t from) {
  if (needle.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    bool match = true;
    for (std::size_t k = 0; k < needle.size() && match; ++k) match = lower(text[i + k]) == lower(needle[k]);
    if (match) return i;
  }
  return std::string_view::npos;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Attribute names of a start tag's inside (after "<script", before ">").
std::vector<std::string> attributeNames(std::string_view tag) {
  std::vector<std::string> names;
  std::size_t i = 0;
  while (i < tag.size()) {
    while (i < tag.size() && (isSpace(tag[i]) || tag[i] == '/')) ++i;
    std::size_t start = i;
    while (i < tag.size() && !isSpace(tag[i]) && tag[i] != '=' && tag[i] != '/') ++i;
    if (i > start) {
      std::string name(tag.substr(start, i - start));
      std::transform(name.begin(), name.end(), name.begin(), lower);
      names.push_back(std::move(name));
    }
    while (i < tag.size() && isSpace(tag[i])) ++i;
    if (i < tag.size() && tag[i] == '=') {
      ++i;
      while (i < tag.size() && isSpace(tag[i])) ++i;
      if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
        const char quote = tag[i];
        const std::size_t close = tag.find(quote, i + 1);
        i = close == std::string_view::npos ? tag.size() : close + 1;
      } else {
        while (i < tag.size() && !isSpace(tag[i])) ++i;
      }
    } else if (i == start) {
      ++i;  // a stray character; skip it
    }
  }
  return names;
}

// End of the start tag opened at "from" (index of its ">"), honouring quotes.
std::size_t startTagEnd(std::string_view html, std::size_t from) {
  char quote = 0;
  for (std::size_t i = from; i < html.size(); ++i) {
    if (quote != 0) {
      if (html[i] == quote) quote = 0;
    } else if (html[i] == '"' || html[i] == '\'') {
      quote = html[i];
    } else if (html[i] == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::vector<std::string> inlineScripts(std::string_view html) {
  std::vector<std::string> scripts;
  std::size_t at = 0;
  while (at < html.size()) {
    const std::size_t comment = html.find("<!--", at);
    std::size_t open = findIgnoringCase(html, "<script", at);
    if (open == std::string_view::npos) break;
    if (comment != std::string_view::npos && comment < open) {
      const std::size_t close = html.find("-->", comment + 4);
      if (close == std::string_view::npos) break;
      at = close + 3;
      continue;
    }
    const std::size_t afterName = open + 7;
    if (afterName < html.size() && !isSpace(html[afterName]) && html[afterName] != '>' && html[afterName] != '/') {
      at = afterName;  // "<scripts>" or similar: not a script element
      continue;
    }
    const std::size_t tagEnd = startTagEnd(html, afterName);
    if (tagEnd == std::string_view::npos) break;
    const std::size_t bodyStart = tagEnd + 1;
    const std::size_t bodyEnd = findIgnoringCase(html, "</script", bodyStart);
    if (bodyEnd == std::string_view::npos) break;
    const auto names = attributeNames(html.substr(afterName, tagEnd - afterName));
    if (std::find(names.begin(), names.end(), "src") == names.end())
      scripts.emplace_back(html.substr(bodyStart, bodyEnd - bodyStart));
    at = bodyEnd + 8;
  }
  return scripts;
}

std::string sha256Source(std::span<const std::uint8_t> bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, bytes.data(), bytes.size());
  char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(base64) + "'";
}

std::vector<std::uint8_t> brotliEncode(std::span<const std::uint8_t> bytes, int quality) {
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  if (size == 0) size = bytes.size() + 1024;
  std::vector<std::uint8_t> out(size);
  if (!BrotliEncoderCompress(quality, 22, BROTLI_MODE_GENERIC, bytes.size(), bytes.data(), &size, out.data()))
    throw std::runtime_error("Brotli compression failed");
  out.resize(size);
  return out;
}

std::function<std::uint64_t()> seededKeys(std::uint64_t seed) {
  return [state = seed]() mutable {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  };
}

namespace {

bool isPage(std::string_view key) { return key.ends_with(".html") || key.ends_with(".htm"); }

template <typename T>
std::vector<T> inSlotOrder(std::vector<T> items, const PerfectHashLayout& layout) {
  std::vector<T> ordered;
  ordered.reserve(items.size());
  for (std::size_t index : layout.slotOrder) ordered.push_back(std::move(items[index]));
  return ordered;
}

}  // namespace

AssetPack buildAssetPack(const std::vector<SourceFile>& files, const PackOptions& options, const fs::path& cache) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  AssetPack pack;
  std::vector<std::string> fileKeys;
  std::vector<PackedFile> packed;
  std::vector<std::string> pageKeys;
  std::vector<PackedPage> pages;
  CompressionCache compressed(cache, options.quality);
  for (const auto& file : files) {
    fileKeys.push_back(file.key);
    packed.push_back({file.key, compressed.encode(file.bytes)});
    if (file.key.ends_with(".js")) pack.scriptHashes.push_back(sha256Source(file.bytes));
    if (isPage(file.key)) {
      PackedPage page{file.key, {}};
      const std::string_view html(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
      for (const auto& script : inlineScripts(html))
        page.hashes.push_back(sha256Source({reinterpret_cast<const std::uint8_t*>(script.data()), script.size()}));
      pageKeys.push_back(file.key);
      pages.push_back(std::move(page));
    }
  }

  PerfectHashOptions fileOptions{seededKeys(options.seed), 0, 1000};
  const PerfectHashLayout fileLayout = buildPerfectHash(fileKeys, fileOptions);
  pack.fileHashKey = fileLayout.hashKey;
  pack.fileDisplacements = fileLayout.displacements;
  pack.files = inSlotOrder(std::move(packed), fileLayout);

  PerfectHashOptions pageOptions{seededKeys(~options.seed), 0, 1000};
  const PerfectHashLayout pageLayout = buildPerfectHash(pageKeys, pageOptions);
  pack.pageHashKey = pageLayout.hashKey;
  pack.pageDisplacements = pageLayout.displacements;
  pack.pages = inSlotOrder(std::move(pages), pageLayout);
  compressed.removeUnused();
  return pack;
}

namespace {

// A C++ string literal for arbitrary bytes; octal escapes never run on.
std::string cppLiteral(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\' || c == '?') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    }
  }
  return out + "\"";
}

std::string identifier(std::string_view name) {
  std::string out;
  for (char c : name) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return out;
}

std::string asmQuoted(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '"' || c == '\\') out += "\\\\\\";  // escaped once for C++, once for the assembler
    out += c;
  }
  return out;
}

void writeFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string displacementList(const std::vector<Displacement>& displacements) {
  std::string out;
  for (const auto& d : displacements) out += "    {" + std::to_string(d.d1) + "u, " + std::to_string(d.d2) + "u},\n";
  return out;
}

}  // namespace

void writeAssetPack(const AssetPack& pack, const fs::path& outDir, std::string_view name, std::string_view function) {
  fs::create_directories(outDir);
  const std::string id = identifier(name);
  const std::string blobSymbol = "velmora_assets_" + id + "_blob";
  const fs::path binPath = fs::absolute(outDir / (std::string(name) + ".bin"));

  std::string blob;
  std::vector<std::size_t> offsets;
  for (const auto& file : pack.files) {
    offsets.push_back(blob.size());
    blob.append(reinterpret_cast<const char*>(file.compressed.data()), file.compressed.size());
  }
  writeFile(binPath, blob);

  std::ostringstream cpp;
  cpp << "// Generated by velmora_asset_pack; do not edit.\n"
      << "#include <cstdint>\n#include <span>\n#include <string_view>\n#include <utility>\n\n"
      << "#include \"context/asset_store.h\"\n\n";
  // The streams are read-only data of the executable, not an array literal.
  cpp << "__asm__(\n"
      << "    \".section .rodata." << blobSymbol << ",\\\"a\\\",@progbits\\n\"\n"
      << "    \".balign 16\\n\"\n"
      << "    \".globl " << blobSymbol << "\\n\"\n"
      << "    \".type " << blobSymbol << ", @object\\n\"\n"
      << "    \"" << blobSymbol << ":\\n\"\n"
      << "    \".incbin \\\"" << asmQuoted(binPath.string()) << "\\\"\\n\"\n"
      << "    \".byte 0\\n\"\n"  // keeps the symbol valid when the blob is empty
      << "    \".size " << blobSymbol << ", . - " << blobSymbol << "\\n\"\n"
      << "    \".previous\\n\");\n\n";
  cpp << "extern \"C\" const std::uint8_t " << blobSymbol << "[];\n\n"
      << "// " << blob.size() << " compressed bytes, " << pack.files.size() << " files.\n"
      << "namespace {\nusing velmora::Displacement;\nusing velmora::ScriptHash;\n"
      << "using FileEntry = std::pair<std::string_view, std::span<const std::uint8_t>>;\n"
      << "using PageEntry = std::pair<std::string_view, std::span<const ScriptHash>>;\n\n";

  auto emitArray = [&](const std::string& type, const std::string& arrayName, const std::string& body,
                       std::size_t count) {
    if (count == 0) cpp << "constexpr std::span<const " << type << "> " << arrayName << ";\n";
    else cpp << "const " << type << " " << arrayName << "[] = {\n" << body << "};\n";
  };

  emitArray("Displacement", "kFileDisplacements", displacementList(pack.fileDisplacements),
            pack.fileDisplacements.size());
  std::string files;
  for (std::size_t i = 0; i < pack.files.size(); ++i)
    files += "    {" + cppLiteral(pack.files[i].key) + ", {" + blobSymbol + " + " + std::to_string(offsets[i]) + ", " +
             std::to_string(pack.files[i].compressed.size()) + "}},\n";
  emitArray("FileEntry", "kFiles", files, pack.files.size());

  std::string scripts;
  for (const auto& hash : pack.scriptHashes) scripts += "    {ScriptHash::Kind::Script, " + cppLiteral(hash) + "},\n";
  emitArray("ScriptHash", "kScriptHashes", scripts, pack.scriptHashes.size());

  // Identical lists (a page and its byte-identical copy) share one array.
  std::map<std::vector<std::string>, std::string> listNames;
  for (const auto& page : pack.pages) {
    if (listNames.contains(page.hashes)) continue;
    const std::string listName = "kPageList" + std::to_string(listNames.size());
    listNames.emplace(page.hashes, listName);
    std::string body;
    for (const auto& hash : page.hashes) body += "    {ScriptHash::Kind::Script, " + cppLiteral(hash) + "},\n";
    emitArray("ScriptHash", listName, body, page.hashes.size());
  }
  emitArray("Displacement", "kPageDisplacements", displacementList(pack.pageDisplacements),
            pack.pageDisplacements.size());
  std::string pages;
  for (const auto& page : pack.pages)
    pages += "    {" + cppLiteral(page.key) + ", " + listNames.at(page.hashes) + "},\n";
  emitArray("PageEntry", "kPages", pages, pack.pages.size());

  cpp << "}  // namespace\n\nnamespace velmora {\n\n"
      << "EmbeddedAssetStore " << function << "() {\n"
      << "  return EmbeddedAssetStore{\n"
      << "      AssetMap{" << pack.fileHashKey << "ull, kFileDisplacements, kFiles},\n"
      << "      kScriptHashes,\n"
      << "      PageHashMap{" << pack.pageHashKey << "ull, kPageDisplacements, kPages},\n"
      << "  };\n}\n\n}  // namespace velmora\n";
  writeFile(outDir / (std::string(name) + ".cpp"), cpp.str());
}

struct OwnedAssetStore::Storage {
  AssetPack pack;
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> files;
  std::vector<ScriptHash> scriptHashes;
  std::vector<std::vector<ScriptHash>> pageLists;
  std::vector<std::pair<std::string_view, std::span<const ScriptHash>>> pages;
  EmbeddedAssetStore store;
};

OwnedAssetStore::OwnedAssetStore(AssetPack pack) : storage_(std::make_unique<Storage>()) {
  Storage& s = *storage_;
  s.pack = std::move(pack);
  for (const auto& file : s.pack.files) s.files.emplace_back(file.key, file.compressed);
  for (const auto& hash : s.pack.scriptHashes) s.scriptHashes.push_back({ScriptHash::Kind::Script, hash});
  s.pageLists.reserve(s.pack.pages.size());
  for (const auto& page : s.pack.pages) {
    auto& list = s.pageLists.emplace_back();
    for (const auto& hash : page.hashes) list.push_back({ScriptHash::Kind::Script, hash});
    s.pages.emplace_back(page.key, list);
  }
  s.store = EmbeddedAssetStore{AssetMap{s.pack.fileHashKey, s.pack.fileDisplacements, s.files}, s.scriptHashes,
                               PageHashMap{s.pack.pageHashKey, s.pack.pageDisplacements, s.pages}};
}

OwnedAssetStore::~OwnedAssetStore() = default;

const EmbeddedAssetStore& OwnedAssetStore::store() const { return storage_->store; }

OwnedAssetStore packInMemory(const std::vector<SourceFile>& files, std::uint64_t seed) {
  return OwnedAssetStore(buildAssetPack(files, {seed, 5}));
}

}  // namespace velmora::pack
