#pragma once
// Path utilities for the page, with POSIX path rules ("/" separates).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/access/system_folders.h"

namespace velmora::families::paths {

// "." and empty steps dropped, ".." folded where it can be; "" -> ".".
std::string normalize(std::string_view path);
std::string join(const std::vector<std::string>& parts);
// Right to left until a part is absolute; relative results start at cwd.
std::string resolve(const std::vector<std::string>& parts, std::string_view cwd);
std::string dirname(std::string_view path);
std::string basename(std::string_view path, std::string_view ext = {});
std::string extname(std::string_view path);
bool isAbsolute(std::string_view path);

// The folder for a page's folder number, with `path` appended when given.
// Throws std::runtime_error with a clear text when the number is unknown or
// the system has no such folder set.
std::string resolveDirectory(const access::SystemFolders& folders, long long number,
                             std::optional<std::string_view> path = {});

}  // namespace velmora::families::paths
