#include "families/fs/checked_location.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace velmora::families::fsops {

void Fd::reset() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

namespace {

// One step down without following a link. O_PATH keeps folders that may be
// searched but not listed reachable; with O_NOFOLLOW it would hand back a link
// itself, so the kind is checked.
Fd stepInto(int folder, const std::string& name) {
  Fd next(::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!next) return next;
  struct stat info {};
  if (::fstat(next.get(), &info) != 0) return Fd();
  if (!S_ISDIR(info.st_mode)) {
    errno = ENOTDIR;
    return Fd();
  }
  return next;
}

}  // namespace

Fd openFolder(const std::string& path, bool create) {
  Fd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::string_view rest(path);
  while (folder && !rest.empty()) {
    const auto slash = rest.find('/');
    const std::string part(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty()) continue;
    Fd next = stepInto(folder.get(), part);
    if (!next && errno == ENOENT && create) {
      // Another caller may make it at the same moment; either way it is then there.
      if (::mkdirat(folder.get(), part.c_str(), 0777) != 0 && errno != EEXIST) return Fd();
      next = stepInto(folder.get(), part);
    }
    folder = std::move(next);
  }
  return folder;
}

Location locate(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) {
    errno = EINVAL;
    return {};
  }
  std::string name = path.substr(slash + 1);
  return {openFolder(path.substr(0, slash), false), name.empty() ? "." : std::move(name)};
}

Fd openRegular(const Location& at, int flags, bool& notRegular) {
  notRegular = false;
  if (!at.folder) return Fd();
  // Some kinds refuse even a non-blocking open (a FIFO without a reader for
  // writing, a socket); looked at first so that they read as what they are.
  struct stat present {};
  if (::fstatat(at.folder.get(), at.name.c_str(), &present, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(present.st_mode) &&
      !S_ISDIR(present.st_mode) && !S_ISLNK(present.st_mode)) {
    notRegular = true;
    errno = EINVAL;
    return Fd();
  }
  Fd fd(::openat(at.folder.get(), at.name.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
  if (!fd) return fd;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return Fd();
  if (S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return Fd();
  }
  if (!S_ISREG(info.st_mode)) {
    notRegular = true;
    errno = EINVAL;
    return Fd();
  }
  // Plain files never block; the flag only guarded the open itself.
  const int current = ::fcntl(fd.get(), F_GETFL);
  if (current < 0 || ::fcntl(fd.get(), F_SETFL, current & ~O_NONBLOCK) != 0) return Fd();
  return fd;
}

}  // namespace velmora::families::fsops
