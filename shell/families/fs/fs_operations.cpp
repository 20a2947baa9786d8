#include "families/fs/fs_operations.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <random>
#include <utility>

#include "families/fs/checked_location.h"

namespace velmora::families::fsops {
namespace {

Refusal failed(std::string_view what, const std::string& path, int error) {
  return Refusal{std::string(what) + " " + path + ": " + std::strerror(error)};
}

Refusal notRegularFile(std::string_view what, const std::string& path) {
  return Refusal{std::string(what) + " " + path + ": not a regular file"};
}

// Removes a temporary file unless it was renamed into place.
class TemporaryFile {
 public:
  TemporaryFile(int folder, std::string name) : folder_(folder), name_(std::move(name)) {}
  ~TemporaryFile() {
    if (!kept_) ::unlinkat(folder_, name_.c_str(), 0);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& name() const { return name_; }
  void keep() { kept_ = true; }

 private:
  int folder_;
  std::string name_;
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

constexpr std::string_view kTemporaryEnd = ".0123456789abcdef.tmp";  // the shape of the suffix

// "." + name + suffix, the name cut (on a UTF-8 character boundary) so that
// the whole stays a legal file name however long the target's name is.
std::string temporaryName(const std::string& name, std::string_view suffix) {
  const std::size_t room = NAME_MAX - 1 - suffix.size();
  std::size_t keep = std::min(name.size(), room);
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return "." + name.substr(0, keep) + std::string(suffix);
}

struct Temporary {
  Fd fd;
  std::string name;
};

// A new file in the target's folder that nobody else can have opened. Created
// with 0666 so that the umask decides its bits, as for any new file. On
// failure the Fd is invalid and errno tells why.
Temporary createTemporaryBeside(const Location& target) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[kTemporaryEnd.size() + 1];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random()));
    std::string candidate = temporaryName(target.name, suffix);
    Fd fd(::openat(target.folder.get(), candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd) return {std::move(fd), std::move(candidate)};
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

// Empties and removes a folder below an open folder, never descending through
// a link: each level is opened with O_NOFOLLOW. Answers 0 or an errno value.
int removeTree(int parent, const std::string& name) {
  struct stat info {};
  if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
  if (!S_ISDIR(info.st_mode)) return ::unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
  const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), &::closedir);
  if (!dir) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view child = entry->d_name;
    if (child != "." && child != "..") names.emplace_back(child);
  }
  if (errno != 0) return errno;
  for (const std::string& child : names) {
    if (int error = removeTree(::dirfd(dir.get()), child); error != 0) return error;
  }
  dir.reset();
  return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

Result<std::string> readAll(int fd, const std::string& path, std::size_t sizeHint) {
  std::string content;
  content.reserve(sizeHint);
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed("failed to read file", path, errno);
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

}  // namespace

Result<void> makeDirectory(const std::string& path, bool recursive) {
  if (recursive) {
    if (!openFolder(path, true)) return failed("failed to create directory", path, errno);
    return {};
  }
  Location at = locate(path);
  if (!at.folder || ::mkdirat(at.folder.get(), at.name.c_str(), 0777) != 0)
    return failed("failed to create directory", path, errno);
  return {};
}

Result<std::string> readWholeFile(const std::string& path) {
  bool notRegular = false;
  Fd fd = openRegular(locate(path), O_RDONLY, notRegular);
  if (notRegular) return notRegularFile("failed to open file", path);
  if (!fd) return errno == EISDIR ? failed("failed to read file", path, EISDIR) : failed("failed to open file", path, errno);
  struct stat info {};
  const std::size_t size = ::fstat(fd.get(), &info) == 0 && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
  return readAll(fd.get(), path, size);
}

Result<void> writeFileAtomically(const std::string& path, std::string_view bytes, const WriteOptions& options) {
  auto writeFailed = [&path](int error) { return failed("failed to write", path, error); };
  Location at = locate(path);
  if (!at.folder) return writeFailed(errno);
  struct stat present {};
  bool exists = ::fstatat(at.folder.get(), at.name.c_str(), &present, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return writeFailed(errno);
  // A link here is one the scope did not follow (dangling, or put here since):
  // it is replaced, never written through.
  const bool link = exists && S_ISLNK(present.st_mode);
  if (link) exists = false;
  if (exists && S_ISDIR(present.st_mode)) return writeFailed(EISDIR);
  if (exists && !S_ISREG(present.st_mode)) return notRegularFile("failed to write", path);
  if ((exists || link) && options.createNew) return writeFailed(EEXIST);
  if (!exists && !options.create && !options.createNew) return writeFailed(ENOENT);

  std::string previous;
  if (exists && options.append) {
    Result<std::string> read = readWholeFile(path);
    if (!read) return std::move(read).takeRefusal();
    previous = std::move(read).value();
  }

  Temporary made = createTemporaryBeside(at);
  if (!made.fd) return writeFailed(errno);
  TemporaryFile temporary(at.folder.get(), made.name);
  if (exists && ::fchmod(made.fd.get(), present.st_mode & 07777) != 0) return writeFailed(errno);
  if (!writeAll(made.fd.get(), previous) || !writeAll(made.fd.get(), bytes)) return writeFailed(errno);
  if (::fsync(made.fd.get()) != 0) return writeFailed(errno);
  if (::close(made.fd.release()) != 0) return writeFailed(errno);
  if (options.createNew) {
    // link(2) fails when the target appeared meanwhile, unlike rename(2).
    if (::linkat(at.folder.get(), temporary.name().c_str(), at.folder.get(), at.name.c_str(), 0) != 0)
      return writeFailed(errno);
  } else if (::renameat(at.folder.get(), temporary.name().c_str(), at.folder.get(), at.name.c_str()) != 0) {
    return writeFailed(errno);
  } else {
    temporary.keep();
  }
  return {};
}

Result<void> appendToFile(const std::string& path, std::string_view bytes, const WriteOptions& options) {
  auto writeFailed = [&path](int error) { return failed("failed to write", path, error); };
  int flags = O_WRONLY | O_APPEND;
  if (options.create || options.createNew) flags |= O_CREAT;
  if (options.createNew) flags |= O_EXCL;
  bool notRegular = false;
  // O_NOFOLLOW: an append through a link the scope did not follow would create
  // or grow the file it points to, wherever that is.
  Fd fd = openRegular(locate(path), flags, notRegular);
  if (notRegular) return notRegularFile("failed to write", path);
  if (!fd) return writeFailed(errno);
  if (!writeAll(fd.get(), bytes)) return writeFailed(errno);
  if (::close(fd.release()) != 0) return writeFailed(errno);
  return {};
}

Result<bool> pathExists(const std::string& path) {
  Location at = locate(path);
  struct stat info {};
  if (at.folder && ::fstatat(at.folder.get(), at.name.c_str(), &info, 0) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return false;
  return failed("failed to check", path, errno);
}

Result<void> renamePath(const std::string& from, const std::string& to) {
  Location source = locate(from);
  Location target = source.folder ? locate(to) : Location{};
  if (!source.folder || !target.folder ||
      ::renameat(source.folder.get(), source.name.c_str(), target.folder.get(), target.name.c_str()) != 0)
    return Refusal{"failed to rename " + from + " to " + to + ": " + std::strerror(errno)};
  return {};
}

Result<void> removePath(const std::string& path, bool recursive) {
  Location at = locate(path);
  struct stat info {};
  if (!at.folder || ::fstatat(at.folder.get(), at.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return failed("failed to remove", path, errno);
  if (!S_ISDIR(info.st_mode)) {
    if (::unlinkat(at.folder.get(), at.name.c_str(), 0) != 0) return failed("failed to remove", path, errno);
    return {};
  }
  if (!recursive) {
    if (::unlinkat(at.folder.get(), at.name.c_str(), AT_REMOVEDIR) != 0) return failed("failed to remove", path, errno);
    return {};
  }
  if (int error = removeTree(at.folder.get(), at.name); error != 0) return failed("failed to remove", path, error);
  return {};
}

Result<std::vector<DirEntry>> listDirectory(const std::string& path) {
  Location at = locate(path);
  const int fd = at.folder ? ::openat(at.folder.get(), at.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
  if (fd < 0) return failed("failed to read directory", path, errno);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), &::closedir);
  if (!dir) {
    const int error = errno;
    ::close(fd);
    return failed("failed to read directory", path, error);
  }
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
  const std::string what = "failed to copy " + from + " to";
  const auto copyFailed = [&](int error) { return failed(what, to, error); };
  bool notRegular = false;
  Fd source = openRegular(locate(from), O_RDONLY, notRegular);
  if (notRegular) return Refusal{what + " " + to + ": " + from + " is not a regular file"};
  if (!source) return copyFailed(errno);
  struct stat info {};
  if (::fstat(source.get(), &info) != 0) return copyFailed(errno);
  // The copy is made beside the target and renamed over it: the target's path is never
  // opened, so a link there (dangling or not) is replaced rather than written through.
  Location target = locate(to);
  if (!target.folder) return copyFailed(errno);
  Temporary made = createTemporaryBeside(target);
  if (!made.fd) return copyFailed(errno);
  TemporaryFile temporary(target.folder.get(), made.name);
  if (::fchmod(made.fd.get(), info.st_mode & 07777) != 0) return copyFailed(errno);
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(source.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return copyFailed(errno);
    }
    if (n == 0) break;
    if (!writeAll(made.fd.get(), {buffer, static_cast<std::size_t>(n)})) return failed("failed to write", to, errno);
  }
  if (::fsync(made.fd.get()) != 0) return copyFailed(errno);
  if (::close(made.fd.release()) != 0) return copyFailed(errno);
  if (::renameat(target.folder.get(), temporary.name().c_str(), target.folder.get(), target.name.c_str()) != 0)
    return copyFailed(errno);
  temporary.keep();
  return {};
}

std::string numberedName(const std::string& name, int n) {
  if (n == 0) return name;
  const auto dot = name.rfind('.');
  const std::string number = " (" + std::to_string(n) + ")";
  if (dot == std::string::npos || dot == 0) return name + number;
  return name.substr(0, dot) + number + name.substr(dot);
}

StagedFile::StagedFile(Fd folder, Fd file, std::string folderPath, std::string name, std::string temporary)
    : folder_(std::move(folder)),
      file_(std::move(file)),
      folderPath_(std::move(folderPath)),
      name_(std::move(name)),
      temporary_(std::move(temporary)) {}

StagedFile::~StagedFile() {
  if (!kept_) ::unlinkat(folder_.get(), temporary_.c_str(), 0);
}

Result<std::unique_ptr<StagedFile>> StagedFile::create(const std::string& folder, std::string name) {
  Location at{openFolder(folder, false), name};
  if (!at.folder) return failed("failed to open folder", folder, errno);
  Temporary made = createTemporaryBeside(at);
  if (!made.fd) return failed("failed to write", folder + "/" + name, errno);
  return std::unique_ptr<StagedFile>(
      new StagedFile(std::move(at.folder), std::move(made.fd), folder, std::move(name), std::move(made.name)));
}

Result<void> StagedFile::write(std::string_view bytes) {
  if (!writeAll(file_.get(), bytes)) return failed("failed to write", folderPath_ + "/" + name_, errno);
  written_ += bytes.size();
  // The disk starts on what has come so far while more arrives, so that the flush before the
  // file is linked in waits for the last piece, not for the whole file at once.
  constexpr std::uint64_t kWritebackBytes = 8 * 1024 * 1024;
  if (written_ - writebackFrom_ >= kWritebackBytes) {
    ::sync_file_range(file_.get(), static_cast<off_t>(writebackFrom_), static_cast<off_t>(written_ - writebackFrom_),
                      SYNC_FILE_RANGE_WRITE);
    writebackFrom_ = written_;
  }
  return {};
}

Result<std::string> StagedFile::keep() {
  const std::string target = folderPath_ + "/" + name_;
  if (::fsync(file_.get()) != 0) return failed("failed to write", target, errno);
  if (::close(file_.release()) != 0) return failed("failed to write", target, errno);
  constexpr int kNameTries = 100;
  for (int n = 0; n < kNameTries; ++n) {
    const std::string candidate = numberedName(name_, n);
    // link(2) refuses a name that is taken, a link there included, where rename(2) would replace it.
    if (::linkat(folder_.get(), temporary_.c_str(), folder_.get(), candidate.c_str(), 0) == 0) {
      ::unlinkat(folder_.get(), temporary_.c_str(), 0);
      kept_ = true;
      return folderPath_ + "/" + candidate;
    }
    // A file system without hard links (a FAT stick): a rename that refuses a taken name instead.
    if ((errno == EPERM || errno == EOPNOTSUPP) &&
        ::renameat2(folder_.get(), temporary_.c_str(), folder_.get(), candidate.c_str(), RENAME_NOREPLACE) == 0) {
      kept_ = true;
      return folderPath_ + "/" + candidate;
    }
    if (errno != EEXIST) return failed("failed to write", folderPath_ + "/" + candidate, errno);
  }
  return failed("failed to write", target, EEXIST);
}

int StagedFile::removeLeftovers(const std::string& folder) {
  Fd at = openFolder(folder, false);
  const int fd = at ? ::openat(at.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (fd < 0) return 0;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), &::closedir);
  if (!dir) {
    ::close(fd);
    return 0;
  }
  // ".<name>.<16 hex digits>.tmp", as createTemporaryBeside names them.
  auto isTemporary = [](std::string_view name) {
    constexpr std::size_t tail = kTemporaryEnd.size();
    if (name.size() <= tail + 1 || name[0] != '.' || !name.ends_with(".tmp")) return false;
    const std::string_view digits = name.substr(name.size() - tail + 1, 16);
    return name[name.size() - tail] == '.' &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
  };
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (isTemporary(entry->d_name)) found.emplace_back(entry->d_name);
  }
  int removed = 0;
  for (const std::string& name : found) {
    struct stat info {};
    if (::fstatat(::dirfd(dir.get()), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
        ::unlinkat(::dirfd(dir.get()), name.c_str(), 0) == 0)
      ++removed;
  }
  return removed;
}

Result<std::shared_ptr<LineReader>> LineReader::open(const std::string& path) {
  bool notRegular = false;
  Fd fd = openRegular(locate(path), O_RDONLY, notRegular);
  if (notRegular) return notRegularFile("failed to open file", path);
  if (!fd) return failed("failed to open file", path, errno);
  FILE* file = ::fdopen(fd.get(), "rb");
  if (!file) return failed("failed to open file", path, errno);
  fd.release();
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
