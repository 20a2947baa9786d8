/*
 * Keeps byte bodies in memory under random tickets and maps requests for the reserved address onto
 * that store. put checks the caps and issues a ticket, and take hands the bytes out and removes
 * the entry. routeBytesRequest sorts a request by method and path, after which answerUpload or
 * answerDownload turns the store's result into a status and body. One mutex guards the entries and
 * the running byte count, which must change together.
 */
#include "window/byte_tickets.h"

#include <sodium.h>

#include <array>
#include <cstdint>

#include "context/asset_serving.h"

namespace velmora::window {

namespace {

std::string freshTicket() {
  [[maybe_unused]] static const bool ready = sodium_init() >= 0;
  std::array<unsigned char, 16> random{};
  randombytes_buf(random.data(), random.size());
  // 16 bytes make 32 hex digits, and sodium_bin2hex also writes a terminating zero, hence 33. The
  // returned string leaves that zero out.
  std::array<char, 33> hex{};
  sodium_bin2hex(hex.data(), hex.size(), random.data(), random.size());
  return std::string(hex.data(), 32);
}

// Whole mebibytes are shortened and the rest is written out: 8388608 gives "8 MiB", 16 gives "16
// bytes".
std::string mebibytes(std::size_t bytes) {
  if (bytes % (std::size_t{1} << 20) != 0) return std::to_string(bytes) + " bytes";
  return std::to_string(bytes >> 20) + " MiB";
}

}  // namespace

std::string unknownTicketText() { return "unknown byte ticket (a ticket serves one use)"; }
std::string expiredTicketText() { return "the byte ticket expired before it was used"; }

ByteTicketStore::ByteTicketStore(TicketLimits limits, Clock clock) : limits_(limits), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

void ByteTicketStore::dropExpired(std::chrono::steady_clock::time_point now) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    // A ticket lapses at the very instant of its expiry; take compares in the same way.
    if (it->second.expires <= now) {
      held_ -= it->second.bytes.size();
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

Result<std::string> ByteTicketStore::put(TicketKind kind, std::string owner, std::string bytes) {
  // Tested first and without the lock, since it depends only on the fixed limits.
  if (bytes.size() > limits_.maxBytes)
    return Refusal{"the bridge carries at most " + mebibytes(limits_.maxBytes) + " at a time"};
  const auto now = clock_();
  std::lock_guard lock(mutex_);
  // Must come before the cap is tested, or lapsed bytes that nobody fetched would keep new ones
  // out.
  dropExpired(now);
  if (held_ + bytes.size() > limits_.maxHeldBytes)
    return Refusal{"the bridge holds too many bytes already (" + mebibytes(limits_.maxHeldBytes) + "); try again shortly"};
  std::string ticket = freshTicket();
  while (entries_.count(ticket)) ticket = freshTicket();
  held_ += bytes.size();
  entries_.emplace(ticket, Entry{kind, std::move(owner), std::move(bytes), now + limits_.lifetime});
  return ticket;
}

Result<std::string> ByteTicketStore::take(TicketKind kind, std::string_view owner, std::string_view ticket) {
  const auto now = clock_();
  std::lock_guard lock(mutex_);
  auto it = entries_.find(ticket);
  // A wrong kind or owner gets the same text as a missing ticket, so the answer does not reveal
  // that it exists. The entry is left untouched.
  if (it == entries_.end() || it->second.kind != kind || it->second.owner != owner) return Refusal{unknownTicketText()};
  Entry entry = std::move(it->second);
  entries_.erase(it);
  held_ -= entry.bytes.size();
  // Tested after the removal, so a late try uses the ticket up as well: the first is told it
  // expired, the next that it is unknown.
  if (entry.expires <= now) return Refusal{expiredTicketText()};
  return std::move(entry.bytes);
}

std::size_t ByteTicketStore::heldBytes() const {
  std::lock_guard lock(mutex_);
  return held_;
}

std::size_t ByteTicketStore::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

BytesRequest routeBytesRequest(std::string_view method, std::string_view requestPath) {
  // Decoded as the asset server decodes, so no spelling of the address
  // reaches the asset store.
  const std::string path = decodeRequestPath(requestPath);
  // The decoded path has no leading slash, so the base is compared without one.
  const std::string_view base = kBytesPath.substr(1);
  if (!path.starts_with(base)) return {};
  const std::string_view rest = std::string_view(path).substr(base.size());
  // The name must end here or go on with a slash; "__velmora_bytesx" is an ordinary asset.
  if (!rest.empty() && rest.front() != '/') return {};
  if (rest.empty()) return {method == "POST" ? BytesRoute::Upload : BytesRoute::NotFound, {}};
  const std::string_view ticket = rest.substr(1);
  // A ticket is a single non-empty path segment. It is copied, since the view points into the
  // local path.
  if (method == "GET" && !ticket.empty() && ticket.find('/') == std::string_view::npos)
    return {BytesRoute::Download, std::string(ticket)};
  return {BytesRoute::NotFound, {}};
}

BytesAnswer notFoundAnswer() { return {404, "text/plain", "not found"}; }

BytesAnswer answerUpload(ByteTicketStore& store, std::string owner, std::string bytes) {
  Result<std::string> ticket = store.put(TicketKind::Upload, std::move(owner), std::move(bytes));
  if (!ticket) return {413, "text/plain", std::move(ticket).refusal()};
  return {200, "text/plain", std::move(ticket).value()};
}

BytesAnswer answerDownload(ByteTicketStore& store, std::string_view owner, std::string_view ticket) {
  Result<std::string> bytes = store.take(TicketKind::Download, owner, ticket);
  if (!bytes) {
    // The store reports refusals only as text, so the status is found by comparing with the
    // function that supplies that text.
    const int status = bytes.refusal() == expiredTicketText() ? 410 : 404;
    return {status, "text/plain", std::move(bytes).refusal()};
  }
  return {200, "application/octet-stream", std::move(bytes).value()};
}

}  // namespace velmora::window
