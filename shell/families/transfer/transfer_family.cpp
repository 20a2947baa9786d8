// The transfer family: files the mail service hands out, streamed by the shell
// straight into the Downloads folder, and files the user picks in the shell's
// chooser, posted to the service without passing through the page. The page
// names the service's API path and its bearer token; the host is the
// compiled-in API origin, never the page's. The page hears progress over its
// channel and gets the outcome.
#include <iostream>
#include <map>
#include <memory>
#include <mutex>

#include "context/access/fs_scope.h"
#include "context/utf8.h"
#include "families/background_tasks.h"
#include "families/dialog/native_dialogs.h"
#include "families/work_queue.h"
#include "context/shell_context.h"
#include "families/family_factories.h"
#include "families/fs/fs_operations.h"
#include "families/picked_paths.h"
#include "families/transfer/service_download.h"
#include "families/transfer/service_call.h"
#include "families/transfer/service_upload.h"

namespace velmora::families {
namespace {

using transfer::DownloadOutcome;
using transfer::UploadOutcome;
using window::CommandError;
using window::textArg;
using window::Invocation;
using window::Json;

struct TransferState {
  TransferOptions options;
  window::ShellHandle* shell = nullptr;
  std::shared_ptr<const access::FsScope> scope;
  std::mutex mutex;
  // Running transfers by the page's id, so that the page can cancel one.
  std::map<std::uint64_t, std::shared_ptr<std::atomic<bool>>> running;
  transfer::PickedFiles picked;
  // Where picked files are opened: a hung mount under the pick holds up no window.
  std::shared_ptr<WorkQueue> opening = std::make_shared<WorkQueue>();
  // The transfers' threads: the family waits for them when the shell ends, so none
  // is still inside the network library or the Downloads folder as the program exits.
  BackgroundTasks tasks;
  bool ending = false;  // under mutex

