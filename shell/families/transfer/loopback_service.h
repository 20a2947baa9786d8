#pragma once
// A one-request HTTP service on loopback for the transfer tests: it reads one
// request (its body too, by its length) and sends one scripted reply.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace velmora::families::transfer {

// One scripted reply on loopback HTTP: the head, the body, and where to stop.
struct Reply {
  Reply(std::string h, std::string b, std::optional<std::size_t> cut = std::nullopt, bool keepOpen = false)
      : head(std::move(h)), body(std::move(b)), cutAfter(cut), hold(keepOpen) {}
  std::string head;
  std::string body;
  std::optional<std::size_t> cutAfter;  // close after this many body bytes
  bool hold = false;                    // after the cut, keep the connection open until stopped
  bool readBody = true;                 // read the request's body (by its Content-Length) before answering
  bool answer = true;                   // false: answer nothing (with hold, a service that stopped reading)
};

class OneShotServer {
 public:
  explicit OneShotServer(Reply reply) : reply_(std::move(reply)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&at), sizeof at);
    ::listen(listen_, 1);
    socklen_t size = sizeof at;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&at), &size);
    port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~OneShotServer() {
    stopping_ = true;
    ::shutdown(listen_, SHUT_RDWR);
    ::close(listen_);
    thread_.join();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The request's head and, when it was read, its body.
  std::string request() {
    while (!answered_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return request_;
  }
  // Whether a request came in at all (false: nothing connected before the test ended).
  bool contacted() const { return contacted_; }

 private:
  void serve() {
    int client = ::accept(listen_, nullptr, nullptr);
    if (client < 0) return;
    contacted_ = true;
    char buffer[65536];
    std::string got;
    while (got.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::read(client, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    if (reply_.readBody) {
      const std::size_t end = got.find("\r\n\r\n") + 4;
      const std::size_t want = end + contentLength(got.substr(0, end));
      while (got.size() < want) {
        ssize_t n = ::read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
      }
    }
    request_ = got;
    answered_ = true;
    if (!reply_.answer) {
      while (reply_.hold && !stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ::close(client);
      return;
    }
    std::string out = reply_.head + "Content-Length: " + std::to_string(reply_.body.size()) + "\r\n\r\n";
    out += reply_.body.substr(0, reply_.cutAfter.value_or(reply_.body.size()));
    ::send(client, out.data(), out.size(), MSG_NOSIGNAL);
    while (reply_.hold && !stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::close(client);
  }

  static std::size_t contentLength(std::string head) {
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto at = head.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::stoul(head.substr(at + 17));
  }

  Reply reply_;
  std::atomic<bool> contacted_{false};
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> answered_{false};
  std::string request_;
  std::thread thread_;
};

}  // namespace velmora::families::transfer
