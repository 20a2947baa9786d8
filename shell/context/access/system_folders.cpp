/*
 * Works out where the desktop's standard folders are from environment variables, the
 * user-dirs.dirs file and fixed defaults below the home folder. folder() is the centre: it turns a
 * BaseDirectory into a path through baseFolder() or userDir(), and variable() maps names such as
 * "$HOME" onto it. Nothing is cached, so each call reads the environment and the file afresh. An
 * optional without a value means that the folder can't be determined; no method here checks that a
 * folder exists.
 */
#include "context/access/system_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velmora::access {
namespace {

bool isAbsolute(const std::optional<std::string>& path) { return path && !path->empty() && path->front() == '/'; }

// Trailing slashes are dropped first so exactly one separator is written: "/home/u/" and "x" give
// "/home/u/x". A base of "/" is kept, giving "/x" and not "//x".
std::string joinPath(std::string base, std::string_view child) {
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base != "/") base += '/';
  base += child;
  return base;
}

std::string ownExecutableFolder() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // Covers failure and an empty result; folder() then reports no Resource folder. readlink writes
  // no terminating zero, so the string is built from the returned length.
  if (n <= 0) return {};
  std::string exe(buffer, static_cast<std::size_t>(n));
  auto slash = exe.rfind('/');
  // "/opt/app/shell" gives "/opt/app". For a program directly in the root, slash is 0 and one
  // character is kept, giving "/" and not an empty string.
  return slash == std::string::npos ? std::string{} : exe.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

std::optional<BaseDirectory> baseDirectoryFromNumber(long long number) {
  // Valid numbers run from 1 up to Template, which has to stay the last enumerator. Checking
  // before the cast keeps baseDirectoryName() from indexing outside its table.
  if (number < 1 || number > static_cast<int>(BaseDirectory::Template)) return std::nullopt;
  return static_cast<BaseDirectory>(number);
}

std::string_view baseDirectoryName(BaseDirectory directory) {
  // The names must stand in the enumerators' numeric order, starting at 1, because the lookup
  // below is by position.
  static constexpr std::string_view names[] = {
      "Audio",       "Cache",   "Config",  "Data",    "LocalData",    "Document", "Download", "Picture",
      "Public",      "Video",   "Resource", "Temp",   "AppConfig",    "AppData",  "AppLocalData",
      "AppCache",    "AppLog",  "Desktop", "Executable", "Font",      "Home",     "Runtime",  "Template"};
  return names[static_cast<int>(directory) - 1];
}

// Reads shell-style lines such as XDG_MUSIC_DIR="$HOME/Music" without running a shell. With home
// "/home/u" that line gives "/home/u/Music". A malformed line is skipped and leaves an earlier
// good value in place.
std::optional<std::string> parseUserDirsEntry(std::string_view text, std::string_view key, std::string_view home) {
  const std::string name = "XDG_" + std::string(key) + "_DIR";
  std::istringstream lines{std::string(text)};
  std::string line;
  std::optional<std::string> found;
  while (std::getline(lines, line)) {
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] == '#') continue;
    if (line.compare(i, name.size(), name) != 0) continue;
    i += name.size();
    i = line.find_first_not_of(" \t", i);
    // The name was compared as a prefix, so this also rejects longer names: after "XDG_MUSIC_DIR"
    // the line "XDG_MUSIC_DIR_OLD=" goes on with "_".
    if (i == std::string::npos || line[i] != '=') continue;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line[i] != '"') continue;
    // The value is quoted and may hold backslash escapes (\" for a quote).
    std::string unescaped;
    bool closed = false;
    for (std::size_t k = i + 1; k < line.size(); ++k) {
      if (line[k] == '"') {
        closed = true;
        break;
      }
      // Steps over the backslash so the next character is taken as it is; an escaped quote is thus
      // added to the value and doesn't end it.
      if (line[k] == '\\' && k + 1 < line.size()) ++k;
      unescaped += line[k];
    }
    if (!closed) continue;
    if (unescaped.starts_with("$HOME")) {
      std::string rest = unescaped.substr(5);
      // "$HOME" alone or followed by a slash is expanded. "$HOMEX/a" is another variable and is
      // skipped, as are relative paths in the branch below.
      if (!rest.empty() && rest.front() != '/') continue;
      unescaped = std::string(home) + rest;
    } else if (unescaped.empty() || unescaped.front() != '/') {
      continue;
    }
    while (unescaped.size() > 1 && unescaped.back() == '/') unescaped.pop_back();
    found = unescaped;  // the last assignment wins, as in a shell
  }
  return found;
}

