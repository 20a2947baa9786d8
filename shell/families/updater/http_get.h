#pragma once
// HTTPS GET for the update feed and downloads, over libcurl. Certificates
// and host names are always checked against the system's store; the only
// extra trust is a certificate authority file that test builds hand in.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "families/background_tasks.h"

namespace velmora::families::updater {

class TransferError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HttpOptions {
  // Trusted in addition to the system's store; empty in the program.
  std::string extraCaFile;
  long connectTimeoutSeconds = 30;
  std::string userAgent = "Velmora Mail updater";
  // When set: the transfer gives up within about a second once it turns true.
  const std::atomic<bool>* stop = nullptr;
};

// The reason a transfer gives when it was told to stop.
inline constexpr const char* kStoppedText = kProgramEndingText;

struct HttpResponse {
  long status = 0;
  std::optional<std::uint64_t> contentLength;  // as announced, when it was
};

using BodyStart = std::function<void(const HttpResponse& head)>;
using BodyChunk = std::function<void(std::string_view bytes)>;

// Streams one GET. onStart runs once before the first chunk (also for an
// empty body). Throws TransferError when the transfer fails or ends before
// the announced length. The status is not judged here.
HttpResponse httpGet(const std::string& url, const HttpOptions& options, const std::string& accept,
                     const BodyStart& onStart, const BodyChunk& onChunk);

// The whole body of a GET, at most `limit` bytes.
std::string httpGetText(const std::string& url, const HttpOptions& options, long& status, std::size_t limit);

}  // namespace velmora::families::updater
