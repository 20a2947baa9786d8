#include "families/fs/fs_operations.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

namespace velmora::families::fsops {
namespace {

Refusal failed(std::string_view what, const std::string& path, int error) {
  return Refusal{std::string(what) + " " + path + ": " + std::strerror(error)};
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Removes a temporary file unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (!kept_) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

// On failure errno tells why.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string folderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Temporary {
  int fd = -1;
  std::string path;
};

// A new file beside the target that nobody else can have opened. Created
// with 0666 so that the umask decides its bits, as for any new file. On
// failure (fd < 0) errno tells why.
Temporary createTemporaryBeside(const std::string& path) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  const std::string prefix = folderOf(path) + "/." + nameOf(path) + ".";
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "%016llx.tmp", static_cast<unsigned long long>(random()));
    std::string candidate = prefix + suffix;
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return {fd, candidate};
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

}  // namespace

Result<void> makeDirectory(const std::string& path, bool recursive) {
  if (!recursive) {
    if (::mkdir(path.c_str(), 0777) != 0) return failed("failed to create directory", path, errno);
    return {};
  }
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return failed("failed to create directory", path, ec.value());
  return {};
}

Result<std::string> readWholeFile(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return failed("failed to open file", path, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && S_ISDIR(info.st_mode)) return failed("failed to read file", path, EISDIR);
  std::string content;
  if (info.st_size > 0) content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed("failed to read file", path, errno);
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

Result<void> writeFileAtomically(const std::string& path, std::string_view bytes, const WriteOptions& options) {
  auto writeFailed = [&path](int error) { return failed("failed to write", path, error); };
  struct stat present {};
  const bool exists = ::stat(path.c_str(), &present) == 0;
  if (!exists && errno != ENOENT) return writeFailed(errno);
  if (exists && S_ISDIR(present.st_mode)) return writeFailed(EISDIR);
  if (exists && options.createNew) return writeFailed(EEXIST);
  if (!exists && !options.create && !options.createNew) return writeFailed(ENOENT);

  std::string previous;
  if (exists && options.append) {
    Result<std::string> read = readWholeFile(path);
    if (!read) return std::move(read).takeRefusal();
    previous = std::move(read).value();
  }

  Temporary made = createTemporaryBeside(path);
  if (made.fd < 0) return writeFailed(errno);
  Fd fd(made.fd);
  TemporaryFile temporary(made.path);
  if (exists && ::fchmod(fd.get(), present.st_mode & 07777) != 0) return writeFailed(errno);
  if (!writeAll(fd.get(), previous) || !writeAll(fd.get(), bytes)) return writeFailed(errno);
  if (::fsync(fd.get()) != 0) return writeFailed(errno);
  if (::close(fd.release()) != 0) return writeFailed(errno);
  if (options.createNew) {
    // link(2) fails when the target appeared meanwhile, unlike rename(2).
    if (::link(temporary.path().c_str(), path.c_str()) != 0) return writeFailed(errno);
  } else if (::rename(temporary.path().c_str(), path.c_str()) != 0) {
    return writeFailed(errno);
  } else {
    temporary.keep();
  }
  return {};
}

Result<void> appendToFile(const std::string& path, std::string_view bytes, const WriteOptions& options) {
  auto writeFailed = [&path](int error) { return failed("failed to write", path, error); };
  int flags = O_WRONLY | O_APPEND | O_CLOEXEC;
  if (options.create || options.createNew) flags |= O_CREAT;
  if (options.createNew) flags |= O_EXCL;
  Fd fd(::open(path.c_str(), flags, 0666));
  if (fd.get() < 0) return writeFailed(errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return writeFailed(errno);
  if (!S_ISREG(info.st_mode)) return writeFailed(EINVAL);
  if (!writeAll(fd.get(), bytes)) return writeFailed(errno);
  if (::close(fd.release()) != 0) return writeFailed(errno);
  return {};
}

Result<bool> pathExists(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return false;
  return failed("failed to check", path, errno);
}

Result<void> renamePath(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0)
    return Refusal{"failed to rename " + from + " to " + to + ": " + std::strerror(errno)};
  return {};
}

Result<void> removePath(const std::string& path, bool recursive) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return failed("failed to remove", path, errno);
  if (!S_ISDIR(info.st_mode)) {
    if (::unlink(path.c_str()) != 0) return failed("failed to remove", path, errno);
    return {};
  }
  if (!recursive) {
    if (::rmdir(path.c_str()) != 0) return failed("failed to remove", path, errno);
    return {};
  }
  // remove_all removes links themselves and never descends through them.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (ec) return failed("failed to remove", path, ec.value());
  return {};
}

Result<std::vector<DirEntry>> listDirectory(const std::string& path) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), &::closedir);
  if (!dir) return failed("failed to read directory", path, errno);
  std::vector<DirEntry> entries;
  const int dirFd = ::dirfd(dir.get());
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    DirEntry out{std::string(name)};
    if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
      out.isDirectory = S_ISDIR(info.st_mode);
      out.isFile = S_ISREG(info.st_mode);
      out.isSymlink = S_ISLNK(info.st_mode);
    }
    entries.push_back(std::move(out));
  }
  if (errno != 0) return failed("failed to read directory", path, errno);
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

Result<void> copyFile(const std::string& from, const std::string& to) {
  const auto copyFailed = [&](int error) {
    return Refusal{"failed to copy " + from + " to " + to + ": " + std::strerror(error)};
  };
  Fd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (source.get() < 0) return copyFailed(errno);
  struct stat info {};
  if (::fstat(source.get(), &info) != 0) return copyFailed(errno);
  if (S_ISDIR(info.st_mode)) return failed("failed to copy " + from + " to", to, EISDIR);
  // The copy is made beside the target and renamed over it: the target's path is never
  // opened, so a link there (dangling or not) is replaced rather than written through.
  Temporary made = createTemporaryBeside(to);
  if (made.fd < 0) return copyFailed(errno);
  Fd target(made.fd);
  TemporaryFile temporary(made.path);
  if (::fchmod(target.get(), info.st_mode & 07777) != 0) return copyFailed(errno);
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(source.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return copyFailed(errno);
    }
    if (n == 0) break;
    if (!writeAll(target.get(), {buffer, static_cast<std::size_t>(n)})) return failed("failed to write", to, errno);
  }
  if (::fsync(target.get()) != 0) return copyFailed(errno);
  if (::close(target.release()) != 0) return copyFailed(errno);
  if (::rename(temporary.path().c_str(), to.c_str()) != 0) return copyFailed(errno);
  temporary.keep();
  return {};
}

Result<std::shared_ptr<LineReader>> LineReader::open(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rbe");
  if (!file) return failed("failed to open file", path, errno);
  return std::shared_ptr<LineReader>(new LineReader(file, path));
}

Result<std::optional<std::string>> LineReader::next() {
  std::string line;
  int c;
  bool any = false;
  while ((c = std::fgetc(file_.get())) != EOF) {
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  if (std::ferror(file_.get())) return failed("failed to read file", path_, EIO);
  if (!any) return std::optional<std::string>();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return std::optional<std::string>(std::move(line));
}

}  // namespace velmora::families::fsops
