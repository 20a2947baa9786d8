// The path family: pure path utilities and the user's folders by number.
#include <unistd.h>

#include <climits>

#include "families/family_factories.h"
#include "families/path/path_commands.h"

namespace velmora::families {
namespace {

using window::CommandError;
using window::textArg;
using window::Invocation;
using window::Json;

// Reads the `paths` list strictly: a missing list or a single entry that is not text refuses the
// whole command, since dropping an entry would silently change the resulting path. An empty list
// is accepted.
std::vector<std::string> partsArg(const Invocation& call) {
  auto it = call.args.find("paths");
  if (it == call.args.end() || !it->is_array()) {
    throw CommandError("invalid args `paths` for command `" + call.command + "`: expected a list of texts");
  }
  std::vector<std::string> parts;
  for (const Json& part : *it) {
    if (!part.is_string()) {
      throw CommandError("invalid args `paths` for command `" + call.command + "`: expected a list of texts");
    }
    parts.push_back(part.get<std::string>());
  }
  return parts;
}

// getcwd fails when, for example, the current folder has been removed. Falling back to "/" keeps
// the result of `resolve` absolute.
std::string currentFolder() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("/");
}

}  // namespace

window::CommandFamily makePathFamily() {
  window::CommandFamily family;
  family.name = "path";
  auto& c = family.commands;
  c["resolve_directory"] = [](const Invocation& call) {
    auto it = call.args.find("directory");
    // Only whole numbers are accepted, so the conversion to long long below never has to deal with
    // text or a fraction.
    if (it == call.args.end() || !it->is_number_integer()) {
      throw CommandError("invalid args `directory` for command `resolve_directory`: expected a folder number");
    }
    std::optional<std::string> path;
    // The path is optional: when it is missing or not text, the folder itself is returned.
    if (auto p = call.args.find("path"); p != call.args.end() && p->is_string()) path = p->get<std::string>();
    try {
      // Read on each call: the user folders can change while the program runs.
      call.resolve(paths::resolveDirectory(access::SystemFolders::fromEnvironment(), it->get<long long>(), path));
    } catch (const std::runtime_error& error) {
      // resolveDirectory reports an unknown or unset folder as a runtime_error; it is passed on
      // with the same text as the error type the other commands here use.
      throw CommandError(error.what());
    }
  };
  // The current folder is read on each call, and matters only if no part is absolute.
  c["resolve"] = [](const Invocation& call) { call.resolve(paths::resolve(partsArg(call), currentFolder())); };
  c["normalize"] = [](const Invocation& call) { call.resolve(paths::normalize(textArg(call, "path"))); };
  c["join"] = [](const Invocation& call) { call.resolve(paths::join(partsArg(call))); };
  c["dirname"] = [](const Invocation& call) { call.resolve(paths::dirname(textArg(call, "path"))); };
  c["extname"] = [](const Invocation& call) { call.resolve(paths::extname(textArg(call, "path"))); };
  c["basename"] = [](const Invocation& call) {
    std::string ext;
    // Without a text `ext` the string stays empty, and basename then removes no suffix.
    if (auto e = call.args.find("ext"); e != call.args.end() && e->is_string()) ext = e->get<std::string>();
    call.resolve(paths::basename(textArg(call, "path"), ext));
  };
  c["is_absolute"] = [](const Invocation& call) { call.resolve(paths::isAbsolute(textArg(call, "path"))); };
  return family;
}

}  // namespace velmora::families
