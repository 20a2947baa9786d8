/*
 * Opens files for upload, keeps them until they are wanted, and posts one as a multipart form with
 * libcurl on the caller's thread. uploadFile hands curl the address of a local Upload, and the
 * callbacks work on it while curl_easy_perform runs: they feed the file part, watch for cancelling
 * and stalls, and gather the reply. A callback ends the transfer by returning curl's abort value;
 * the cause stays in the Upload or the cancel flag, where uploadFile finds it afterwards.
 */
#include "families/transfer/service_upload.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "families/transfer/service_call.h"

namespace velmora::families::transfer {
namespace {

std::string randomHandle() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("no random bytes for a handle");
    got += static_cast<std::size_t>(n);
  }
  static const char* const kHex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xf]);
  }
  return out;
}

std::string baseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Upload {
  const PickedFile* file = nullptr;
  const UploadRequest* request = nullptr;
  const UploadProgress* progress = nullptr;
  const std::atomic<bool>* cancelled = nullptr;
  // Next byte to send. pread leaves the descriptor's own position alone, so moving this number is
  // all that a rewind takes.
  std::uint64_t offset = 0;
  std::optional<std::string> diskFailure;
  std::string body;
  bool tooLarge = false;
  bool stalled = false;
  bool allSent = false;
  // -1 is below any real count, so the first tick counts as movement and starts the stall clock
  // even with 0 bytes sent.
  curl_off_t lastSent = -1;
  std::int64_t lastMove = 0;
  std::int64_t lastReport = 0;

  // Reads the picked file where the form needs it; a short file is a failure, not a shorter form.
  std::size_t read(char* into, std::size_t wanted) {
    if (offset >= file->size()) return 0;
    // The smaller value is found in 64 bits before narrowing: with 1,000 bytes in all, 900 sent
    // and 512 wanted, this asks for 100.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, file->size() - offset));
    for (;;) {
      const ssize_t n = ::pread(file->fd(), into, want, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      // `offset` is below the size noted at the pick, so a read of 0 bytes means the file was cut
      // since. Returning that 0 would look to curl like a normal end of data.
      if (n <= 0) {
        diskFailure = n < 0 ? std::string(std::strerror(errno)) : std::string("the file got shorter while it was sent");
        return CURL_READFUNC_ABORT;
      }
      offset += static_cast<std::uint64_t>(n);
      return static_cast<std::size_t>(n);
    }
  }

  // curl aborts the transfer when this gives non-zero. The cancel flag is looked at first, so it
  // also works during the wait for the answer, when `allSent` has switched the stall check off.
  int tick(curl_off_t total, curl_off_t sent) {
    if (cancelled->load()) return 1;
    const std::int64_t now = steadyNowMs();
    if (allSent) return 0;
    if (total > 0 && sent >= total) {
      allSent = true;
      if (progress->onProgress) progress->onProgress(static_cast<std::uint64_t>(sent), static_cast<std::uint64_t>(total));
      return 0;
    }
    // Only a changed count moves `lastMove`: with a `stallMs` of 60,000 and the last change at
    // 5,000, a tick at 65,000 still showing the same count ends the upload.
    if (sent != lastSent) {
      lastSent = sent;
      lastMove = now;
    } else if (now - lastMove >= request->stallMs) {
      stalled = true;
      return 1;
    }
    if (progress->onProgress && total > 0 && now - lastReport >= progress->intervalMs) {
      lastReport = now;
      progress->onProgress(static_cast<std::uint64_t>(sent), static_cast<std::uint64_t>(total));
    }
    return 0;
  }
};

std::size_t onRead(char* into, std::size_t size, std::size_t count, void* user) {
  return static_cast<Upload*>(user)->read(into, size * count);
}

int onSeek(void* user, curl_off_t offset, int origin) {
  auto* upload = static_cast<Upload*>(user);
  if (origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
  upload->offset = static_cast<std::uint64_t>(offset);
  return CURL_SEEKFUNC_OK;
}

std::size_t onReply(char* data, std::size_t size, std::size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  if (upload->body.size() + size * count > kUploadReplyLimit) {
    upload->tooLarge = true;
    return CURL_WRITEFUNC_ERROR;
  }
  upload->body.append(data, size * count);
  return size * count;
}

int onTick(void* user, curl_off_t, curl_off_t, curl_off_t total, curl_off_t sent) {
  return static_cast<Upload*>(user)->tick(total, sent);
}

}  // namespace

PickedFile::~PickedFile() {
  if (fd_ >= 0) ::close(fd_);
}

OpenedPick openPickedFile(const std::string& path) {
  // Non-blocking, so that a pipe picked by mistake cannot hold the open up.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {nullptr, std::strerror(errno)};
  struct stat about {};
  // The open descriptor is checked, not the path, so the file tested is the one later read.
  // Nothing owns `fd` yet, hence the close by hand.
  if (::fstat(fd, &about) != 0 || !S_ISREG(about.st_mode)) {
    ::close(fd);
    return {nullptr, "not a regular file"};
  }
  return {std::make_unique<PickedFile>(fd, baseName(path), static_cast<std::uint64_t>(about.st_size)), {}};
}

std::string PickedFiles::add(std::unique_ptr<PickedFile> file) {
  std::string handle = randomHandle();
  std::lock_guard lock(mutex_);
  // New picks go to the back, so the front is the oldest; dropping it also closes its descriptor.
  // A fifth pick pushes out the first.
  if (files_.size() >= kKept) files_.erase(files_.begin());
  files_.emplace_back(handle, std::move(file));
  return handle;
}

std::unique_ptr<PickedFile> PickedFiles::take(const std::string& handle) {
  std::lock_guard lock(mutex_);
  for (auto it = files_.begin(); it != files_.end(); ++it) {
    if (it->first == handle) {
      auto file = std::move(it->second);
      files_.erase(it);
      return file;
    }
  }
  return nullptr;
}

UploadOutcome uploadFile(const UploadRequest& request, const PickedFile& file, const UploadProgress& progress,
                         const std::atomic<bool>& cancelled) {
  using Kind = UploadOutcome::Kind;
  // "Expect:" switches off curl's wait for a 100 Continue before the body.
  auto call = serviceCall(request.address, request.token, request.extraCaFile, {"Accept: application/json", "Expect:"});
  if (!call) return {Kind::Network, 0, {}, "could not start a network transfer"};
  CURL* c = call->handle();

  Upload upload;
  upload.file = &file;
  upload.request = &request;
  upload.progress = &progress;
  upload.cancelled = &cancelled;
  upload.lastMove = steadyNowMs();

  std::unique_ptr<curl_mime, void (*)(curl_mime*)> form(curl_mime_init(c), curl_mime_free);
  curl_mimepart* part = curl_mime_addpart(form.get());
  curl_mime_name(part, request.fileField.c_str());
  curl_mime_filename(part, file.name().c_str());
  curl_mime_type(part, "application/octet-stream");
  curl_mime_data_cb(part, static_cast<curl_off_t>(file.size()), onRead, onSeek, nullptr, &upload);
  for (const auto& [name, value] : request.fields) {
    part = curl_mime_addpart(form.get());
    curl_mime_name(part, name.c_str());
    curl_mime_data(part, value.data(), value.size());
  }

  // curl keeps only the pointer, so `form` and `upload` must live until curl_easy_perform returns.
  curl_easy_setopt(c, CURLOPT_MIMEPOST, form.get());
  call->watch(onReply, onTick, &upload);
  curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024L);

  const CURLcode code = curl_easy_perform(c);
  // An abort from a callback also gives curl an error code, so the causes are told apart before
  // `code` is looked at. A cancel wins even if the whole answer has arrived.
  if (cancelled.load()) return {Kind::Cancelled, 0, {}, {}};
  if (upload.stalled) return {Kind::Stalled, 0, {}, {}};
  if (upload.diskFailure) return {Kind::Disk, 0, {}, *upload.diskFailure};
  if (upload.tooLarge) return {Kind::Network, 0, {}, "the service's reply is too large"};
  if (code != CURLE_OK) return {Kind::Network, 0, {}, call->failure(code)};
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  return {Kind::Answered, status, std::move(upload.body), {}};
}

}  // namespace velmora::families::transfer
