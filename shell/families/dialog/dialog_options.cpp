/*
 * Turns the page's JSON into requests for the dialogs, and the chosen paths into scope entries and
 * a JSON answer. Parsing is lenient: an optional field that is absent or of the wrong type keeps
 * its default, and only a missing message text is an error. The functions keep no state between
 * calls.
 */
#include "families/dialog/dialog_options.h"

#include <stdexcept>

namespace velmora::families::dialog {
namespace {

// A wrong type counts as absent: a title of 5 gives the fallback, where a plain get would throw.
std::string textOr(const nlohmann::json& object, const char* key, std::string fallback = {}) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Only a JSON true counts; 1 and "true" both read as false.
bool flag(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return false;
  auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

MessageRequest parseMessageArgs(const nlohmann::json& args) {
  auto it = args.find("message");
  if (it == args.end() || !it->is_string()) {
    throw std::invalid_argument("invalid args `message` for command `message`: missing required text key message");
  }
  MessageRequest request;
  request.message = it->get<std::string>();
  request.title = textOr(args, "title");
  // An unknown kind matches neither branch and stays Info, the default of the request.
  const std::string kind = textOr(args, "kind", "info");
  if (kind == "warning") {
    request.kind = MessageKind::Warning;
  } else if (kind == "error") {
    request.kind = MessageKind::Error;
  }
  return request;
}

FileDialogRequest parseFileDialogArgs(const nlohmann::json& args) {
  FileDialogRequest request;
  // Without options this is a JSON null, which the helpers below read as all defaults.
  const nlohmann::json options = args.is_object() && args.contains("options") ? args["options"] : nlohmann::json();
  request.directory = flag(options, "directory");
  request.multiple = flag(options, "multiple");
  request.recursive = flag(options, "recursive");
  request.title = textOr(options, "title");
  if (std::string path = textOr(options, "defaultPath"); !path.empty()) request.defaultPath = path;
  if (options.is_object() && options.contains("filters") && options["filters"].is_array()) {
    for (const auto& f : options["filters"]) {
      FileFilter filter{textOr(f, "name"), {}};
      if (f.is_object() && f.contains("extensions") && f["extensions"].is_array()) {
        for (const auto& e : f["extensions"]) {
          if (e.is_string()) filter.extensions.push_back(e.get<std::string>());
        }
      }
      // A filter left without extensions would match no file, so it is dropped.
      if (!filter.extensions.empty()) request.filters.push_back(std::move(filter));
    }
  }
  return request;
}

void recordPicks(access::PickedPaths& picked, const std::vector<std::string>& paths, bool directory, bool recursive) {
  for (const std::string& path : paths) {
    if (directory) {
      picked.addFolder(path, recursive);
    } else {
      picked.addFile(path);
    }
  }
}

nlohmann::json pickResult(const std::vector<std::string>& paths, bool multiple) {
  // Tested first, so a cancelled choice with multiple answers null and not an empty list, and
  // front() has an element to return.
  if (paths.empty()) return nullptr;
  if (!multiple) return paths.front();
  return paths;
}

}  // namespace velmora::families::dialog