SystemFolders::SystemFolders(EnvLookup env, std::string executableFolder)
    : env_(std::move(env)), executableFolder_(std::move(executableFolder)) {}

SystemFolders SystemFolders::fromEnvironment() {
  return SystemFolders(
      [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        // Copied at once, because the pointer from getenv may become invalid when the environment
        // changes.
        if (value) return std::string(value);
        // Reached only when HOME is unset. A HOME that is set but empty or relative is returned as
        // it is, and home() then reports no home folder.
        if (name == "HOME") {
          // A session without HOME still has a home folder in the password database.
          if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return std::string(pw->pw_dir);
        }
        return std::nullopt;
      },
      ownExecutableFolder());
}

std::optional<std::string> SystemFolders::home() const {
  auto value = env_("HOME");
  if (!isAbsolute(value)) return std::nullopt;
  while (value->size() > 1 && value->back() == '/') value->pop_back();
  return value;
}

std::optional<std::string> SystemFolders::baseFolder(std::string_view envName,
                                                     std::string_view fallbackBelowHome) const {
  // The XDG rules: a set, absolute variable wins; anything else is ignored.
  auto value = env_(envName);
  if (isAbsolute(value)) {
    while (value->size() > 1 && value->back() == '/') value->pop_back();
    return value;
  }
  // The home folder is needed only for the fallback, so an absolute variable works even in a
  // session without a home.
  auto h = home();
  if (!h) return std::nullopt;
  return joinPath(*h, fallbackBelowHome);
}

std::optional<std::string> SystemFolders::userDir(std::string_view key) const {
  // Home is required even if the file names an absolute folder, since both "$HOME" entries and the
  // default names build on it.
  auto h = home();
  auto config = baseFolder("XDG_CONFIG_HOME", ".config");
  if (!h || !config) return std::nullopt;
  std::ifstream file(joinPath(*config, "user-dirs.dirs"));
  if (file) {
    std::stringstream text;
    text << file.rdbuf();
    if (auto entry = parseUserDirsEntry(text.str(), key, *h)) return entry;
  }
  // No file (a minimal system) or no usable entry: the folder's default name
  // in the home folder, as xdg-user-dirs would have written it.
  static const std::map<std::string_view, std::string_view> kDefaultNames = {
      {"DESKTOP", "Desktop"},     {"DOCUMENTS", "Documents"}, {"DOWNLOAD", "Downloads"},
      {"MUSIC", "Music"},         {"PICTURES", "Pictures"},   {"PUBLICSHARE", "Public"},
      {"TEMPLATES", "Templates"}, {"VIDEOS", "Videos"},
  };
  auto name = kDefaultNames.find(key);
  if (name == kDefaultNames.end()) return std::nullopt;
  return joinPath(*h, name->second);
}

