#pragma once
// The self-update steps without the bridge: ask the feed, fetch the release's
// file next to the executable, check its signature and put it in place of the
// executable. On this platform there is no installer: the release's file is
// the new executable itself, swapped in by one rename.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/semver.h"
#include "families/updater/http_get.h"

namespace velmora::families::updater {

// A step failed; the text reaches the page as it is.
class UpdateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kNoValidReleaseText = "Could not fetch a valid release JSON from the remote";

struct FeedSettings {
  std::vector<std::string> endpoints;  // address templates, tried in order
  std::string pubkey;                  // Base64 of the minisign public-key file
  std::string target = "linux";
  std::string arch;                    // "x86_64", "aarch64", ...
  SemVer currentVersion;
  HttpOptions http;
};

struct Release {
  std::string currentVersion;
  std::string version;
  std::string date;
  std::string body;
  std::string url;        // the file to fetch
  std::string signature;  // the .minisig text
  nlohmann::json rawJson;
};

// The architecture name of this build ("x86_64" on amd64).
std::string buildArchitecture();

// Fills {{target}}, {{arch}} and {{current_version}}.
std::string expandEndpoint(std::string templ, const FeedSettings& settings);

// The release a feed reply describes for this target, or nullopt when the
// reply is not a usable release description.
std::optional<Release> parseRelease(const nlohmann::json& reply, const FeedSettings& settings);

// Tries each address in order. nullopt when no newer release exists; throws
// UpdateError(kNoValidReleaseText) when no address gave a valid reply.
// `log` receives one line per failed address.
std::optional<Release> checkForUpdate(const FeedSettings& settings,
                                      const std::function<void(const std::string&)>& log = {});

// A downloaded file that is removed again unless the install took it.
class DownloadedFile {
 public:
  explicit DownloadedFile(std::filesystem::path path) : path_(std::move(path)) {}
  ~DownloadedFile();
  DownloadedFile(const DownloadedFile&) = delete;
  DownloadedFile& operator=(const DownloadedFile&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // The file was moved into place: nothing to remove.
  void consumed() { path_.clear(); }

 private:
  std::filesystem::path path_;
};

struct DownloadProgress {
  std::function<void(std::optional<std::uint64_t> contentLength)> started;
  std::function<void(std::uint64_t chunkLength)> progress;
  std::function<void()> finished;
};

// Streams the release's file into a new temporary file in `folder` (the
// executable's folder when it is writable, so the install is one rename).
std::unique_ptr<DownloadedFile> downloadRelease(const Release& release, const std::filesystem::path& folder,
                                                const HttpOptions& http, const DownloadProgress& progress);

// Verifies the download against `pubkey` before anything is touched, then
// replaces `executable` atomically: same folder, flushed, renamed, folder flushed.
void installRelease(const Release& release, DownloadedFile& download, const std::string& pubkey,
                    const std::filesystem::path& executable);

// The folder a download should go to: the executable's when writable.
std::filesystem::path downloadFolderFor(const std::filesystem::path& executable);

// Removes the partial downloads a program that ended mid-download left in `folder` (plain
// files named ".velmora-update-*"); answers how many went. Nothing else there is touched.
std::size_t removeLeftoverDownloads(const std::filesystem::path& folder);

}  // namespace velmora::families::updater
