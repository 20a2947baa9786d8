/*
 * An exclusive flock decides which start owns the profile, and a Unix socket named from the same
 * lock path carries the arguments of later starts to the owner. claimInstance tries the lock in a
 * loop: on success it binds, listens and gives both descriptors to an InstanceListener, otherwise
 * it calls handOver and tries again until its deadline. The two sides meet in one exchange, in
 * which handOver sends a line of JSON and takeRequest answers "ok" once it has parsed it. The
 * socket is bound only while the lock is held.
 */
#include "window/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

namespace velmora::window {
namespace {

constexpr std::size_t kMaxRequestBytes = 64 * 1024;

// The socket's name in the abstract namespace: nothing on disk to clean up or
// to be too long, and derived from the lock file, so one profile has one name.
sockaddr_un socketAddress(const std::string& lockPath, socklen_t& length) {
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a over the lock's path and the user
  // The zero byte keeps path and user id apart: without it, path "p1" with user 0 and path "p"
  // with user 10 would both give "p10". The path is hashed as spelled, so starts that are to meet
  // must pass the same spelling.
  const std::string key = lockPath + '\0' + std::to_string(::getuid());
  for (unsigned char c : key) hash = (hash ^ c) * 1099511628211ull;
  char name[64];
  const int n = std::snprintf(name, sizeof name, "com.velmora.mail/instance/%016llx", static_cast<unsigned long long>(hash));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name, static_cast<std::size_t>(n));  // sun_path[0] == 0: abstract
  // Every byte within the length belongs to an abstract name, trailing zeros too, so the exact
  // length is passed: 1 leading zero + 26 characters of prefix + 16 hex digits = 43 bytes after
  // the offset.
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<std::size_t>(n));
  return address;
}

bool waitFor(int fd, short events, std::chrono::milliseconds timeout) {
  pollfd p{fd, events, 0};
  int r;
  do r = ::poll(&p, 1, static_cast<int>(timeout.count()));
  while (r < 0 && errno == EINTR);
  // A hang-up or error also counts as ready; the recv that follows then reports it.
  return r > 0;
}

// Sends the request and waits for the holder's "ok": false when nobody took it.
bool handOver(const std::string& lockPath, const std::vector<std::string>& args) {
  socklen_t length = 0;
  const sockaddr_un address = socketAddress(lockPath, length);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) return false;
  const std::string request = nlohmann::json{{"args", args}}.dump() + "\n";
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return false;
  char reply[3] = {};
  if (!waitFor(fd, POLLIN, std::chrono::seconds(3))) return false;
  return ::recv(fd, reply, 3, 0) == 3 && std::string(reply, 3) == "ok\n";
}

}  // namespace

// The socket closes first, so its name is free by the time another start can get the lock; the
// other way round, that start's bind could find the address still in use.
InstanceListener::~InstanceListener() {
  ::close(socket_);
  ::close(lock_);  // releases the lock
}

std::optional<std::vector<std::string>> InstanceListener::takeRequest() {
  const int fd = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  ucred peer{};
  socklen_t size = sizeof peer;
  // Abstract sockets have no file permissions, so the connecting process's user id is compared
  // here.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) return std::nullopt;
  std::string request;
  char buffer[4096];
  // The size is tested before each read, so a request can pass the limit by up to 4095 bytes. The
  // one-second wait applies to each read, not to the whole request.
  while (request.find('\n') == std::string::npos && request.size() < kMaxRequestBytes) {
    if (!waitFor(fd, POLLIN, std::chrono::seconds(1))) return std::nullopt;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return std::nullopt;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  // With exceptions off, malformed text yields a discarded value, which fails the is_object test
  // below.
  const nlohmann::json parsed = nlohmann::json::parse(request.substr(0, request.find('\n')), nullptr, false);
  if (!parsed.is_object() || !parsed.contains("args") || !parsed["args"].is_array()) return std::nullopt;
  std::vector<std::string> args;
  for (const auto& arg : parsed["args"]) {
    if (arg.is_string()) args.push_back(arg.get<std::string>());
  }
  (void)::send(fd, "ok\n", 3, MSG_NOSIGNAL);
  return args;
}

InstanceClaim claimInstance(const std::string& lockPath, const std::vector<std::string>& args,
                            std::chrono::milliseconds patience) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(lockPath).parent_path(), ec);
  const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock < 0) return {nullptr, false, false, "cannot open " + lockPath + ": " + std::strerror(errno)};
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
      socklen_t length = 0;
      const sockaddr_un address = socketAddress(lockPath, length);
      const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (socket >= 0 && ::bind(socket, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
          ::listen(socket, 8) == 0) {
        return {std::unique_ptr<InstanceListener>(new InstanceListener(lock, socket)), false, false, {}};
      }
      const std::string failure = std::string("cannot listen for later starts: ") + std::strerror(errno);
      if (socket >= 0) ::close(socket);
      ::close(lock);
      return {nullptr, false, false, failure};
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      const std::string failure = "cannot lock " + lockPath + ": " + std::strerror(errno);
      ::close(lock);
      return {nullptr, false, false, failure};
    }
    // Held: hand the request over. The holder may be starting (not listening yet) or
    // ending (a restart); both pass, so try again for a while.
    if (handOver(lockPath, args)) {
      ::close(lock);
      return {nullptr, true, false, {}};
    }
    // Checked only after an attempt, so even zero patience gets one try. An attempt can itself
    // wait 3 seconds for a reply, so a patience of 300 ms may end only after about 3 seconds.
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(lock);
      return {nullptr, false, true, "no answer within " + std::to_string(patience.count()) + " ms"};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace velmora::window
