#pragma once
// Bytes that travel beside a bridge call instead of inside its JSON: the page
// uploads a call's body to a reserved address of the asset origin and names
// the ticket it got in the call; a command's byte result waits under a ticket
// that the page downloads once. Each ticket is 128 random bits, belongs to
// one window, serves one use and lapses after a short while. Thread-safe:
// uploads arrive on the main thread, byte results on the families' threads.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "context/result.h"

namespace velmora::window {

// The reserved address under the asset origin; nothing else answers there.
inline constexpr std::string_view kBytesPath = "/__velmora_bytes";
// The request header that carries the invoke key on uploads and downloads.
inline constexpr std::string_view kBytesKeyHeader = "X-Velmora-Invoke-Key";

enum class TicketKind {
  Upload,    // a call's body, sent by the page
  Download,  // a command's byte result, fetched by the page
};

struct TicketLimits {
  std::size_t maxBytes = std::size_t{256} << 20;      // one ticket
  std::size_t maxHeldBytes = std::size_t{512} << 20;  // all tickets together
  std::chrono::milliseconds lifetime{60'000};
};

class ByteTicketStore {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit ByteTicketStore(TicketLimits limits = {}, Clock clock = {});

  // Keeps the bytes for the owner (a window label) under a fresh ticket of
  // 32 lower-case hex digits, or says why not.
  Result<std::string> put(TicketKind kind, std::string owner, std::string bytes);

  // Hands the bytes out and forgets them, or refuses with unknownTicketText()
  // or expiredTicketText(). A ticket of another kind or owner is unknown here
  // and stays for its owner.
  Result<std::string> take(TicketKind kind, std::string_view owner, std::string_view ticket);

  std::size_t heldBytes() const;
  std::size_t size() const;
  const TicketLimits& limits() const { return limits_; }

 private:
  struct Entry {
    TicketKind kind;
    std::string owner;
    std::string bytes;
    std::chrono::steady_clock::time_point expires;
  };

  void dropExpired(std::chrono::steady_clock::time_point now);  // mutex held

  TicketLimits limits_;
  Clock clock_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
  std::size_t held_ = 0;
};

// Texts a refused ticket is answered with.
std::string unknownTicketText();
std::string expiredTicketText();

// What a request to the asset scheme is, as far as the reserved address goes.
enum class BytesRoute {
  NotReserved,  // an ordinary asset request
  Upload,       // POST to the reserved address
  Download,     // GET of the reserved address followed by "/<ticket>"
  NotFound,     // anything else under the reserved address
};
struct BytesRequest {
  BytesRoute route = BytesRoute::NotReserved;
  std::string ticket;  // with Download
};
// requestPath: the address after the origin, query and fragment included or not.
BytesRequest routeBytesRequest(std::string_view method, std::string_view requestPath);

// The answer of the reserved address.
struct BytesAnswer {
  int status = 404;
  std::string contentType = "text/plain";
  std::string body;
};
BytesAnswer notFoundAnswer();
// The ticket for an uploaded body (200), or why it was refused (413).
BytesAnswer answerUpload(ByteTicketStore& store, std::string owner, std::string bytes);
// The bytes of a byte result (200), or why there are none (404 unknown, 410 expired).
BytesAnswer answerDownload(ByteTicketStore& store, std::string_view owner, std::string_view ticket);

}  // namespace velmora::window
