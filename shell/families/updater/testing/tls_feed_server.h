#pragma once
// An HTTPS server on loopback for the updater's tests: a fresh certificate
// authority and a 127.0.0.1 certificate made with openssl at test time, and
// scripted replies by path (status, body, announced length, cut-off).
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmora::families::updater::testing {

struct ScriptedReply {
  ScriptedReply() = default;
  ScriptedReply(int s, std::string b, bool announce = true, std::optional<std::size_t> cut = std::nullopt)
      : status(s), body(std::move(b)), announceLength(announce), cutAfter(cut) {}
  int status = 200;
  std::string body;
  bool announceLength = true;
  // Sends only this many bytes of the body, then closes the connection.
  std::optional<std::size_t> cutAfter;
  // After the bytes it sends, keeps the connection open without sending more until
  // the client leaves or the server stops: a transfer that stalls.
  bool stall = false;
};

class TlsFeedServer {
 public:
  explicit TlsFeedServer(const std::filesystem::path& workDir);
  ~TlsFeedServer();

  void reply(const std::string& path, ScriptedReply reply);
  std::string url(const std::string& path) const;
  const std::filesystem::path& caFile() const { return caFile_; }
  std::vector<std::string> requests();  // paths, in arrival order

 private:
  void serve();
  std::filesystem::path caFile_;
  std::filesystem::path certFile_;
  std::filesystem::path keyFile_;
  int listenFd_ = -1;
  int port_ = 0;
  void* ctx_ = nullptr;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::map<std::string, ScriptedReply> replies_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// Runs a command line through the shell; throws when it fails.
void run(const std::string& command);

}  // namespace velmora::families::updater::testing
