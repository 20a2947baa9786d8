/*
 * Runs one blocking HTTPS GET through libcurl and streams the body to the caller's callbacks.
 * httpGet points curl's write callback at a Transfer on its own stack and performs the transfer on
 * the calling thread; the response head goes out before the first body bytes. An exception from a
 * callback is parked in the Transfer until curl has returned, then rethrown. httpGetText builds on
 * this and gathers the body into one string with a size cap.
 */
#include "families/updater/http_get.h"

#include <curl/curl.h>

#include <exception>
#include <memory>
#include <mutex>

namespace velmora::families::updater {
namespace {

struct Transfer {
  CURL* curl = nullptr;
  const BodyStart* onStart = nullptr;
  const BodyChunk* onChunk = nullptr;
  bool started = false;
  HttpResponse head;
  std::exception_ptr failure;  // thrown by a callback; rethrown after curl returns

  // Called on every write and once more after a successful transfer; the flag is set before
  // onStart runs, so onStart is called at most once, even if it throws.
  void start() {
    if (started) return;
    started = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &head.status);
    // curl reports -1 when the server announced no length. contentLength then stays empty, while
    // an announced 0 is kept as 0.
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
      head.contentLength = static_cast<std::uint64_t>(length);
    if (*onStart) (*onStart)(head);
  }
};

std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  try {
    transfer->start();
    if (*transfer->onChunk) (*transfer->onChunk)(std::string_view(data, size * count));
  } catch (...) {
    // A C++ exception must not pass through curl's C code, so it is stored here and the error
    // return makes curl end the transfer.
    transfer->failure = std::current_exception();
    return CURL_WRITEFUNC_ERROR;
  }
  return size * count;
}

// Called by curl about once a second, also while nothing arrives.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero result makes curl abort with CURLE_ABORTED_BY_CALLBACK, which httpGet reports as
  // kStoppedText.
  return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpResponse httpGet(const std::string& url, const HttpOptions& options, const std::string& accept,
                     const BodyStart& onStart, const BodyChunk& onChunk) {
  globalInit();
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw TransferError("could not start a network transfer");
  // curl keeps only a pointer to this list, so it has to live until curl_easy_perform returns.
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, curl_slist_free_all);
  headers.reset(curl_slist_append(nullptr, ("Accept: " + accept).c_str()));

  Transfer transfer;
  transfer.curl = curl.get();
  transfer.onStart = &onStart;
  transfer.onChunk = &onChunk;
  char errorText[CURL_ERROR_SIZE] = {0};

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  // The line above limits the first address only; this one keeps a redirect from leading to plain
  // http.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.extraCaFile.empty()) {
    // Keep the system's store and add the extra authority to it.
    curl_easy_setopt(c, CURLOPT_CAINFO, options.extraCaFile.c_str());
  }
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
  // A stalled transfer (under 1 byte/s for 60 s) fails instead of hanging.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, options.userAgent.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onWrite);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  if (options.stop) {
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, options.stop);
    // curl leaves the progress callback uncalled unless this is set to 0.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }

  CURLcode code = curl_easy_perform(c);
  // Comes before the checks of code, because curl knows only that the write failed; the caller
  // gets its own exception back.
  if (transfer.failure) std::rethrow_exception(transfer.failure);
  if (code == CURLE_ABORTED_BY_CALLBACK && options.stop && options.stop->load()) throw TransferError(kStoppedText);
  if (code != CURLE_OK) {
    std::string reason = errorText[0] ? errorText : curl_easy_strerror(code);
    if (code == CURLE_PARTIAL_FILE) reason = "the transfer ended before all announced bytes arrived (" + reason + ")";
    throw TransferError(reason);
  }
  transfer.start();  // an empty body still reports its head
  return transfer.head;
}

// Bytes are counted before they are appended: with a limit of 10 and 8 bytes held, 2 more are
// accepted and 3 throw. status is set only when the transfer succeeds, and an HTTP error such as
// 404 does not throw.
std::string httpGetText(const std::string& url, const HttpOptions& options, long& status, std::size_t limit) {
  std::string body;
  HttpResponse head = httpGet(url, options, "application/json", BodyStart(), [&body, limit](std::string_view bytes) {
    if (body.size() + bytes.size() > limit) throw TransferError("the reply is larger than expected");
    body.append(bytes);
  });
  status = head.status;
  return body;
}

}  // namespace velmora::families::updater
