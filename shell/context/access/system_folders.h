#pragma once
// Where the user's folders are on this system: the home folder, the XDG user
// folders (Documents, Downloads, ...) and the XDG base folders, with the
// program's own folders below them named by the application identifier.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::access {

inline constexpr std::string_view kApplicationIdentifier = "com.velmora.mail";

// The folder numbers the page sends to "plugin:path|resolve_directory".
enum class BaseDirectory : int {
  Audio = 1,
  Cache = 2,
  Config = 3,
  Data = 4,
  LocalData = 5,
  Document = 6,
  Download = 7,
  Picture = 8,
  Public = 9,
  Video = 10,
  Resource = 11,
  Temp = 12,
  AppConfig = 13,
  AppData = 14,
  AppLocalData = 15,
  AppCache = 16,
  AppLog = 17,
  Desktop = 18,
  Executable = 19,
  Font = 20,
  Home = 21,
  Runtime = 22,
  Template = 23,
};

std::optional<BaseDirectory> baseDirectoryFromNumber(long long number);
// "Document" etc., for messages.
std::string_view baseDirectoryName(BaseDirectory directory);

class SystemFolders {
 public:
  using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

  // Reads the process environment (HOME, XDG_*), falling back to the
  // password database for the home folder.
  static SystemFolders fromEnvironment();
  // For tests and for callers that already know the environment.
  explicit SystemFolders(EnvLookup env, std::string executableFolder = {});

  // Absolute folder, or nullopt when the system has none set.
  std::optional<std::string> folder(BaseDirectory directory) const;
  // The fs scope variable ("$HOME", "$DOCUMENT", ...) -> folder.
  std::optional<std::string> variable(std::string_view name) const;

  // The shell's own state: the web view's storage, the user's answers kept
  // for the page, the instance lock. The page's file commands never reach it,
  // though it lies below the home folder they do reach.
  std::optional<std::string> shellStateFolder() const;
  // Every folder of the shell's own that the page's file commands must not
  // reach: the state folder and the web view's cache.
  std::vector<std::string> shellPrivateFolders() const;

 private:
  EnvLookup env_;
  std::string executableFolder_;

  std::optional<std::string> home() const;
  std::optional<std::string> baseFolder(std::string_view envName, std::string_view fallbackBelowHome) const;
  std::optional<std::string> userDir(std::string_view key) const;  // "DOCUMENTS"
};

// Parses the xdg user-dirs file text and returns the value for key
// ("DOCUMENTS" for XDG_DOCUMENTS_DIR) with "$HOME" expanded; nullopt when
// absent or not absolute.
std::optional<std::string> parseUserDirsEntry(std::string_view fileText, std::string_view key,
                                              std::string_view home);

}  // namespace velmora::access
