/*
 * Streams one HTTP reply into a file in a folder and reduces the ways it can end to one outcome.
 * downloadToFolder gives curl a Transfer as the callbacks' shared state; the first body bytes make
 * it read the status and either open a staged file or start collecting the refusal's body. The
 * staged file gets its final name only through keep, after curl has finished without error. The
 * free functions check addresses, clean file names and read the service's refusal text.
 */
#include "families/transfer/service_download.h"

#include <limits.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "families/fs/fs_operations.h"
#include "families/transfer/service_call.h"

namespace velmora::families::transfer {
namespace {

// A refusal's body is read for its reason, never more than this.
constexpr std::size_t kReasonBodyLimit = 64 * 1024;
// Room for " (99)" and the temporary file's prefix and suffix within NAME_MAX.
constexpr std::size_t kNameBytes = 200;

struct Parts {
  std::string scheme, host, port;
};

// The scheme's default port is filled in, so an http address without a port and one with :80
// compare equal. One missing part makes the whole result empty.
std::optional<Parts> partsOf(const std::string& address) {
  std::unique_ptr<CURLU, void (*)(CURLU*)> url(curl_url(), curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
    char* text = nullptr;
    if (curl_url_get(url.get(), which, &text, flags) != CURLUE_OK) return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
  };
  auto scheme = part(CURLUPART_SCHEME, 0);
  auto host = part(CURLUPART_HOST, 0);
  auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  return Parts{*scheme, *host, *port};
}

// Lives on the stack of downloadToFolder for one transfer and is used by the callbacks on that
// thread; just the cancelled flag may change from elsewhere. The started flag keeps start to a
// single run, so the file is opened once.
struct Transfer {
  CURL* curl = nullptr;
  const DownloadRequest* request = nullptr;
  const DownloadProgress* progress = nullptr;
  const std::atomic<bool>* cancelled = nullptr;
  bool started = false;
  long status = 0;
  std::uint64_t total = 0;
  std::uint64_t received = 0;
  std::int64_t lastReport = 0;
  std::unique_ptr<fsops::StagedFile> file;
  std::string refusalBody;
  std::optional<std::string> diskFailure;

  bool accepted() const { return status >= 200 && status <= 299; }

  // The head has arrived: judge the status and, when it is a success, open the file.
  bool start() {
    started = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
      total = static_cast<std::uint64_t>(length);
    // A refusal is no local failure: returning true lets curl go on, so that its body can be
    // collected.
    if (!accepted()) return true;
    std::string name = request->fallbackName;
    curl_header* disposition = nullptr;
    if (curl_easy_header(curl, "Content-Disposition", 0, CURLH_HEADER, -1, &disposition) == CURLHE_OK) {
      if (auto named = dispositionFileName(disposition->value)) name = *named;
    }
    // Names are tried in three steps: the header's, then the request's fallback, then "download".
    // The first two are both cleaned, and either may come out empty.
    auto made = fsops::StagedFile::create(request->folder, safeFileName(name, safeFileName(request->fallbackName, "download")));
    if (!made) {
      diskFailure = made.refusal();
      return false;
    }
    file = std::move(made).value();
    return true;
  }

  bool take(std::string_view bytes) {
    if (!started && !start()) return false;
    if (!accepted()) {
      // With 60 KiB held and 16 KiB arriving, 4 KiB is kept; once full, the added piece is empty.
      // The rest still counts as taken, because refusing bytes would end the transfer with a write
      // error.
      refusalBody.append(bytes.substr(0, kReasonBodyLimit - std::min(refusalBody.size(), kReasonBodyLimit)));
      return true;
    }
    if (auto written = file->write(bytes); !written) {
      diskFailure = written.refusal();
      return false;
    }
    received += bytes.size();
    const std::int64_t now = steadyNowMs();
    if (progress->onProgress && now - lastReport >= progress->intervalMs) {
      lastReport = now;
      progress->onProgress(received, total);
    }
    return true;
  }
};

std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  return transfer->take(std::string_view(data, size * count)) ? size * count : CURL_WRITEFUNC_ERROR;
}

int onTick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->cancelled->load() ? 1 : 0;
}

}  // namespace

