#pragma once
// The file operations behind the fs family, on paths the scope has already
// admitted (absolute, normalised, links resolved). Each reaches its path
// without following a link (checked_location.h), opens only plain files and
// never blocks on a FIFO or device. Every failure is a refusal with the text
// the page sees.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/result.h"
#include "families/fs/checked_location.h"

namespace velmora::families::fsops {

Result<void> makeDirectory(const std::string& path, bool recursive);

Result<std::string> readWholeFile(const std::string& path);

struct WriteOptions {
  bool append = false;     // keep the present content and add to it
  bool create = true;      // create the file when it is missing
  bool createNew = false;  // fail when the file already exists
};
// Writes the whole content to a temporary file beside the target, flushes it
// to disk and renames it over the target: a reader sees the old file or the
// new one, never a part. An existing file keeps its permission bits.
Result<void> writeFileAtomically(const std::string& path, std::string_view bytes, const WriteOptions& options = {});

// Adds the bytes at the end of the file in place (O_APPEND), creating it as
// the options allow: a long file written in pieces costs each piece only.
// A failure part-way leaves the piece cut short; the caller that streams
// removes the file.
Result<void> appendToFile(const std::string& path, std::string_view bytes, const WriteOptions& options = {});

Result<bool> pathExists(const std::string& path);

// rename(2): fails across file systems, so the caller can copy instead.
Result<void> renamePath(const std::string& from, const std::string& to);

// Removes a file, a symbolic link (never what it points to) or a folder
// (with its content only when recursive).
Result<void> removePath(const std::string& path, bool recursive);

struct DirEntry {
  std::string name;
  bool isDirectory = false;  // of the entry itself: a link is neither
  bool isFile = false;
  bool isSymlink = false;
};
Result<std::vector<DirEntry>> listDirectory(const std::string& path);  // sorted by name

// Copies through a temporary file beside the target, renamed over it: never opens the
// target's path, so a symbolic link there is replaced, not followed.
Result<void> copyFile(const std::string& from, const std::string& to);

// A new file filled piece by piece under a temporary name in its folder (reached
// without following a link) and linked in under the first free name only once
// complete: nothing existing is replaced, nobody sees a part, and a file that
// is not kept is removed when the object ends.
class StagedFile {
 public:
  // `name` is a bare file name; the temporary file is made at once.
  static Result<std::unique_ptr<StagedFile>> create(const std::string& folder, std::string name);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  Result<void> write(std::string_view bytes);
  // Flushes to disk and links the file in as "name", else "name (1).ext", ...;
  // answers the path it got.
  Result<std::string> keep();

  // Removes what staged files left in the folder when the program ended part-way
  // (their temporary names, which no finished file has); answers how many.
  static int removeLeftovers(const std::string& folder);

 private:
  StagedFile(Fd folder, Fd file, std::string folderPath, std::string name, std::string temporary);
  Fd folder_;
  Fd file_;
  std::string folderPath_;
  std::string name_;
  std::string temporary_;
  // Bytes written, and how far the disk has been asked to start writing them.
  std::uint64_t written_ = 0;
  std::uint64_t writebackFrom_ = 0;
  bool kept_ = false;
};

// "name.ext" as the n-th free choice: "name (n).ext" (n > 0).
std::string numberedName(const std::string& name, int n);

// Reads a text file one line at a time (without "\n" or "\r\n").
class LineReader {
 public:
  static Result<std::shared_ptr<LineReader>> open(const std::string& path);
  // The next line, or nothing at the end of the file.
  Result<std::optional<std::string>> next();

 private:
  LineReader(FILE* file, std::string path) : file_(file, &std::fclose), path_(std::move(path)) {}

  std::unique_ptr<FILE, int (*)(FILE*)> file_;
  std::string path_;
};

}  // namespace velmora::families::fsops