  void refuseWhenEnding() {
    std::lock_guard lock(mutex);
    if (ending) throw CommandError(kProgramEndingText);
  }
  // Marks the transfer `id` running; its cancel flag.
  std::shared_ptr<std::atomic<bool>> start(std::uint64_t id) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(mutex);
    if (ending) throw CommandError(kProgramEndingText);
    if (!running.emplace(id, cancelled).second) throw CommandError("a transfer with this id is running");
    return cancelled;
  }
  // Runs a started transfer on its own thread.
  void run(std::uint64_t id, std::function<void()> work) {
    if (!tasks.start(std::move(work))) {
      finish(id);
      throw CommandError(kProgramEndingText);
    }
  }
  void finish(std::uint64_t id) {
    std::lock_guard lock(mutex);
    running.erase(id);
  }
  // The shell ends: what runs is cancelled (each transfer looks at its flag at
  // least once a second, even on a silent connection) and waited for.
  void end() {
    {
      std::lock_guard lock(mutex);
      ending = true;
      for (auto& entry : running) entry.second->store(true);
    }
    tasks.stopAndWait();
    opening->finish();
  }
};

// The API path of a call as an address on the compiled-in service.
std::string serviceAddressArg(const TransferState& state, const Invocation& call) {
  auto address = transfer::serviceAddress(state.options.apiOrigin, textArg(call, "path"));
  if (!address) throw CommandError("the path is not one of the mail service's API");
  return std::move(*address);
}

std::string tokenArg(const Invocation& call) {
  auto token = call.args.find("token");
  return token != call.args.end() && token->is_string() ? token->get<std::string>() : std::string();
}

std::uint64_t idArg(const Invocation& call) {
  auto it = call.args.find("id");
  if (it == call.args.end() || !it->is_number_unsigned()) {
    throw CommandError("invalid args `id` for command `" + call.command + "`: missing required number key id");
  }
  return it->get<std::uint64_t>();
}

Json outcomeJson(const DownloadOutcome& outcome) {
  using Kind = DownloadOutcome::Kind;
  switch (outcome.kind) {
    case Kind::Saved:
      return {{"outcome", "saved"}, {"status", outcome.status}, {"path", outcome.path}, {"bytes", outcome.bytes}};
    case Kind::Refused:
      return {{"outcome", "refused"}, {"status", outcome.status}, {"reason", outcome.reason}};
    case Kind::Network:
      return {{"outcome", "network"}, {"reason", outcome.reason}};
    case Kind::Disk:
      return {{"outcome", "disk"}, {"reason", outcome.reason}};
    case Kind::Cancelled:
      return {{"outcome", "cancelled"}};
  }
  return nullptr;
}

void download(const std::shared_ptr<TransferState>& state, const Invocation& call) {
  state->refuseWhenEnding();
  if (!state->scope) throw CommandError("the transfer family is not set up");
  const std::uint64_t id = idArg(call);
  transfer::DownloadRequest request;
  request.address = serviceAddressArg(*state, call);
  request.token = tokenArg(call);
  request.fallbackName = textArg(call, "fileName");
  request.extraCaFile = state->options.extraCaFile;
  auto channel = call.channel("onEvent");
  auto cancelled = state->start(id);
  state->run(id, [state, id, cancelled, channel, request = std::move(request), responder = call.responder]() mutable {
    // The Downloads folder is admitted as the fs family admits a path: in scope, links resolved.
    auto folder = state->options.downloadsFolder;
    auto admitted = state->scope->admit("folder", "download", folder, access::FinalLink::Follow);
    DownloadOutcome outcome;
    if (folder.empty() || !admitted) {
      outcome = {DownloadOutcome::Kind::Disk, 0, folder.empty() ? "there is no Downloads folder" : admitted.refusal(), {}, 0};
    } else {
      request.folder = std::move(admitted).value();
      transfer::DownloadProgress progress;
      if (channel) {
        progress.onProgress = [&channel](std::uint64_t received, std::uint64_t total) {
          channel->send(Json{{"event", "progress"}, {"received", received}, {"total", total}});
        };
      }
      outcome = transfer::downloadToFolder(request, progress, *cancelled);
    }
    state->finish(id);
    if (outcome.kind == DownloadOutcome::Kind::Network || outcome.kind == DownloadOutcome::Kind::Disk)
      std::cerr << "[transfer] download failed: " << outcome.reason << '\n';
    responder.resolve(outcomeJson(outcome));
  });
}

// Shows the chooser for one file and answers an opaque handle to it, opened
// at once; the page never learns where the file lives.
void choose(const std::shared_ptr<TransferState>& state, const Invocation& call) {
  if (!state->options.dialogs) throw CommandError("the transfer family has no file chooser");
  dialog::FileDialogRequest request;
  if (auto options = call.args.find("options"); options != call.args.end()) {
    if (!options->is_object()) throw CommandError("invalid args `options` for command `choose`: expected an object");
    request = dialog::parseFileDialogArgs(call.args);
  }
  request.directory = false;
  request.multiple = false;
  auto picked = [state, responder = call.responder](std::vector<std::string> paths) {
    state->opening->post([state, responder, paths = std::move(paths)] {
      if (paths.empty()) return responder.resolve(nullptr);
      auto opened = transfer::openPickedFile(paths.front());
      if (!opened.file) return responder.reject("the picked file cannot be read: " + opened.refusal);
      // The page speaks UTF-8 only; the name is shown, never used to find the file.
      Json answer{{"name", toValidUtf8(opened.file->name())}, {"size", opened.file->size()}};
      answer["handle"] = state->picked.add(std::move(opened.file));
      responder.resolve(std::move(answer));
    });
  };
  state->options.dialogs->showChooser(request, false, state->shell ? state->shell->nativeWindow("main") : nullptr,
                                      std::move(picked));
}

// The form's fields after the file: [[name, value], ...], printable names.
std::vector<std::pair<std::string, std::string>> fieldsArg(const Invocation& call) {
  constexpr std::size_t kMostFields = 16;
  std::vector<std::pair<std::string, std::string>> fields;
  auto it = call.args.find("fields");
  if (it == call.args.end()) return fields;
  const auto refuse = [&call](const std::string& why) {
    return CommandError("invalid args `fields` for command `" + call.command + "`: " + why);
  };
  if (!it->is_array() || it->size() > kMostFields) throw refuse("expected at most 16 [name, value] pairs");
  for (const Json& pair : *it) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
      throw refuse("expected at most 16 [name, value] pairs");
    std::string name = pair[0].get<std::string>();
    if (name.empty() || name == "file" || !transfer::printableText(name) || name.find('"') != std::string::npos)
      throw refuse("the field name " + Json(name).dump() + " is not allowed");
    fields.emplace_back(std::move(name), pair[1].get<std::string>());
  }
  return fields;
}