std::optional<std::string> SystemFolders::folder(BaseDirectory directory) const {
  // Passes a missing base through, so an unknown home folder ends as no value and not as a path
  // that starts at the child. AppLog nests two calls to get the data folder, the identifier, then
  // "logs".
  auto below = [](std::optional<std::string> base, std::string_view child) -> std::optional<std::string> {
    if (!base) return std::nullopt;
    return joinPath(*base, child);
  };
  const std::string id(kApplicationIdentifier);
  switch (directory) {
    case BaseDirectory::Audio: return userDir("MUSIC");
    case BaseDirectory::Cache: return baseFolder("XDG_CACHE_HOME", ".cache");
    case BaseDirectory::Config: return baseFolder("XDG_CONFIG_HOME", ".config");
    // Data and LocalData share one folder here, and so do AppData and AppLocalData below.
    case BaseDirectory::Data:
    case BaseDirectory::LocalData: return baseFolder("XDG_DATA_HOME", ".local/share");
    case BaseDirectory::Document: return userDir("DOCUMENTS");
    case BaseDirectory::Download: return userDir("DOWNLOAD");
    case BaseDirectory::Picture: return userDir("PICTURES");
    case BaseDirectory::Public: return userDir("PUBLICSHARE");
    case BaseDirectory::Video: return userDir("VIDEOS");
    case BaseDirectory::Template: return userDir("TEMPLATES");
    case BaseDirectory::Desktop: return userDir("DESKTOP");
    case BaseDirectory::Resource:
      if (executableFolder_.empty()) return std::nullopt;
      return executableFolder_;
    case BaseDirectory::Temp: {
      auto t = env_("TMPDIR");
      // An unset or relative TMPDIR falls back to "/tmp", so this case returns a path whatever the
      // environment holds.
      return isAbsolute(t) ? t : std::optional<std::string>("/tmp");
    }
    case BaseDirectory::AppConfig: return below(baseFolder("XDG_CONFIG_HOME", ".config"), id);
    case BaseDirectory::AppData:
    case BaseDirectory::AppLocalData: return below(baseFolder("XDG_DATA_HOME", ".local/share"), id);
    case BaseDirectory::AppCache: return below(baseFolder("XDG_CACHE_HOME", ".cache"), id);
    case BaseDirectory::AppLog: return below(below(baseFolder("XDG_DATA_HOME", ".local/share"), id), "logs");
    case BaseDirectory::Executable: return baseFolder("XDG_BIN_HOME", ".local/bin");
    case BaseDirectory::Font: return below(baseFolder("XDG_DATA_HOME", ".local/share"), "fonts");
    case BaseDirectory::Home: return home();
    case BaseDirectory::Runtime: {
      auto r = env_("XDG_RUNTIME_DIR");
      // There is no fallback: without an absolute XDG_RUNTIME_DIR the folder is unknown.
      return isAbsolute(r) ? r : std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<std::string> SystemFolders::variable(std::string_view name) const {
  // Keys include the dollar sign and are case-sensitive. "$LOG" and "$APPLOG" name the same
  // folder, and "$EXE" is the user's folder for executables, not the one this program runs from,
  // which is "$RESOURCE".
  static const std::map<std::string_view, BaseDirectory> kVariables = {
      {"$AUDIO", BaseDirectory::Audio},         {"$CACHE", BaseDirectory::Cache},
      {"$CONFIG", BaseDirectory::Config},       {"$DATA", BaseDirectory::Data},
      {"$LOCALDATA", BaseDirectory::LocalData}, {"$DOCUMENT", BaseDirectory::Document},
      {"$DOWNLOAD", BaseDirectory::Download},   {"$PICTURE", BaseDirectory::Picture},
      {"$PUBLIC", BaseDirectory::Public},       {"$VIDEO", BaseDirectory::Video},
      {"$RESOURCE", BaseDirectory::Resource},   {"$TEMP", BaseDirectory::Temp},
      {"$APPCONFIG", BaseDirectory::AppConfig}, {"$APPDATA", BaseDirectory::AppData},
      {"$APPLOCALDATA", BaseDirectory::AppLocalData}, {"$APPCACHE", BaseDirectory::AppCache},
      {"$APPLOG", BaseDirectory::AppLog},       {"$LOG", BaseDirectory::AppLog},
      {"$DESKTOP", BaseDirectory::Desktop},     {"$EXE", BaseDirectory::Executable},
      {"$FONT", BaseDirectory::Font},           {"$HOME", BaseDirectory::Home},
      {"$RUNTIME", BaseDirectory::Runtime},     {"$TEMPLATE", BaseDirectory::Template},
  };
  auto it = kVariables.find(name);
  if (it == kVariables.end()) return std::nullopt;
  return folder(it->second);
}

std::optional<std::string> SystemFolders::shellStateFolder() const {
  auto state = baseFolder("XDG_STATE_HOME", ".local/state");
  if (!state) return std::nullopt;
  return joinPath(*state, kApplicationIdentifier);
}

// A folder that can't be determined is left out, so the list holds zero to two paths. With home
// "/home/u" and no XDG variables they lie below "/home/u/.local/state" and "/home/u/.cache".
std::vector<std::string> SystemFolders::shellPrivateFolders() const {
  std::vector<std::string> folders;
  if (auto state = shellStateFolder()) folders.push_back(*state);
  if (auto cache = folder(BaseDirectory::AppCache)) folders.push_back(*cache);
  return folders;
}

}  // namespace velmora::access
