#pragma once
// One instance per profile. The first start holds a lock in the profile's
// state folder and listens on a socket named after that lock; a later start
// on the same profile finds the lock held, hands its request (its command
// line) to the first, which brings its window to the front, and ends.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::window {

// What the first instance holds for the whole run: the lock and the socket
// later starts reach it on.
class InstanceListener {
 public:
  // Takes over the locked lock file and the listening socket.
  InstanceListener(int lock, int socket) : lock_(lock), socket_(socket) {}
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

  // The listening socket, to watch for readability.
  int fd() const { return socket_; }
  // Takes one waiting request: the arguments a later start was given, or
  // nothing when none was waiting or it could not be read (or came from
  // another user). Never blocks for long.
  std::optional<std::vector<std::string>> takeRequest();

 private:
  int lock_;
  int socket_;
};

struct InstanceClaim {
  // This process is the profile's instance and keeps listening.
  std::unique_ptr<InstanceListener> listener;
  // A running instance took the request: this start ends.
  bool handedOver = false;
  // Another instance holds the profile but took no request: this start must
  // not run beside it.
  bool heldElsewhere = false;
  // Why neither listener nor hand-over (without heldElsewhere the lock could
  // not be made at all, and the start may go on unguarded).
  std::string failure;
};

// Claims the profile whose lock file is lockPath (its folder is made), or
// hands args to the instance that holds it. A holder that is just ending
// (a restart) is waited for, up to the patience given.
InstanceClaim claimInstance(const std::string& lockPath, const std::vector<std::string>& args,
                            std::chrono::milliseconds patience = std::chrono::seconds(10));

}  // namespace velmora::window
