#pragma once
// What the dialog commands read from their arguments, and what a pick does
// to the fs scope; kept apart from GTK so it can be tested without a display.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/access/fs_scope.h"

namespace velmora::families::dialog {

enum class MessageKind { Info, Warning, Error };

struct MessageRequest {
  std::string message;  // shown literally, never as markup
  std::string title;
  MessageKind kind = MessageKind::Info;
};
MessageRequest parseMessageArgs(const nlohmann::json& args);  // throws std::invalid_argument

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct FileDialogRequest {
  bool directory = false;
  bool multiple = false;
  bool recursive = false;
  std::string title;
  std::optional<std::string> defaultPath;
  std::vector<FileFilter> filters;
};
// Reads `options` of open and save (absent fields keep their defaults).
FileDialogRequest parseFileDialogArgs(const nlohmann::json& args);

// Folders picked join the fs scope with everything below them when the call
// asked for recursive access, else with their direct entries; files alone.
void recordPicks(access::PickedPaths& picked, const std::vector<std::string>& paths, bool directory, bool recursive);

// What open answers: nothing picked -> null; one path, or a list with multiple.
nlohmann::json pickResult(const std::vector<std::string>& paths, bool multiple);

}  // namespace velmora::families::dialog
