/*
 * Works on paths as text, without looking at the disk, except that resolveDirectory asks
 * SystemFolders for its starting folder. join, resolve and, through join, resolveDirectory end in
 * normalize, so their results have "." and ".." folded. dirname, basename and extname cut the text
 * as given and do not normalize it.
 */
#include "families/path/path_commands.h"

#include <stdexcept>

#include "context/access/glob.h"

namespace velmora::families::paths {

bool isAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string normalize(std::string_view path) {
  const bool absolute = isAbsolute(path);
  std::vector<std::string_view> out;
  for (std::string_view part : access::splitPathComponents(path)) {
    if (part == "..") {
      // A ".." cancels the step before it unless that is itself a kept "..". For "a/../../b", "a"
      // is pushed and popped, the second ".." stays, and the result is "../b".
      if (!out.empty() && out.back() != "..") {
        out.pop_back();
      } else if (!absolute) {
        out.push_back(part);  // a relative path may climb; "/.." is "/"
      }
      continue;
    }
    out.push_back(part);
  }
  std::string result;
  if (absolute) result.push_back('/');
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i) result += '/';
    result += out[i];
  }
  if (result.empty()) result = ".";
  return result;
}

std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize(joined);
}

std::string resolve(const std::vector<std::string>& parts, std::string_view cwd) {
  std::string combined;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (it->empty()) continue;
    // Parts are put in front while walking from the right: {"x", "/y", "z"} grows from "z" to
    // "/y/z" and stops there, so "x" is never read.
    combined = combined.empty() ? *it : *it + "/" + combined;
    if (isAbsolute(*it)) return normalize(combined);
  }
  return normalize(std::string(cwd) + "/" + combined);
}

std::string dirname(std::string_view path) {
  if (path.empty()) return ".";
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  std::string_view trimmed = path.substr(0, end);
  auto slash = trimmed.rfind('/');
  if (slash == std::string_view::npos) return ".";
  while (slash > 0 && trimmed[slash - 1] == '/') --slash;
  // Runs of slashes before the last name are dropped too, so "/a//b" gives "/a". Reaching index 0
  // means the parent is the root.
  return slash == 0 ? "/" : std::string(trimmed.substr(0, slash));
}

std::string basename(std::string_view path, std::string_view ext) {
  std::size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  std::string_view trimmed = path.substr(0, end);
  auto slash = trimmed.rfind('/');
  std::string_view name = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
  // The name must be longer than ext, so a file called just ".eml" keeps its name instead of
  // becoming empty.
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) name.remove_suffix(ext.size());
  return std::string(name);
}

std::string extname(std::string_view path) {
  std::string name = basename(path);
  auto dot = name.rfind('.');
  // A leading dot names a hidden file, not an extension.
  if (dot == std::string::npos || dot == 0) return "";
  return name.substr(dot);
}

std::string resolveDirectory(const access::SystemFolders& folders, long long number,
                             std::optional<std::string_view> path) {
  auto directory = access::baseDirectoryFromNumber(number);
  if (!directory) throw std::runtime_error("unknown base directory " + std::to_string(number));
  auto folder = folders.folder(*directory);
  if (!folder) {
    throw std::runtime_error("the " + std::string(access::baseDirectoryName(*directory)) +
                             " folder is not set on this system");
  }
  if (!path || path->empty()) return *folder;
  // An absolute `path` is appended and does not replace the folder: "/home/u" with "/x" gives
  // "/home/u/x".
  return join({*folder, std::string(*path)});
}

}  // namespace velmora::families::paths
