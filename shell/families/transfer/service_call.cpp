/*
 * Builds a ready-to-run curl handle and holds a few helpers for the transfers. serviceCall parses
 * the address, collects the headers and sets the options; the caller then connects its callbacks
 * with watch, performs the transfer on the handle and asks failure for the text if curl reports an
 * error. The ServiceCall must outlive the transfer, because the handle points into it.
 */
#include "families/transfer/service_call.h"

#include <chrono>
#include <mutex>

namespace velmora::families::transfer {
namespace {

// With flags 0 curl guesses no scheme, so an address without one gives nothing here and
// serviceCall returns null.
std::optional<std::string> schemeOf(const std::string& address) {
  std::unique_ptr<CURLU, void (*)(CURLU*)> url(curl_url(), curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* text = nullptr;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &text, 0) != CURLUE_OK) return std::nullopt;
  std::string scheme(text);
  curl_free(text);
  return scheme;
}

}  // namespace

void ServiceCall::watch(curl_write_callback onReply, curl_xferinfo_callback onTick, void* transfer) const {
  CURL* c = handle();
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onReply);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, transfer);
  // curl calls the tick only while its progress meter is on; without this line onTick could never
  // end a transfer.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onTick);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, transfer);
}

std::string ServiceCall::failure(CURLcode code) const { return errorText[0] ? errorText : curl_easy_strerror(code); }

std::unique_ptr<ServiceCall> serviceCall(const std::string& address, const std::string& token,
                                         const std::string& extraCaFile, const std::vector<std::string>& headers) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  auto scheme = schemeOf(address);
  auto call = std::make_unique<ServiceCall>();
  call->curl.reset(curl_easy_init());
  if (!call->curl || !scheme) return nullptr;
  // The append returns the head of the same list, so ownership is released first; a reset with the
  // old pointer still held would free the list just extended.
  for (const std::string& header : headers) call->headers.reset(curl_slist_append(call->headers.release(), header.c_str()));
  if (!token.empty()) call->headers.reset(curl_slist_append(call->headers.release(), ("Authorization: Bearer " + token).c_str()));

  CURL* c = call->handle();
  curl_easy_setopt(c, CURLOPT_URL, address.c_str());
  // Only the service's own scheme, and no redirect: the bytes go to the service or nowhere.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, scheme->c_str());
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!extraCaFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, extraCaFile.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  // No limit on the whole: a large file takes as long as it takes, and the user can cancel.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Velmora Mail");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, call->headers.get());
  // curl keeps pointers to the header list and to this buffer without copying them, which is why
  // both are members of the heap-allocated call.
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, call->errorText);
  return call;
}

bool printableText(std::string_view text) {
  for (unsigned char c : text) {
    // Space is refused along with the control characters; bytes from 0x80 up, as in UTF-8 text,
    // pass.
    if (c <= 0x20 || c == 0x7f) return false;
  }
  return true;
}

std::int64_t steadyNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace velmora::families::transfer
