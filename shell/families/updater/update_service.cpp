/*
 * Carries an update from feed to executable in three steps: checkForUpdate picks a release,
 * downloadRelease stores its file, installRelease verifies that file and renames it over the
 * program. The Release from the first step supplies the address and signature for the other two.
 * The temporary file belongs to a DownloadedFile, which deletes it on every path where the install
 * did not take it. Apart from failed feed addresses, which are logged and passed over, failures
 * end as an UpdateError.
 */
#include "families/updater/update_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "families/updater/minisign.h"

namespace velmora::families::updater {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::size_t kFeedReplyLimit = 1 << 20;

// The search goes on behind the inserted text, so a value that contains the placeholder is not
// expanded again. `from` must not be empty.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::optional<SemVer> releaseVersion(const std::string& text) {
  std::string_view v = text;
  // Drops one leading v, so "v1.1.0" and "1.1.0" compare as the same version.
  if (!v.empty() && (v.front() == 'v' || v.front() == 'V')) v.remove_prefix(1);
  return parseSemVer(v);
}

// A missing field and one of another type both come back empty, so callers have one case to test.
std::string stringField(const json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The feed carries the .minisig file Base64-encoded; a plain text one is taken as it is.
std::string signatureText(const std::string& field) {
  if (field.rfind("untrusted comment:", 0) == 0) return field;
  try {
    return decodeBase64(field, "the release signature");
  } catch (const SignatureError&) {
    // An empty signature makes parseRelease refuse the reply, so the check moves on to the next
    // address.
    return {};
  }
}

std::string errnoText() { return std::strerror(errno); }

void fsyncPath(const fs::path& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) throw UpdateError("Could not open " + path.string() + ": " + errnoText());
  int rc = ::fsync(fd);
  // close() may change errno, so the reason of a failed fsync is kept first.
  int saved = errno;
  ::close(fd);
  if (rc != 0) throw UpdateError("Could not write " + path.string() + " to disk: " + std::strerror(saved));
}

}  // namespace

std::string buildArchitecture() {
  struct utsname name {};
  if (::uname(&name) == 0) return name.machine;
  return "x86_64";
}

std::string expandEndpoint(std::string templ, const FeedSettings& settings) {
  replaceAll(templ, "{{target}}", settings.target);
  replaceAll(templ, "{{arch}}", settings.arch);
  replaceAll(templ, "{{current_version}}", settings.currentVersion.toString());
  return templ;
}

std::optional<Release> parseRelease(const json& reply, const FeedSettings& settings) {
  if (!reply.is_object()) return std::nullopt;
  Release release;
  release.version = stringField(reply, "version");
  // The version has to parse, but is kept as the feed wrote it, with any leading "v".
  if (!releaseVersion(release.version)) return std::nullopt;
  release.currentVersion = settings.currentVersion.toString();
  release.date = stringField(reply, "pub_date");
  release.body = stringField(reply, "notes");
  // One manifest for every platform names each under "{target}-{arch}";
  // a feed that answers per platform puts url and signature at the top.
  const json* platform = &reply;
  auto platforms = reply.find("platforms");
  if (platforms != reply.end() && platforms->is_object()) {
    // Once a platforms object exists, it decides: a feed without the key, such as "linux-x86_64",
    // is unusable even if it has a url at the top.
    auto it = platforms->find(settings.target + "-" + settings.arch);
    if (it == platforms->end() || !it->is_object()) return std::nullopt;
    platform = &*it;
  }
  release.url = stringField(*platform, "url");
  release.signature = signatureText(stringField(*platform, "signature"));
  if (release.url.empty() || release.signature.empty()) return std::nullopt;
  release.rawJson = reply;
  return release;
}

std::optional<Release> checkForUpdate(const FeedSettings& settings,
                                      const std::function<void(const std::string&)>& log) {
  // A 204, or a valid release that is not newer, ends the search with nullopt, and later addresses
  // are not asked. Other statuses outside 200 to 299, unusable replies and transfer errors move on
  // to the next address.
  for (const auto& templ : settings.endpoints) {
    const std::string url = expandEndpoint(templ, settings);
    try {
      long status = 0;
      std::string body = httpGetText(url, settings.http, status, kFeedReplyLimit);
      // 204: the feed knows this version and has nothing newer.
      if (status == 204) return std::nullopt;
      if (status < 200 || status >= 300) {
        if (log) log(url + ": status " + std::to_string(status));
        continue;
      }
      // With exceptions off, broken JSON becomes a discarded value, which parseRelease refuses
      // because it is not an object.
      auto release = parseRelease(json::parse(body, nullptr, false), settings);
      if (!release) {
        if (log) log(url + ": not a valid release description");
        continue;
      }
      auto version = releaseVersion(release->version);
      // parseRelease has already parsed this version with success, so it holds a value. With 1.0.0
      // running, 1.0.0 and 0.9.9 give nullopt and 1.1.0 is returned.
      if (compareSemVer(*version, settings.currentVersion) <= 0) return std::nullopt;
      return release;
    } catch (const TransferError& e) {
      if (log) log(url + ": " + e.what());
    }
  }
  throw UpdateError(kNoValidReleaseText);
}

