/*
 * Keeps the answer as one word in a small text file, where no file at all stands for no answer
 * yet.
 */
#include "window/notification_permission.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace velmora::window {

namespace {
constexpr const char* kAllowed = "allowed";
constexpr const char* kBlocked = "blocked";
}  // namespace

NotificationDecision readNotificationDecision(const std::string& path) {
  std::ifstream in(path);
  if (!in) return NotificationDecision::Unset;
  // Extraction stops at white space, so the newline the writer adds is not part of the word; an
  // empty file leaves the word empty, which matches neither answer.
  std::string word;
  in >> word;
  if (word == kAllowed) return NotificationDecision::Allowed;
  if (word == kBlocked) return NotificationDecision::Blocked;
  return NotificationDecision::Unset;
}

bool writeNotificationDecision(const std::string& path, NotificationDecision decision) {
  std::error_code error;
  if (decision == NotificationDecision::Unset) {
    // Removing a file that does not exist sets no error, so clearing an answer twice succeeds both
    // times.
    std::filesystem::remove(path, error);
    return !error;
  }
  const std::filesystem::path target(path);
  // A failure here is not checked at once: without the folder, opening the temporary file below
  // fails.
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);
  // Written beside and renamed, so a crash never leaves half a word behind.
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    if (!out) return false;
    out << (decision == NotificationDecision::Allowed ? kAllowed : kBlocked) << '\n';
    if (!out.flush()) return false;
  }
  std::filesystem::rename(temporary, target, error);
  if (error) std::filesystem::remove(temporary, error);
  return !error;
}

}  // namespace velmora::window
