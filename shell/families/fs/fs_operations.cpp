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

[[noreturn]] void fail(std::string_view what, const std::string& path, int error) {
  throw FsError(std::string(what) + " " + path + ": " + std::strerror(error));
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

void writeAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("failed to write", path, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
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

// A new file beside the target that nobody else can have opened. Created
// with 0666 so that the umask decides its bits, as for any new file.
std::pair<int, std::string> createTemporaryBeside(const std::string& path) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  const std::string prefix = folderOf(path) + "/." + nameOf(path) + ".";
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "%016llx.tmp", static_cast<unsigned long long>(random()));
    std::string candidate = prefix + suffix;
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return {fd, candidate};
    if (errno != EEXIST) fail("failed to write", path, errno);
  }
  fail("failed to write", path, EEXIST);
}

}  // namespace

void makeDirectory(const std::string& path, bool recursive) {
  if (!recursive) {
    if (::mkdir(path.c_str(), 0777) != 0) fail("failed to create directory", path, errno);
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) fail("failed to create directory", path, ec.value());
}

std::string readWholeFile(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) fail("failed to open file", path, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && S_ISDIR(info.st_mode)) fail("failed to read file", path, EISDIR);
  std::string content;
  if (info.st_size > 0) content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("failed to read file", path, errno);
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

void writeFileAtomically(const std::string& path, std::string_view bytes, const WriteOptions& options) {
  struct stat present {};
  const bool exists = ::stat(path.c_str(), &present) == 0;
  if (!exists && errno != ENOENT) fail("failed to write", path, errno);
  if (exists && S_ISDIR(present.st_mode)) fail("failed to write", path, EISDIR);
  if (exists && options.createNew) fail("failed to write", path, EEXIST);
  if (!exists && !options.create && !options.createNew) fail("failed to write", path, ENOENT);

  std::string previous;
  if (exists && options.append) previous = readWholeFile(path);

  auto [rawFd, temporary] = createTemporaryBeside(path);
  Fd fd(rawFd);
  try {
    if (exists && ::fchmod(fd.get(), present.st_mode & 07777) != 0) fail("failed to write", path, errno);
    writeAll(fd.get(), previous, path);
    writeAll(fd.get(), bytes, path);
    if (::fsync(fd.get()) != 0) fail("failed to write", path, errno);
    if (::close(fd.release()) != 0) fail("failed to write", path, errno);
    if (options.createNew) {
      // link(2) fails when the target appeared meanwhile, unlike rename(2).
      if (::link(temporary.c_str(), path.c_str()) != 0) fail("failed to write", path, errno);
      ::unlink(temporary.c_str());
    } else if (::rename(temporary.c_str(), path.c_str()) != 0) {
      fail("failed to write", path, errno);
    }
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
}

void appendToFile(const std::string& path, std::string_view bytes, const WriteOptions& options) {
  int flags = O_WRONLY | O_APPEND | O_CLOEXEC;
  if (options.create || options.createNew) flags |= O_CREAT;
  if (options.createNew) flags |= O_EXCL;
  Fd fd(::open(path.c_str(), flags, 0666));
  if (fd.get() < 0) fail("failed to write", path, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) fail("failed to write", path, errno);
  if (!S_ISREG(info.st_mode)) fail("failed to write", path, EINVAL);
  writeAll(fd.get(), bytes, path);
  if (::close(fd.release()) != 0) fail("failed to write", path, errno);
}

bool pathExists(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return false;
  fail("failed to check", path, errno);
}

void renamePath(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    throw FsError("failed to rename " + from + " to " + to + ": " + std::strerror(errno));
  }
}

void removePath(const std::string& path, bool recursive) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) fail("failed to remove", path, errno);
  if (!S_ISDIR(info.st_mode)) {
    if (::unlink(path.c_str()) != 0) fail("failed to remove", path, errno);
    return;
  }
  if (!recursive) {
    if (::rmdir(path.c_str()) != 0) fail("failed to remove", path, errno);
    return;
  }
  // remove_all removes links themselves and never descends through them.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (ec) fail("failed to remove", path, ec.value());
}

std::vector<DirEntry> listDirectory(const std::string& path) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), &::closedir);
  if (!dir) fail("failed to read directory", path, errno);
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
  if (errno != 0) fail("failed to read directory", path, errno);
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

void copyFile(const std::string& from, const std::string& to) {
  const auto copyFailed = [&](int error) -> FsError {
    return FsError("failed to copy " + from + " to " + to + ": " + std::strerror(error));
  };
  Fd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (source.get() < 0) throw copyFailed(errno);
  struct stat info {};
  if (::fstat(source.get(), &info) != 0) throw copyFailed(errno);
  if (S_ISDIR(info.st_mode)) fail("failed to copy " + from + " to", to, EISDIR);
  // The copy is made beside the target and renamed over it: the target's path is never
  // opened, so a link there (dangling or not) is replaced rather than written through.
  std::pair<int, std::string> made;
  try {
    made = createTemporaryBeside(to);
  } catch (const FsError&) {
    throw copyFailed(errno);
  }
  Fd target(made.first);
  const std::string& temporary = made.second;
  try {
    if (::fchmod(target.get(), info.st_mode & 07777) != 0) throw copyFailed(errno);
    char buffer[65536];
    for (;;) {
      ssize_t n = ::read(source.get(), buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw copyFailed(errno);
      }
      if (n == 0) break;
      writeAll(target.get(), {buffer, static_cast<std::size_t>(n)}, to);
    }
    if (::fsync(target.get()) != 0) throw copyFailed(errno);
    if (::close(target.release()) != 0) throw copyFailed(errno);
    if (::rename(temporary.c_str(), to.c_str()) != 0) throw copyFailed(errno);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
}

LineReader::LineReader(const std::string& path) : file_(std::fopen(path.c_str(), "rbe"), &std::fclose), path_(path) {
  if (!file_) fail("failed to open file", path, errno);
}

std::optional<std::string> LineReader::next() {
  std::string line;
  int c;
  bool any = false;
  while ((c = std::fgetc(file_.get())) != EOF) {
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  if (std::ferror(file_.get())) fail("failed to read file", path_, EIO);
  if (!any) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace velmora::families::fsops
