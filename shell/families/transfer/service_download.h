#pragma once
// A file the mail service hands out (an mbox export, say), streamed by the
// shell straight into a folder instead of through the page: the page names a
// path of the service's API, never a host, and hears only progress and the
// outcome. The reply is written under a temporary name and linked in under
// the first free file name once complete; a failed or cancelled transfer
// leaves nothing behind.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::families::transfer {

// The address of `path` on the service at `origin` ("http://127.0.0.1:8787"),
// or nothing when the path could lead anywhere else: it must be an API path
// ("/api/..."), printable, without a fragment or backslash, and the address it
// makes must keep the origin's scheme, host and port.
std::optional<std::string> serviceAddress(std::string_view origin, std::string_view path);

// The last segment of a suggested file name, printable, without leading dots;
// `fallback` when nothing is left. Cut to fit a file name.
std::string safeFileName(std::string_view suggested, std::string_view fallback);

// The file name a Content-Disposition value carries (filename="..."), or nothing.
std::optional<std::string> dispositionFileName(std::string_view disposition);

// The service's own words in a refusal's JSON envelope (error.message, else
// message); empty when the body carries none.
std::string refusalReason(std::string_view body);

struct DownloadRequest {
  std::string address;  // from serviceAddress
  std::string token;    // bearer token; empty sends none. Never logged.
  std::string folder;   // where the file goes (already admitted)
  std::string fallbackName;  // when the reply names no file
  std::string extraCaFile;   // trusted besides the system's store (tests)
};

struct DownloadOutcome {
  enum class Kind { Saved, Refused, Network, Disk, Cancelled };
  Kind kind = Kind::Network;
  long status = 0;          // the service's status, when it answered
  std::string reason;       // Refused: the service's words; Network, Disk: what failed
  std::string path;         // Saved: the file written
  std::uint64_t bytes = 0;  // Saved: its size
};

struct DownloadProgress {
  // Bytes received so far and the announced length (0 when none); called at
  // most every `interval` and once at the end. The page draws progress five
  // times a second; a message more often only costs it a script run.
  std::function<void(std::uint64_t received, std::uint64_t total)> onProgress;
  std::int64_t intervalMs = 200;
};

// Runs the transfer on the calling thread. `cancelled` is read while it runs.
DownloadOutcome downloadToFolder(const DownloadRequest& request, const DownloadProgress& progress,
                                 const std::atomic<bool>& cancelled);

}  // namespace velmora::families::transfer
