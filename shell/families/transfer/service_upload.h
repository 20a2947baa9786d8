#pragma once
// A file the user picked in the shell's own chooser, posted to the mail
// service as a multipart form without passing through the page: the page
// never holds the bytes, only an opaque handle to the opened file, and hears
// progress and the service's answer.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::families::transfer {

// A picked file, opened for reading when it was picked, so that what is sent
// is what the user chose even if its name changes meanwhile. Owns the fd.
class PickedFile {
 public:
  PickedFile(int fd, std::string name, std::uint64_t size) : fd_(fd), name_(std::move(name)), size_(size) {}
  ~PickedFile();
  PickedFile(const PickedFile&) = delete;
  PickedFile& operator=(const PickedFile&) = delete;

  int fd() const { return fd_; }
  const std::string& name() const { return name_; }
  std::uint64_t size() const { return size_; }

 private:
  int fd_;
  std::string name_;
  std::uint64_t size_;
};

// Opens `path` for an upload: a regular file, read-only. The refusal's text otherwise.
struct OpenedPick {
  std::unique_ptr<PickedFile> file;
  std::string refusal;
};
OpenedPick openPickedFile(const std::string& path);

// The picks of this run waiting for their upload, under handles the page
// cannot guess. An upload takes its pick out; only the latest few are kept.
class PickedFiles {
 public:
  static constexpr std::size_t kKept = 4;
  std::string add(std::unique_ptr<PickedFile> file);
  std::unique_ptr<PickedFile> take(const std::string& handle);

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::unique_ptr<PickedFile>>> files_;
};

struct UploadRequest {
  std::string address;  // from serviceAddress
  std::string token;    // bearer token; empty sends none. Never logged.
  std::string extraCaFile;
  // The form's other fields, in order, after the file.
  std::vector<std::pair<std::string, std::string>> fields;
  std::string fileField = "file";
  // An upload that moves nothing for this long is given up (the wait for the
  // answer once every byte is out is not counted).
  std::int64_t stallMs = 60'000;
};

struct UploadOutcome {
  enum class Kind { Answered, Network, Disk, Stalled, Cancelled };
  Kind kind = Kind::Network;
  long status = 0;     // Answered: the service's status
  std::string body;    // Answered: the service's reply, as sent
  std::string reason;  // Network, Disk: what failed
};

struct UploadProgress {
  // Bytes of the form sent so far and its whole size; at most every
  // `intervalMs` (the page draws it five times a second), and at once when
  // every byte is out.
  std::function<void(std::uint64_t sent, std::uint64_t total)> onProgress;
  std::int64_t intervalMs = 200;
};

// A reply larger than this is not the service's answer to a form.
inline constexpr std::size_t kUploadReplyLimit = 16 * 1024 * 1024;

// Runs the upload on the calling thread. `cancelled` is read while it runs.
UploadOutcome uploadFile(const UploadRequest& request, const PickedFile& file, const UploadProgress& progress,
                         const std::atomic<bool>& cancelled);

}  // namespace velmora::families::transfer