std::optional<std::string> serviceAddress(std::string_view origin, std::string_view path) {
  if (!path.starts_with("/api/") || !printableText(path)) return std::nullopt;
  if (path.find('\\') != std::string_view::npos || path.find('#') != std::string_view::npos) return std::nullopt;
  std::string base(origin);
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::string address = base + std::string(path);
  // Comparing the parsed parts makes the check rest on curl's own reading of the joined address,
  // the same library that later sends the request.
  auto want = partsOf(base);
  auto got = partsOf(address);
  if (!want || !got || want->scheme != got->scheme || want->host != got->host || want->port != got->port) return std::nullopt;
  if (want->scheme != "https" && want->scheme != "http") return std::nullopt;
  return address;
}

std::string safeFileName(std::string_view suggested, std::string_view fallback) {
  const auto slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
  std::string name;
  for (unsigned char c : suggested) {
    if (c > 0x1f && c != 0x7f) name.push_back(static_cast<char>(c));
  }
  // Leading dots go together with leading spaces, so ".bashrc" becomes "bashrc" and ".." becomes
  // empty; at the end only spaces are cut.
  const auto first = name.find_first_not_of(" .");
  const auto last = name.find_last_not_of(' ');
  name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
  if (name.size() > kNameBytes) {
    // name[keep] is the first byte dropped. If it is a UTF-8 continuation byte, the cut would
    // split a character, so it moves back to the lead byte: a two-byte character at 199 and 200
    // gives a length of 199.
    std::size_t keep = kNameBytes;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    name.resize(keep);
  }
  return name.empty() ? std::string(fallback) : name;
}

std::optional<std::string> dispositionFileName(std::string_view disposition) {
  constexpr std::string_view key = "filename=\"";
  std::string lower(disposition);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Lowercasing changes no lengths, so a position found in lower also fits the original, from
  // which the name is taken with its case intact.
  const auto at = lower.find(key);
  if (at == std::string::npos) return std::nullopt;
  const auto start = at + key.size();
  const auto end = disposition.find('"', start);
  if (end == std::string_view::npos || end == start) return std::nullopt;
  return std::string(disposition.substr(start, end - start));
}

std::string refusalReason(std::string_view body) {
  // With exceptions off, bad JSON gives a discarded value, which is not an object and so ends as
  // an empty reason.
  const auto envelope = nlohmann::json::parse(body, nullptr, false);
  if (!envelope.is_object()) return {};
  if (auto error = envelope.find("error"); error != envelope.end() && error->is_object()) {
    if (auto message = error->find("message"); message != error->end() && message->is_string()) return *message;
  }
  if (auto message = envelope.find("message"); message != envelope.end() && message->is_string()) return *message;
  return {};
}

DownloadOutcome downloadToFolder(const DownloadRequest& request, const DownloadProgress& progress,
                                 const std::atomic<bool>& cancelled) {
  using Kind = DownloadOutcome::Kind;
  auto call = serviceCall(request.address, request.token, request.extraCaFile,
                          {"Accept: application/octet-stream, application/json"});
  if (!call) return {Kind::Network, 0, "could not start a network transfer", {}, 0};

  Transfer transfer;
  transfer.curl = call->handle();
  transfer.request = &request;
  transfer.progress = &progress;
  transfer.cancelled = &cancelled;

  CURL* c = call->handle();
  call->watch(onWrite, onTick, &transfer);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 512L * 1024L);

  const CURLcode code = curl_easy_perform(c);
  // The order decides the outcome. A cancel and a disk failure both make curl return an error too,
  // so they are tested before the code. A cancel seen here after the last byte still wins, as the
  // file has not been kept yet.
  if (cancelled.load()) return {Kind::Cancelled, transfer.status, {}, {}, 0};
  if (transfer.diskFailure) return {Kind::Disk, transfer.status, *transfer.diskFailure, {}, 0};
  if (code != CURLE_OK) {
    return {Kind::Network, transfer.status, call->failure(code), {}, 0};
  }
  // An empty body never reaches onWrite, so the status has still to be read here and, for a
  // success, the empty file created.
  if (!transfer.started && !transfer.start()) return {Kind::Disk, transfer.status, *transfer.diskFailure, {}, 0};
  if (!transfer.accepted()) return {Kind::Refused, transfer.status, refusalReason(transfer.refusalBody), {}, 0};
  auto kept = transfer.file->keep();
  if (!kept) return {Kind::Disk, transfer.status, kept.refusal(), {}, 0};
  if (progress.onProgress) progress.onProgress(transfer.received, transfer.total);
  return {Kind::Saved, transfer.status, {}, std::move(kept).value(), transfer.received};
}

}  // namespace velmora::families::transfer