DownloadedFile::~DownloadedFile() {
  if (!path_.empty()) {
    // A destructor must not throw, so a failed removal is ignored.
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
}

fs::path downloadFolderFor(const fs::path& executable) {
  fs::path folder = executable.parent_path();
  if (::access(folder.c_str(), W_OK) == 0) return folder;
  return fs::temp_directory_path();
}

// A download in progress uses the same name prefix, so call this before one starts in `folder`.
std::size_t removeLeftoverDownloads(const fs::path& folder) {
  std::size_t removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (path.filename().string().rfind(".velmora-update-", 0) != 0) continue;
    std::error_code kind;
    // symlink_status does not follow links, so a link to a plain file is left alone.
    if (!fs::is_regular_file(fs::symlink_status(path, kind)) || kind) continue;
    std::error_code gone;
    if (fs::remove(path, gone)) ++removed;
  }
  return removed;
}

std::unique_ptr<DownloadedFile> downloadRelease(const Release& release, const fs::path& folder,
                                                const HttpOptions& http, const DownloadProgress& progress) {
  std::string pattern = (folder / ".velmora-update-XXXXXX").string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw UpdateError("Could not create the download file in " + folder.string() + ": " + errnoText());
  // mkstemp has put the real name into pattern. The file gets its owner at once, so each later
  // throw removes it.
  auto file = std::make_unique<DownloadedFile>(pattern);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  HttpResponse head;
  try {
    head = httpGet(
        release.url, http, "application/octet-stream",
        [&](const HttpResponse& h) {
          // A failure status throws before started is called, so the page is not told of a
          // download that has no file.
          if (h.status < 200 || h.status >= 300)
            throw UpdateError("Download request failed with status: " + std::to_string(h.status));
          if (progress.started) progress.started(h.contentLength);
        },
        [&](std::string_view bytes) {
          const char* at = bytes.data();
          std::size_t left = bytes.size();
          while (left > 0) {
            // write may take part of a chunk: of 16384 bytes it might store 10000, and the next
            // round writes the other 6384. An interrupted call is repeated from the same place.
            ssize_t n = ::write(fd, at, left);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw UpdateError("Could not write the download: " + errnoText());
            at += n;
            left -= static_cast<std::size_t>(n);
          }
          if (progress.progress) progress.progress(bytes.size());
        });
  } catch (const TransferError& e) {
    throw UpdateError(std::string("Download failed: ") + e.what());
  }
  // Flushed before finished is reported, so the page hears of the end once the bytes are on disk.
  if (::fsync(fd) != 0) throw UpdateError("Could not write the download to disk: " + errnoText());
  if (progress.finished) progress.finished();
  return file;
}

// Up to the rename, a throw leaves the executable as it was and the download with its owner, so
// the install can be tried again. After the rename the download is marked consumed, and a second
// call is refused by its empty path.
void installRelease(const Release& release, DownloadedFile& download, const std::string& pubkey,
                    const fs::path& executable) {
  if (download.path().empty()) throw UpdateError("This download was already installed");
  try {
    verifyFile(download.path(), release.signature, parsePublicKey(pubkey));
  } catch (const SignatureError& e) {
    throw UpdateError(std::string("The update was not installed: ") + e.what());
  }

  const fs::path folder = executable.parent_path();
  if (::access(folder.c_str(), W_OK) != 0)
    throw UpdateError("Cannot install the update: the program's folder " + folder.string() +
                      " is not writable. Velmora Mail was probably installed by a package manager; update it there.");

  fs::path staged = download.path();
  std::unique_ptr<DownloadedFile> copy;
  if (staged.parent_path() != folder) {
    // Downloaded elsewhere: copy next to the executable first, so the swap stays one rename.
    std::string pattern = (folder / ".velmora-update-XXXXXX").string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw UpdateError("Could not stage the update in " + folder.string() + ": " + errnoText());
    ::close(fd);
    // Owns the staged copy, so a failure before the rename removes it.
    copy = std::make_unique<DownloadedFile>(pattern);
    std::error_code ec;
    // mkstemp already created an empty file under this name, hence overwrite_existing.
    fs::copy_file(staged, pattern, fs::copy_options::overwrite_existing, ec);
    if (ec) throw UpdateError("Could not stage the update: " + ec.message());
    staged = pattern;
  }

  struct stat current {};
  // mkstemp creates files as 0600, so the old program's mode is carried over, or 0755 if it can't
  // be read. The owner's execute bit is added in any case: 0644 becomes 0744.
  mode_t mode = ::stat(executable.c_str(), &current) == 0 ? (current.st_mode & 07777) : 0755;
  if (::chmod(staged.c_str(), mode | S_IXUSR) != 0) throw UpdateError("Could not make the update executable: " + errnoText());
  // Contents must reach the disk before the rename; otherwise a crash could leave the program's
  // name on a file with missing data.
  fsyncPath(staged, O_RDONLY);
  if (::rename(staged.c_str(), executable.c_str()) != 0)
    throw UpdateError("Could not replace " + executable.string() + ": " + errnoText());
  // The copy was renamed away, and the original is removed here because consumed() below stops its
  // destructor from doing so.
  if (copy) {
    copy->consumed();
    std::error_code ignored;
    fs::remove(download.path(), ignored);
  }
  download.consumed();
  // The rename is a change to the folder, so it needs its own flush. If this throws, the new
  // program is already in place.
  fsyncPath(folder, O_RDONLY | O_DIRECTORY);
}

}  // namespace velmora::families::updater
