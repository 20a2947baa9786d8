#pragma once
// How the shell's asset scheme answers a request: a pure function from the
// request path to the body, the content type and the response headers.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/access/command_vocabulary.h"
#include "context/asset_store.h"
#include "context/content_type.h"
#include "context/page_policy.h"

namespace velmora {

// Placeholders a page may hold; each occurrence becomes a fresh nonce that the
// policy then allows.
inline constexpr std::string_view kScriptNoncePlaceholder = "{{VELMORA_SCRIPT_NONCE}}";
inline constexpr std::string_view kStyleNoncePlaceholder = "{{VELMORA_STYLE_NONCE}}";

struct AssetResponse {
  int status = 200;  // 200, or 404 when nothing answers the path
  std::vector<std::uint8_t> body;
  std::string contentType;
  std::vector<std::pair<std::string, std::string>> headers;  // name, value

  // The value of a header, compared case-insensitively; nothing when absent.
  std::optional<std::string_view> header(std::string_view name) const;
};

// What serving a page learns once and reuses: whether the stored page goes out
// as stored (valid UTF-8, no nonce placeholders) and, if so, its decoded bytes
// and its policy. Both follow from the page and the configured policy alone;
// pages are small and asked for at every navigation, where composing the
// policy and starting a decoder cost more than the page itself.
class PagePolicyCache {
 public:
  struct Page {
    bool asStored = false;  // false: every request fills fresh nonces
    std::vector<std::uint8_t> body;  // when asStored
    std::string policy;              // when asStored
  };
  // What is known of a page under this configured policy; nothing when the
  // page has not been served yet.
  std::optional<Page> find(std::string_view pageKey, std::string_view basePolicy) const;
  void remember(std::string_view pageKey, std::string_view basePolicy, Page page);

 private:
  struct Entry {
    std::string pageKey, basePolicy;
    Page page;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;  // a handful of pages: a list beats a map
};

struct AssetServingOptions {
  // The configuration's policy; pages get it with the store's hashes added.
  std::optional<std::string> contentSecurityPolicy;
  std::string origin = std::string(kAssetOrigin);
  // Source of nonces; the default draws from the system's random source.
  std::function<std::uint64_t()> nonceSource;
  // Shared between requests to skip recomposing a page's policy; optional.
  std::shared_ptr<PagePolicyCache> pageCache;
};

// requestPath: the part of the address after the origin, query and fragment
// included or not ("/", "/webmail/inbox?x=1#y", "/assets/index-abc.js").
AssetResponse serveAsset(const EmbeddedAssetStore& store, std::string_view requestPath,
                         const AssetServingOptions& options);

// A step of serveAsset, exposed for the tests.

// Cuts the query and fragment, drops one trailing "/", percent-decodes
// (invalid UTF-8 becomes U+FFFD); "" becomes "index.html", else the leading
// "/" is removed.
std::string decodeRequestPath(std::string_view requestPath);

}  // namespace velmora
