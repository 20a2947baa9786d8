#pragma once
// Reaching a path the scope admitted without following any symbolic link.
// The scope tests a path with its links resolved; walking that link-free path
// from "/" one folder at a time with O_NOFOLLOW lands on the very place it
// tested, or fails (ELOOP, ENOTDIR) when a folder on the way was swapped for a
// link in between. Every operation then acts relative to the folder held open.
#include <string>
#include <utility>

namespace velmora::families::fsops {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  void reset();
};

// The folder a path lies in, held open, and the path's last component there.
struct Location {
  Fd folder;  // invalid on failure, errno telling why
  std::string name;
};

// The folder of an absolute, normalised path without links, reached without
// following any link; the path itself is not touched.
Location locate(const std::string& path);

// The folder at an absolute, normalised path, reached without following any
// link; with create, missing folders on the way are made (mode 0777 less the
// umask). On failure the Fd is invalid and errno tells why.
Fd openFolder(const std::string& path, bool create);

// Opens an existing regular file at a located place for the given access
// (O_RDONLY, or O_WRONLY with O_APPEND and the creation flags). Opens
// non-blocking and checks before any byte moves, so a FIFO or a device can
// never hold the calling thread; a link in the last component is refused.
// On failure the Fd is invalid and errno tells why (EISDIR for a folder,
// EINVAL with notRegular set for anything else that is not a plain file).
Fd openRegular(const Location& at, int flags, bool& notRegular);

}  // namespace velmora::families::fsops
