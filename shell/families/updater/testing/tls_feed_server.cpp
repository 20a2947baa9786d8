/*
 * Serves scripted HTTPS replies from one background thread, one connection at a time and one
 * request per connection. The constructor makes the certificates, loads them, binds the port and
 * then starts the thread, which needs all three. Tests script a path with reply() and read the
 * recorded paths with requests(); both share a mutex with the thread. The scripts can also cut a
 * body short or stall after it, to play a broken transfer.
 */
#include "families/updater/testing/tls_feed_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace velmora::families::updater::testing {
namespace fs = std::filesystem;

void run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

TlsFeedServer::TlsFeedServer(const fs::path& workDir) {
  // A client that gives up mid-body closes the socket under a write: that must not end the test.
  std::signal(SIGPIPE, SIG_IGN);
  caFile_ = workDir / "ca.pem";
  certFile_ = workDir / "server.pem";
  keyFile_ = workDir / "server.key";
  const std::string openssl = VELMORA_OPENSSL;
  const std::string dir = workDir.string();
  {
    std::ofstream ext(workDir / "server.ext");
    ext << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n";
  }
  // Without -nodes openssl would ask for a password for the new key.
  run(openssl + " req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=Velmora-Test-CA -keyout " +
      dir + "/ca.key -out " + caFile_.string());
  run(openssl + " req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=127.0.0.1 -keyout " + keyFile_.string() +
      " -out " + dir + "/server.csr");
  run(openssl + " x509 -req -in " + dir + "/server.csr -CA " + caFile_.string() + " -CAkey " + dir +
      "/ca.key -CAcreateserial -days 2 -extfile " + dir + "/server.ext -out " + certFile_.string());

  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx || SSL_CTX_use_certificate_file(ctx, certFile_.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, keyFile_.c_str(), SSL_FILETYPE_PEM) != 1)
    throw std::runtime_error("the test server could not load its certificate");
  ctx_ = ctx;

  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so the kernel picks a free one, and getsockname reads back which. Test runs
  // side by side therefore don't collide on a port.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 16) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("the test server could not listen");
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { serve(); });
}

TlsFeedServer::~TlsFeedServer() {
  stopping_ = true;
  // The thread uses the listening socket and the TLS context, so it has to end before either is
  // released.
  thread_.join();
  ::close(listenFd_);
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

void TlsFeedServer::reply(const std::string& path, ScriptedReply reply) {
  std::lock_guard lock(mutex_);
  // A second script for the same path replaces the first and holds until the next one.
  replies_[path] = std::move(reply);
}

std::string TlsFeedServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> TlsFeedServer::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

void TlsFeedServer::serve() {
  while (!stopping_) {
    pollfd p{listenFd_, POLLIN, 0};
    // Wakes every 50 ms without a client, so that the destructor's join returns soon after
    // stopping_ is set.
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      std::string request;
      char buffer[4096];
      // The header may arrive in several reads; the blank line ends the request, since a GET has
      // no body.
      while (request.find("\r\n\r\n") == std::string::npos) {
        int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      auto start = request.find(' ');
      auto end = request.find(' ', start + 1);
      // For "GET /feed.json HTTP/1.1" the spaces are at 3 and 14, so 10 characters from position 4
      // are the path. A request without a space counts as an empty path.
      std::string path = start == std::string::npos ? "" : request.substr(start + 1, end - start - 1);
      ScriptedReply reply{404, "not found"};
      {
        // The reply is copied under the lock, so sending it needs no lock. Unscripted paths are
        // recorded too and answered with 404.
        std::lock_guard lock(mutex_);
        requests_.push_back(path);
        if (auto it = replies_.find(path); it != replies_.end()) reply = it->second;
      }
      std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\nConnection: close\r\n";
      // Announces the whole body even when cutAfter shortens it: 100000 bytes cut after 40000
      // still announce 100000, which is how the client can tell that 60000 are missing.
      if (reply.announceLength && reply.status != 204) head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
      head += "\r\n";
      std::string body = reply.status == 204 ? "" : reply.body.substr(0, reply.cutAfter.value_or(reply.body.size()));
      std::string out = head + body;
      SSL_write(ssl, out.data(), static_cast<int>(out.size()));
      if (reply.stall) {
        // Until the client closes its end (readable, then nothing to read) or the server stops.
        while (!stopping_) {
          pollfd client{fd, POLLIN, 0};
          if (::poll(&client, 1, 50) > 0 && SSL_read(ssl, buffer, sizeof buffer) <= 0) break;
        }
      }
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    ::close(fd);
  }
}

}  // namespace velmora::families::updater::testing
