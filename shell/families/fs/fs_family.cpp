#include "families/fs/fs_family.h"

#include <cstdint>

#include "context/percent_decode.h"
#include "context/shell_context.h"
#include "context/utf8.h"
#include "families/family_factories.h"
#include "families/fs/fs_operations.h"
#include "families/picked_paths.h"
#include "families/work_queue.h"

namespace velmora::families {
namespace {

using access::FinalLink;
using window::CommandError;
using window::Invocation;
using window::Json;

struct FsState {
  std::shared_ptr<const access::FsScope> scope;
  access::CommandScopes commandScopes;  // the grants' own scopes, by id
  // Open line readers, held for the page that opened them (the shell's table once set
  // up), so a page that reloads mid-file leaves no open file behind.
  std::shared_ptr<window::ResourceTable> ownReaders = std::make_shared<window::ResourceTable>();
  window::ResourceTable* readers = ownReaders.get();
  // Last, so that it is destroyed first: queued work still reaches the members above.
  WorkQueue queue;
};

// A path argument as the page sent it; the scope resolves it on the queue's
// thread, where resolving (a hung mount, a slow disk) holds up no window.
struct PathArg {
  std::string name;
  std::string raw;
  FinalLink link = FinalLink::Follow;
};

PathArg pathArg(const Invocation& call, const char* name, FinalLink link = FinalLink::Follow) {
  auto it = call.args.find(name);
  if (it == call.args.end() || !it->is_string()) {
    throw CommandError(invalidArgsText(name, call.command, std::string("missing required text key ") + name));
  }
  return {name, it->get_ref<const std::string&>(), link};
}

std::vector<access::FamilyScope> ownScopes(const FsState& state, const Invocation& call) {
  std::vector<access::FamilyScope> own;
  for (const access::GrantEntry& grant : call.grants) {
    if (!grant.scopeId) continue;
    if (auto it = state.commandScopes.find(*grant.scopeId); it != state.commandScopes.end()) own.push_back(it->second);
  }
  return own;
}

bool optionFlag(const Json& options, const char* name) {
  if (!options.is_object()) return false;
  auto it = options.find(name);
  return it != options.end() && it->is_boolean() && it->get<bool>();
}

Json optionsArg(const Invocation& call) {
  auto it = call.args.find("options");
  return it == call.args.end() ? Json::object() : *it;
}

// Runs the file work on the family's thread and answers the call from there.
// A path in a refusal may hold bytes that are not UTF-8; replies are JSON text.
void runOff(FsState& state, const Invocation& call, std::function<Result<Json>()> work) {
  state.queue.post([responder = call.responder, work = std::move(work)] {
    try {
      Result<Json> answer = work();
      if (answer)
        responder.resolve(std::move(answer).value());
      else
        responder.reject(toValidUtf8(answer.refusal()));
    } catch (const std::exception& error) {
      // Out of memory on a huge file, say: the call fails, the queue's thread lives on.
      responder.reject(toValidUtf8(error.what()));
    }
  });
}

// Admits the path arguments on the family's thread, then runs the work on the
// paths as the scope resolved them: the work acts on exactly what was tested.
void runOnPaths(FsState& state, const Invocation& call, std::vector<PathArg> paths,
                std::function<Result<Json>(const std::vector<std::string>&)> work) {
  if (!state.scope) throw CommandError("the fs family is not set up");
  runOff(state, call,
         [&state, command = call.command, own = ownScopes(state, call), paths = std::move(paths),
          work = std::move(work)]() -> Result<Json> {
           std::vector<std::string> admitted;
           for (const PathArg& arg : paths) {
             Result<std::string> path = state.scope->admit(arg.name, command, arg.raw, arg.link, own);
             if (!path) return std::move(path).takeRefusal();
             admitted.push_back(std::move(path).value());
           }
           return work(admitted);
         });
}

// The answer of work that yields nothing.
Result<Json> done(Result<void> verdict) {
  if (!verdict) return std::move(verdict).takeRefusal();
  return Json(nullptr);
}

Json entryJson(const fsops::DirEntry& e) {
  // File names are bytes here; the page gets text, so a name that is not
  // UTF-8 comes with replacement characters rather than breaking the reply.
  return {{"name", toValidUtf8(e.name)}, {"isDirectory", e.isDirectory}, {"isFile", e.isFile}, {"isSymlink", e.isSymlink}};
}

void addCommands(window::CommandFamily& family, const std::shared_ptr<FsState>& state) {
  auto on = [&](const char* name, std::function<void(FsState&, const Invocation&)> handler) {
    family.commands.emplace(name, [state, handler](const Invocation& call) { handler(*state, call); });
  };

  on("mkdir", [](FsState& s, const Invocation& call) {
    bool recursive = optionFlag(optionsArg(call), "recursive");
    runOnPaths(s, call, {pathArg(call, "path")},
               [recursive](const auto& paths) { return done(fsops::makeDirectory(paths[0], recursive)); });
  });

  on("read_text_file", [](FsState& s, const Invocation& call) {
    runOnPaths(s, call, {pathArg(call, "path")}, [](const auto& paths) -> Result<Json> {
      Result<std::string> text = fsops::readWholeFile(paths[0]);
      if (!text) return std::move(text).takeRefusal();
      return Json(toValidUtf8(*text));
    });
  });

  on("read_file", [](FsState& s, const Invocation& call) {
    runOnPaths(s, call, {pathArg(call, "path")}, [](const auto& paths) -> Result<Json> {
      Result<std::string> bytes = fsops::readWholeFile(paths[0]);
      if (!bytes) return std::move(bytes).takeRefusal();
      return Json::binary(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
    });
  });

  on("write_text_file", [](FsState& s, const Invocation& call) {
    // The page sends the bytes as the raw body and the path (URI-encoded) and
    // options in headers; a JSON call with `path` and `data` works too.
    std::string rawPath;
    if (auto h = call.headers.find("path"); h != call.headers.end()) {
      auto decoded = percentDecodeStrict(h->second);
      if (!decoded) throw CommandError(invalidArgsText("path", call.command, "the path header is not valid URI encoding"));
      rawPath = *decoded;
    } else if (auto a = call.args.find("path"); a != call.args.end() && a->is_string()) {
      rawPath = a->get<std::string>();
    } else {
      throw CommandError(invalidArgsText("path", call.command, "missing required text key path"));
    }
    Json options = optionsArg(call);
    if (auto h = call.headers.find("options"); h != call.headers.end()) {
      options = Json::parse(h->second, nullptr, false);
      if (options.is_discarded()) throw CommandError(invalidArgsText("options", call.command, "the options header is not JSON"));
    }
    std::string bytes;
    if (call.rawBody) {
      bytes = *call.rawBody;
    } else if (auto d = call.args.find("data"); d != call.args.end() && d->is_string()) {
      bytes = d->get<std::string>();
    } else {
      throw CommandError(invalidArgsText("data", call.command, "no content to write"));
    }
    fsops::WriteOptions write;
    write.append = optionFlag(options, "append");
    write.createNew = optionFlag(options, "createNew");
    if (options.is_object() && options.contains("create") && options["create"].is_boolean()) {
      write.create = options["create"].get<bool>();
    }
    runOnPaths(s, call, {{"path", std::move(rawPath), FinalLink::Follow}},
               [bytes = std::move(bytes), write](const auto& paths) {
      // An append adds to the file in place; reading it back to rewrite it whole would make a
      // file written in many pieces cost the square of its length.
      return done(write.append ? fsops::appendToFile(paths[0], bytes, write)
                               : fsops::writeFileAtomically(paths[0], bytes, write));
    });
  });

  on("exists", [](FsState& s, const Invocation& call) {
    runOnPaths(s, call, {pathArg(call, "path")}, [](const auto& paths) -> Result<Json> {
      Result<bool> exists = fsops::pathExists(paths[0]);
      if (!exists) return std::move(exists).takeRefusal();
      return Json(*exists);
    });
  });

  on("rename", [](FsState& s, const Invocation& call) {
    runOnPaths(s, call, {pathArg(call, "oldPath", FinalLink::Keep), pathArg(call, "newPath", FinalLink::Keep)},
               [](const auto& paths) { return done(fsops::renamePath(paths[0], paths[1])); });
  });

  on("remove", [](FsState& s, const Invocation& call) {
    bool recursive = optionFlag(optionsArg(call), "recursive");
    runOnPaths(s, call, {pathArg(call, "path", FinalLink::Keep)},
               [recursive](const auto& paths) { return done(fsops::removePath(paths[0], recursive)); });
  });

  on("read_dir", [](FsState& s, const Invocation& call) {
    runOnPaths(s, call, {pathArg(call, "path")}, [](const auto& paths) -> Result<Json> {
      Result<std::vector<fsops::DirEntry>> entries = fsops::listDirectory(paths[0]);
      if (!entries) return std::move(entries).takeRefusal();
      Json out = Json::array();
      for (const auto& e : *entries) out.push_back(entryJson(e));
      return out;
    });
  });

  on("copy_file", [](FsState& s, const Invocation& call) {
    runOnPaths(s, call, {pathArg(call, "fromPath"), pathArg(call, "toPath")},
               [](const auto& paths) { return done(fsops::copyFile(paths[0], paths[1])); });
  });

  on("read_text_file_lines", [](FsState& s, const Invocation& call) {
    runOnPaths(s, call, {pathArg(call, "path")}, [&s, page = call.caller.page()](const auto& paths) -> Result<Json> {
      Result<std::shared_ptr<fsops::LineReader>> reader = fsops::LineReader::open(paths[0]);
      if (!reader) return std::move(reader).takeRefusal();
      return Json(s.readers->add(page, std::move(reader).value()));
    });
  });

  on("read_text_file_lines_next", [](FsState& s, const Invocation& call) {
    auto it = call.args.find("rid");
    if (it == call.args.end() || !it->is_number_unsigned()) {
      throw CommandError(invalidArgsText("rid", call.command, "missing required number key rid"));
    }
    std::uint32_t rid = it->get<std::uint32_t>();
    runOff(s, call, [&s, rid, page = call.caller.page()]() -> Result<Json> {
      std::shared_ptr<fsops::LineReader> reader = s.readers->get<fsops::LineReader>(page, rid);
      if (!reader) return Refusal{"unknown resource id " + std::to_string(rid)};
      Result<std::optional<std::string>> line = reader->next();
      if (!line) return std::move(line).takeRefusal();
      if (*line) return Json{{"line", toValidUtf8(**line)}, {"done", false}};
      s.readers->close(page, rid);  // the reader ends with its file
      return Json{{"line", nullptr}, {"done", true}};
    });
  });
}

}  // namespace

static window::CommandFamily familyOver(const std::shared_ptr<FsState>& state) {
  window::CommandFamily family;
  family.name = "fs";
  addCommands(family, state);
  // Queued work ends while the shell's tables it may reach still exist.
  family.teardown = [state] { state->queue.finish(); };
  return family;
}

window::CommandFamily makeFsFamilyWithScope(std::shared_ptr<const access::FsScope> scope,
                                            window::ResourceTable* readers) {
  auto state = std::make_shared<FsState>();
  state->scope = std::move(scope);
  if (readers) state->readers = readers;
  return familyOver(state);
}

window::CommandFamily makeFsFamily() {
  auto state = std::make_shared<FsState>();
  window::CommandFamily family = familyOver(state);
  // The scope comes from the access list, which exists once the context is
  // built, and from the folders of the user running the program.
  family.setup = [state](window::ShellHandle& shell, const Json&) {
    const access::CommandAccessList& list = shell.context().accessList;
    const access::FamilyScope* scope = list.familyScope("fs");
    state->commandScopes = list.commandScopes;
    state->scope = std::make_shared<access::FsScope>(scope ? *scope : access::FamilyScope{},
                                                     access::SystemFolders::fromEnvironment(), sharedPickedPaths());
    state->readers = &shell.resources();
  };
  return family;
}

}  // namespace velmora::families
