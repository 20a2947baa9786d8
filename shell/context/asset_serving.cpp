#include "context/asset_serving.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

#include "context/content_type.h"
#include "context/page_policy.h"
#include "context/percent_decode.h"
#include "context/utf8.h"

namespace velmora {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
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

}  // namespace

std::optional<std::string_view> AssetResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (equalsIgnoringCase(key, name)) return value;
  return std::nullopt;
}

std::optional<PagePolicyCache::Page> PagePolicyCache::find(std::string_view pageKey,
                                                            std::string_view basePolicy) const {
  const std::lock_guard lock(mutex_);
  for (const auto& entry : entries_)
    if (entry.pageKey == pageKey && entry.basePolicy == basePolicy) return entry.page;
  return std::nullopt;
}

void PagePolicyCache::remember(std::string_view pageKey, std::string_view basePolicy, Page page) {
  const std::lock_guard lock(mutex_);
  for (auto& entry : entries_) {
    if (entry.pageKey == pageKey && entry.basePolicy == basePolicy) {
      entry.page = std::move(page);
      return;
    }
  }
  entries_.push_back({std::string(pageKey), std::string(basePolicy), std::move(page)});
}

std::string decodeRequestPath(std::string_view requestPath) {
  std::string_view path = requestPath.substr(0, requestPath.find_first_of("?#"));
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = toValidUtf8(percentDecode(path));
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

namespace {

// A page's policy, and its body made ready: nonces filled and text made valid
// UTF-8 where needed. Remembers pages that go out as stored.
void preparePage(AssetResponse& response, std::vector<std::uint8_t>& body, const EmbeddedAssetStore& store,
                 const std::string& pageKey, const AssetServingOptions& options, bool knownToNeedNonces) {
  const std::string& basePolicy = *options.contentSecurityPolicy;
  const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  std::vector<std::uint64_t> scriptNonces, styleNonces;
  // Most pages are valid UTF-8 without placeholders and go out as stored.
  const bool asStored =
      !knownToNeedNonces && isValidUtf8(text) && text.find(kNoncePlaceholderStart) == std::string_view::npos;
  if (!asStored) {
    std::string page = toValidUtf8(text);
    const auto nextNonce = options.nonceSource ? options.nonceSource : randomNonce;
    scriptNonces = fillNonces(page, kScriptNoncePlaceholder, nextNonce);
    styleNonces = fillNonces(page, kStyleNoncePlaceholder, nextNonce);
    body.assign(page.begin(), page.end());
  }
  std::string policy = policyWithSources(basePolicy, store.cspHashes(pageKey), scriptNonces, styleNonces);
  if (options.pageCache && !knownToNeedNonces) {
    PagePolicyCache::Page known{asStored, {}, {}};
    if (asStored) known.body = body, known.policy = policy;
    options.pageCache->remember(pageKey, basePolicy, std::move(known));
  }
  response.headers.emplace_back("Content-Security-Policy", std::move(policy));
}

}  // namespace

AssetResponse serveAsset(const EmbeddedAssetStore& store, std::string_view requestPath,
                         const AssetServingOptions& options) {
  const std::string path = decodeRequestPath(requestPath);
  const std::string requestedKey = assetKey(path);

  AssetResponse response;
  response.headers.emplace_back("Access-Control-Allow-Origin", options.origin);

  const bool withPolicy = options.contentSecurityPolicy.has_value();
  std::optional<std::vector<std::uint8_t>> body;
  std::optional<PagePolicyCache::Page> known;  // what an earlier request learnt of the page
  std::string foundKey;
  auto attempt = [&](std::string key) {
    known.reset();
    if (withPolicy && options.pageCache && key.ends_with(".html")) {
      known = options.pageCache->find(key, *options.contentSecurityPolicy);
      if (known && known->asStored) {
        foundKey = std::move(key);
        return true;
      }
    }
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
  if (known && known->asStored) {
    body = std::move(known->body);
    response.headers.emplace_back("Content-Security-Policy", std::move(known->policy));
  } else if (!body) {
    response.status = 404;
    response.contentType = "text/plain";
    return response;
  } else if (foundKey.ends_with(".html") && withPolicy) {
    preparePage(response, *body, store, foundKey, options, known.has_value());
  }

  const bool fallback = foundKey != requestedKey;
  // A history route such as "/webmail/notes.txt" answered by the host page is
  // still a page; its type follows the file that answered.
  response.contentType = assetContentType(fallback ? std::string_view(foundKey) : std::string_view(path), *body);
  response.body = std::move(*body);
  return response;
}

}  // namespace velmora
