// The transfer family: files the mail service hands out, streamed by the shell
// straight into the Downloads folder. The page names the service's API path
// and its bearer token; the host is the compiled-in API origin, never the
// page's. The page hears progress over its channel and gets the outcome.
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "context/access/fs_scope.h"
#include "context/shell_context.h"
#include "families/family_factories.h"
#include "families/fs/fs_operations.h"
#include "families/picked_paths.h"
#include "families/transfer/service_download.h"

namespace velmora::families {
namespace {

using transfer::DownloadOutcome;
using window::CommandError;
using window::textArg;
using window::Invocation;
using window::Json;

struct TransferState {
  TransferOptions options;
  std::shared_ptr<const access::FsScope> scope;
  std::mutex mutex;
  // Running downloads by the page's id, so that the page can cancel one.
  std::map<std::uint64_t, std::shared_ptr<std::atomic<bool>>> running;
};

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
  if (!state->scope) throw CommandError("the transfer family is not set up");
  const std::uint64_t id = idArg(call);
  auto address = transfer::serviceAddress(state->options.apiOrigin, textArg(call, "path"));
  if (!address) throw CommandError("the path is not one of the mail service's API");
  auto token = call.args.find("token");
  transfer::DownloadRequest request;
  request.address = std::move(*address);
  request.token = token != call.args.end() && token->is_string() ? token->get<std::string>() : std::string();
  request.fallbackName = textArg(call, "fileName");
  request.extraCaFile = state->options.extraCaFile;
  auto channel = call.channel("onEvent");
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(state->mutex);
    if (!state->running.emplace(id, cancelled).second) throw CommandError("a transfer with this id is running");
  }
  std::thread([state, id, cancelled, channel, request = std::move(request), responder = call.responder]() mutable {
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
    {
      std::lock_guard lock(state->mutex);
      state->running.erase(id);
    }
    if (outcome.kind == DownloadOutcome::Kind::Network || outcome.kind == DownloadOutcome::Kind::Disk)
      std::cerr << "[transfer] download failed: " << outcome.reason << '\n';
    responder.resolve(outcomeJson(outcome));
  }).detach();
}

}  // namespace

window::CommandFamily makeTransferFamily(TransferOptions options) {
  auto state = std::make_shared<TransferState>();
  state->options = std::move(options);
  window::CommandFamily family;
  family.name = "transfer";
  family.commands.emplace("download", [state](const Invocation& call) { download(state, call); });
  family.commands.emplace("cancel", [state](const Invocation& call) {
    const std::uint64_t id = idArg(call);
    std::lock_guard lock(state->mutex);
    if (auto it = state->running.find(id); it != state->running.end()) it->second->store(true);
    call.resolve();
  });
  // The file goes where the fs family's scope lets files go, and nowhere it does not.
  family.setup = [state](window::ShellHandle& shell, const Json&) {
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
      std::thread([folder = state->options.downloadsFolder] {
        if (int removed = fsops::StagedFile::removeLeftovers(folder))
          std::cerr << "[transfer] removed " << removed << " unfinished download(s) from " << folder << '\n';
      }).detach();
    }
  };
  return family;
}

}  // namespace velmora::families
