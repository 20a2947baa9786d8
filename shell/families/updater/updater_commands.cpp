/*
 * Adds four commands to a family: they look up a release, fetch its file and put it in place of
 * the executable. Each handler does its lookups on the calling thread, so a bad id or missing
 * argument throws before any work starts; the slow part then runs as a background task that
 * answers through the call's responder. A check stores the release it found in the shell's
 * resource table and returns an id, which the page hands back to the later commands. Setup,
 * teardown and the handlers share one State, and setup must run before any command.
 */
#include "families/updater/updater_commands.h"

#include <iostream>
#include <mutex>

#include "context/shell_context.h"
#include "families/background_tasks.h"
#include "families/process/restart_launcher.h"
#include "families/updater/update_service.h"

namespace velmora::families::updater {
namespace {

using window::Channel;
using window::CommandError;
using window::Invocation;
using window::Json;
using window::ResourceTable;

struct State {
  window::ShellHandle* shell = nullptr;
  std::shared_ptr<const UpdaterSettings> settings;
  UpdaterOptions options;
  // Checks, downloads and installs; ended with the shell, before the table they add to goes.
  BackgroundTasks tasks;

  // Throws until setup has stored the shell, so a command that comes too early gets an error
  // instead of following a null pointer.
  window::ShellHandle& handle() const {
    if (!shell) throw CommandError("the updater family is not set up");
    return *shell;
  }
  // Built anew for each command, because the settings are filled only by the family's setup, after
  // the commands are registered. http.stop holds an address obtained from tasks, so the result
  // must not outlive this State.
  FeedSettings feed() const {
    FeedSettings feed;
    feed.endpoints = settings->endpoints;
    feed.pubkey = settings->pubkey;
    feed.arch = buildArchitecture();
    feed.currentVersion = handle().context().packageInfo.version;
    feed.http.extraCaFile = options.extraCaFile;
    feed.http.stop = &tasks.stopping();
    return feed;
  }
  std::filesystem::path executable() const {
    return options.executablePath.empty() ? std::filesystem::path(runningExecutablePath())
                                          : std::filesystem::path(options.executablePath);
  }
};

// Network and disk work stays off the main thread; the reply hops back by itself.
void inBackground(State& state, const Invocation& call, std::function<Json()> work) {
  // Copied out of the call, because the task can still be running after the handler has returned.
  window::Responder responder = call.responder;
  bool started = state.tasks.start([responder, work = std::move(work)] {
    // Work reports failure by throwing. The text goes to stderr and, as the rejection, to the
    // page, so a failed task still answers its call.
    try {
      responder.resolve(work());
    } catch (const std::exception& e) {
      std::cerr << "[updater] " << e.what() << '\n';
      responder.reject(e.what());
    }
  });
  // The work will not run and so cannot answer; the throw leaves the answer to whoever called the
  // handler.
  if (!started) throw CommandError(kStoppedText);
}

// Looks the id up together with the calling page and the expected type; no match becomes an error
// such as "resource id 7 not found". The shared pointer keeps the object alive for a task even if
// the table drops its entry meanwhile.
template <typename T>
std::shared_ptr<T> resource(ResourceTable& table, const Invocation& call, const Json& arg) {
  auto rid = arg.get<ResourceTable::Rid>();
  auto found = table.get<T>(call.caller.page(), rid);
  if (!found) throw CommandError("resource id " + std::to_string(rid) + " not found");
  return found;
}

// Turns download callbacks into channel messages: a chunk of 4096 bytes is sent as event Progress
// with chunkLength 4096, and an unknown length as a null contentLength. Without a channel the
// callbacks stay at their defaults. Each lambda holds its own copy of the channel, since it runs
// after the handler has returned.
DownloadProgress progressOn(std::optional<Channel> channel) {
  DownloadProgress progress;
  if (!channel) return progress;
  progress.started = [channel](std::optional<std::uint64_t> length) {
    channel->send(Json{{"event", "Started"}, {"data", {{"contentLength", length ? Json(*length) : Json()}}}});
  };
  progress.progress = [channel](std::uint64_t chunk) {
    channel->send(Json{{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}});
  };
  progress.finished = [channel] { channel->send(Json{{"event", "Finished"}}); };
  return progress;
}

// One install at a time: two would race for the same executable.
std::mutex installMutex;

// The lock is held for the whole replacement, so a second install waits for its turn instead of
// failing. The mutex belongs to the process, not to a State, so it also covers installs from
// another family instance.
void install(const State& state, const Release& release, DownloadedFile& file) {
  std::lock_guard lock(installMutex);
  installRelease(release, file, state.settings->pubkey, state.executable());
}

}  // namespace

void addUpdaterCommands(window::CommandFamily& family, std::shared_ptr<const UpdaterSettings> settings,
                        UpdaterOptions options) {
  auto state = std::make_shared<State>();
  state->settings = std::move(settings);
  state->options = std::move(options);

  // The family's own setup is kept and runs first, because it fills the settings. If it throws,
  // the shell is never stored and the commands stay refused.
  auto setup = family.setup;
  family.setup = [setup, state](window::ShellHandle& shell, const Json& entry) {
    if (setup) setup(shell, entry);
    state->shell = &shell;
    // A download that was still running when the program last ended left its partial file.
    const auto folder = downloadFolderFor(state->executable());
    if (auto removed = removeLeftoverDownloads(folder))
      std::cerr << "[updater] removed " << removed << " unfinished download(s) from " << folder.string() << '\n';
  };
  // A download still running when the shell ends gives up (its partial file goes) and an
  // install finishes; then nothing is left to touch the shell's tables.
  family.teardown = [state] { state->tasks.stopAndWait(); };

  family.commands["check"] = [state](const Invocation& call) {
    ResourceTable& resources = state->handle().resources();
    FeedSettings feed = state->feed();
    window::PageRef page = call.caller.page();
    inBackground(*state, call, [feed, page, &resources]() -> Json {
      auto release = checkForUpdate(feed, [](const std::string& line) { std::cerr << "[updater] " << line << '\n'; });
      // Having no release to offer is a normal answer: the page gets null, not a rejection, and
      // nothing enters the table.
      if (!release) return nullptr;
      Json answer{{"currentVersion", release->currentVersion}, {"version", release->version},
                  {"date", release->date.empty() ? Json() : Json(release->date)},
                  {"body", release->body.empty() ? Json() : Json(release->body)}, {"rawJson", release->rawJson}};
      // This moves the release away, so every field the answer needs must be read before this
      // line.
      answer["rid"] = resources.add(page, std::make_shared<Release>(std::move(*release)));
      return answer;
    });
  };

  family.commands["download"] = [state](const Invocation& call) {
    ResourceTable& resources = state->handle().resources();
    auto release = resource<Release>(resources, call, call.args.at("rid"));
    auto progress = progressOn(call.channel("onEvent"));
    auto folder = downloadFolderFor(state->executable());
    auto http = state->feed().http;
    window::PageRef page = call.caller.page();
    inBackground(*state, call, [release, progress, folder, http, page, &resources]() -> Json {
      std::shared_ptr<DownloadedFile> file = downloadRelease(*release, folder, http, progress);
      // A download that fails throws before this line, so the page never gets an id for a partial
      // file.
      return resources.add(page, std::move(file));
    });
  };

  // Needs two ids: updateRid from a check and bytesRid from a download. Both are resolved before
  // the task starts, and this handler takes neither entry out of the table.
  family.commands["install"] = [state](const Invocation& call) {
    ResourceTable& resources = state->handle().resources();
    auto release = resource<Release>(resources, call, call.args.at("updateRid"));
    auto file = resource<DownloadedFile>(resources, call, call.args.at("bytesRid"));
    inBackground(*state, call, [state, release, file]() -> Json {
      install(*state, *release, *file);
      return nullptr;
    });
  };

  // Runs both steps in one task, so the file never enters the table and the page gets no id for
  // it. Only the install step holds the install lock; downloads can overlap.
  family.commands["download_and_install"] = [state](const Invocation& call) {
    ResourceTable& resources = state->handle().resources();
    auto release = resource<Release>(resources, call, call.args.at("rid"));
    auto progress = progressOn(call.channel("onEvent"));
    auto folder = downloadFolderFor(state->executable());
    auto http = state->feed().http;
    inBackground(*state, call, [state, release, progress, folder, http]() -> Json {
      auto file = downloadRelease(*release, folder, http, progress);
      install(*state, *release, *file);
      return nullptr;
    });
  };
}

}  // namespace velmora::families::updater
