#pragma once
// One request to the mail service over libcurl, set up the same way for every
// transfer: only the service's own scheme, no redirect, the peer verified,
// and the bearer token in the Authorization header alone (never in the
// address, never logged).
#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::families::transfer {

struct ServiceCall {
  std::unique_ptr<CURL, void (*)(CURL*)> curl{nullptr, curl_easy_cleanup};
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers{nullptr, curl_slist_free_all};
  char errorText[CURL_ERROR_SIZE] = {0};

  CURL* handle() const { return curl.get(); }
  // Where the reply's bytes go, and the tick (at least once a second) that may end the transfer.
  void watch(curl_write_callback onReply, curl_xferinfo_callback onTick, void* transfer) const;
  // curl's reason for a failed transfer, which names neither headers nor the address.
  std::string failure(CURLcode code) const;
};

// A handle for `address` (from serviceAddress) with `headers` besides the
// token's; nothing when curl cannot start or the address does not parse.
std::unique_ptr<ServiceCall> serviceCall(const std::string& address, const std::string& token,
                                         const std::string& extraCaFile, const std::vector<std::string>& headers);

bool printableText(std::string_view text);
std::int64_t steadyNowMs();

}  // namespace velmora::families::transfer