Json outcomeJson(const UploadOutcome& outcome) {
  using Kind = UploadOutcome::Kind;
  switch (outcome.kind) {
    case Kind::Answered:
      return {{"outcome", "answered"}, {"status", outcome.status}, {"body", outcome.body}};
    case Kind::Network:
      return {{"outcome", "network"}, {"reason", outcome.reason}};
    case Kind::Disk:
      return {{"outcome", "disk"}, {"reason", outcome.reason}};
    case Kind::Stalled:
      return {{"outcome", "stalled"}};
    case Kind::Cancelled:
      return {{"outcome", "cancelled"}};
  }
  return nullptr;
}

void upload(const std::shared_ptr<TransferState>& state, const Invocation& call) {
  state->refuseWhenEnding();
  const std::uint64_t id = idArg(call);
  transfer::UploadRequest request;
  request.address = serviceAddressArg(*state, call);
  request.token = tokenArg(call);
  request.fields = fieldsArg(call);
  request.extraCaFile = state->options.extraCaFile;
  request.stallMs = state->options.uploadStallMs;
  // Every check passed: only now is the pick taken, so a refused call leaves it for a good one.
  std::shared_ptr<transfer::PickedFile> file = state->picked.take(textArg(call, "handle"));
  if (!file) throw CommandError("no picked file under this handle");
  auto channel = call.channel("onEvent");
  auto cancelled = state->start(id);
  state->run(id, [state, id, cancelled, channel, file, request = std::move(request), responder = call.responder] {
    transfer::UploadProgress progress;
    if (channel) {
      progress.onProgress = [&channel](std::uint64_t sent, std::uint64_t total) {
        channel->send(Json{{"event", "progress"}, {"sent", sent}, {"total", total}});
      };
    }
    const UploadOutcome outcome = transfer::uploadFile(request, *file, progress, *cancelled);
    state->finish(id);
    if (outcome.kind == UploadOutcome::Kind::Network || outcome.kind == UploadOutcome::Kind::Disk)
      std::cerr << "[transfer] upload failed: " << outcome.reason << '\n';
    responder.resolve(outcomeJson(outcome));
  });
}

}  // namespace

window::CommandFamily makeTransferFamily(TransferOptions options) {
  auto state = std::make_shared<TransferState>();
  state->options = std::move(options);
  window::CommandFamily family;
  family.name = "transfer";
  family.commands.emplace("download", [state](const Invocation& call) { download(state, call); });
  family.commands.emplace("choose", [state](const Invocation& call) { choose(state, call); });
  family.commands.emplace("upload", [state](const Invocation& call) { upload(state, call); });
  family.commands.emplace("cancel", [state](const Invocation& call) {
    const std::uint64_t id = idArg(call);
    std::lock_guard lock(state->mutex);
    if (auto it = state->running.find(id); it != state->running.end()) it->second->store(true);
    call.resolve();
  });
  // The file goes where the fs family's scope lets files go, and nowhere it does not.
  family.teardown = [state] { state->end(); };
  family.setup = [state](window::ShellHandle& shell, const Json&) {
    state->shell = &shell;
    const access::CommandAccessList& list = shell.context().accessList;
    const access::FamilyScope* scope = list.familyScope("fs");
    auto folders = access::SystemFolders::fromEnvironment();
    if (state->options.downloadsFolder.empty())
      state->options.downloadsFolder = folders.folder(access::BaseDirectory::Download).value_or("");
    state->scope = std::make_shared<access::FsScope>(scope ? *scope : access::FamilyScope{}, std::move(folders),
                                                     sharedPickedPaths());
    // A download cut short when the program last ended left its hidden part; off the main
    // thread, as a slow disk must not hold up the window.
    if (!state->options.downloadsFolder.empty()) {
      state->tasks.start([folder = state->options.downloadsFolder] {
        if (int removed = fsops::StagedFile::removeLeftovers(folder))
          std::cerr << "[transfer] removed " << removed << " unfinished download(s) from " << folder << '\n';
      });
    }
  };
  return family;
}

}  // namespace velmora::families
