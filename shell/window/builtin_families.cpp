/*
 * Answers page calls that need no window by filling command tables with lambdas, which read an
 * Invocation's arguments and then resolve it or throw CommandError. Listeners and images are held
 * in the ResourceTable under the calling page, so closing or reading one takes both the page and
 * the id. Events go from the emitting call through a shared bus to the channels of matching
 * listeners. Image files are read and decoded on a work queue, and those calls are answered from
 * there. The lambdas refer to the table and the shell without owning them, so both must outlive
 * the families.
 */
#include "window/builtin_families.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "context/shell_context.h"
#include "families/menu/menu_model.h"
#include "families/work_queue.h"

namespace velmora::window {

std::string windowShellVersion() { return VELMORA_WINDOW_SHELL_VERSION; }

// The lambdas copy a pointer to the shell, not its data, so the answers come from the context as
// it is at the time of the call.
CommandFamily makeAppFamily(const ShellHandle& shell) {
  CommandFamily family;
  family.name = "app";
  const ShellHandle* handle = &shell;
  family.commands["version"] = [handle](const Invocation& call) {
    call.resolve(handle->context().packageInfo.version.toString());
  };
  family.commands["name"] = [handle](const Invocation& call) { call.resolve(handle->context().packageInfo.name); };
  family.commands["identifier"] = [handle](const Invocation& call) {
    call.resolve(handle->context().config.identifier);
  };
  // The executable is not run from an installer bundle that it could name.
  family.commands["bundle_type"] = [](const Invocation& call) { call.resolve(nullptr); };
  family.commands["shell_version"] = [](const Invocation& call) { call.resolve(windowShellVersion()); };

  // Application events (such as a back button) do not occur on the desktop;
  // listeners are kept so that removing one answers truthfully.
  auto listeners = std::make_shared<std::pair<std::mutex, std::set<std::string>>>();
  // Both lambdas share the set and its mutex through the shared_ptr. A name registered twice is
  // held once, so a single remove_listener forgets it.
  family.commands["register_listener"] = [listeners](const Invocation& call) {
    std::lock_guard lock(listeners->first);
    listeners->second.insert(call.args.at("event").get<std::string>());
    call.resolve(nullptr);
  };
  family.commands["remove_listener"] = [listeners](const Invocation& call) {
    std::lock_guard lock(listeners->first);
    listeners->second.erase(call.args.at("event").get<std::string>());
    call.resolve(nullptr);
  };
  return family;
}

namespace {

// The two numbers serve different sides: id is what the script gets back and names in unlisten,
// rid is what the resource table needs to let the listener go. Both start at 0 and are filled in
// before the bus can see the listener.
struct EventListener {
  std::uint32_t id = 0;
  std::string event;
  std::string target;  // a window or web-view label; empty for any
  Channel channel;
  PageRef page;
  ResourceTable::Rid rid = 0;  // where its page holds it
};

// The page that listens holds its listeners in the resource table, so they go
// with it when the window loads another document; the bus only looks at them.
struct EventBus {
  // Guards nextId and listeners. It is released before channels are sent to and before table
  // entries are closed.
  std::mutex mutex;
  // Counts on across pages and windows, so a reloaded page does not get the ids of its
  // predecessor.
  std::uint32_t nextId = 1;
  // Entries whose listener is gone stay here until the next emit or unlisten sweeps them out.
  std::vector<std::weak_ptr<EventListener>> listeners;
};

// Reduces the forms a target may take to a label, where empty means no restriction. "second" gives
// "second", {"kind": "Window", "label": "main"} gives "main", and {"kind": "Any"}, an object
// without a kind, or null gives the empty label.
std::string targetLabel(const Json& target) {
  if (target.is_string()) return target.get<std::string>();
  if (target.is_object()) {
    if (target.value("kind", std::string("Any")) == "Any") return {};
    return target.value("label", std::string());
  }
  return {};
}

void validateEventName(const std::string& name) {
  if (name.empty()) throw CommandError("event name must not be empty");
  // The cast matters: isalnum is undefined for negative values, which the bytes of non-ASCII text
  // are where char is signed. "mail:sync" passes, while "bad name!" fails at the space.
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' || c == '_'))
      throw CommandError("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
}

// Works in two steps: the matching channels are copied under the lock, then sent to without it. A
// listener removed between the two steps can therefore still get this one event.
void emitEvent(EventBus& bus, const std::string& event, const std::string& target, const Json& payload) {
  std::vector<std::pair<std::uint32_t, Channel>> receivers;
  {
    std::lock_guard lock(bus.mutex);
    std::erase_if(bus.listeners, [](const auto& held) { return held.expired(); });
    for (const auto& held : bus.listeners) {
      // The sweep above is not enough: a page's resources may be dropped on another thread
      // meanwhile, so the strong reference is taken and tested again. It also keeps the listener
      // alive while it is compared and copied.
      auto l = held.lock();
      // An empty label on either side matches. An event for "main" reaches listeners for "main"
      // and those without a target, but not one for "second".
      if (l && l->event == event && (target.empty() || l->target.empty() || l->target == target))
        receivers.emplace_back(l->id, l->channel);
    }
  }
  // Sending outside the lock lets a channel lead back into the bus without a deadlock, as the
  // mutex is not recursive. The id tells the script which of its listeners is meant.
  for (auto& [id, channel] : receivers) channel.send(Json{{"event", event}, {"id", id}, {"payload", payload}});
}

}  // namespace

// The four commands share one bus through the shared_ptr, so it lives as long as the lambdas do.
CommandFamily makeEventFamily(ResourceTable& resources) {
  CommandFamily family;
  family.name = "event";
  auto bus = std::make_shared<EventBus>();
  family.commands["listen"] = [bus, &resources](const Invocation& call) {
    auto event = call.args.at("event").get<std::string>();
    validateEventName(event);
    // Checked before an id is taken or anything is stored, so a refused call leaves no trace in
    // the bus or the table.
    auto channel = call.channel("handler");
    if (!channel) throw CommandError("invalid args `handler` for command `listen`: expected a ShellChannel");
    auto listener = std::make_shared<EventListener>(
        EventListener{0, event, targetLabel(call.args.value("target", Json())), *channel, call.caller.page(), 0});
    // Held over all three steps, so an emit on another thread finds the listener either complete
    // or not at all. The table gets the owning pointer and the bus a weak one; without the table
    // entry the listener would die at the end of this call.
    std::lock_guard lock(bus->mutex);
    listener->id = bus->nextId++;
    listener->rid = resources.add(listener->page, listener);
    bus->listeners.push_back(listener);
    call.resolve(listener->id);
  };
  family.commands["unlisten"] = [bus, &resources](const Invocation& call) {
    auto event = call.args.at("event").get<std::string>();
    auto id = call.args.at("eventId").get<std::uint32_t>();
    // Strong references carry the listeners out of the locked block, so they are closed and
    // destroyed only after the mutex is free.
    std::vector<std::shared_ptr<EventListener>> removed;
    {
      std::lock_guard lock(bus->mutex);
      // The same pass drops entries whose page has gone. A live entry must match in id, event name
      // and page; anything else stays.
      std::erase_if(bus->listeners, [&](const auto& held) {
        auto l = held.lock();
        if (!l) return true;
        // A page removes only its own listeners.
        if (l->id != id || l->event != event || l->page != call.caller.page()) return false;
        removed.push_back(std::move(l));
        return true;
      });
    }
    for (const auto& l : removed) resources.close(l->page, l->rid);
    // An id that matched nothing is answered in the same way, so unlistening twice is no error.
    call.resolve(nullptr);
  };
  family.commands["emit"] = [bus](const Invocation& call) {
    auto event = call.args.at("event").get<std::string>();
    validateEventName(event);
    // The empty target lets the event through to listeners in whatever window; a missing payload
    // is sent as null.
    emitEvent(*bus, event, {}, call.args.value("payload", Json()));
    call.resolve(nullptr);
  };
  family.commands["emit_to"] = [bus](const Invocation& call) {
    auto event = call.args.at("event").get<std::string>();
    validateEventName(event);
    // A missing target or one of kind "Any" becomes the empty label, which makes this the same as
    // emit.
    emitEvent(*bus, event, targetLabel(call.args.value("target", Json())), call.args.value("payload", Json()));
    call.resolve(nullptr);
  };
  return family;
}

CommandFamily makeResourcesFamily(ResourceTable& resources) {
  CommandFamily family;
  family.name = "resources";
  family.commands["close"] = [&resources](const Invocation& call) {
    auto rid = call.args.at("rid").get<ResourceTable::Rid>();
    // The calling page is part of the lookup, so the id of another page's resource is answered as
    // not found.
    if (!resources.close(call.caller.page(), rid)) throw CommandError("resource id " + std::to_string(rid) + " not found");
    call.resolve(nullptr);
  };
  return family;
}

namespace {
using RgbaResource = RgbaPixels;

// Reads an image file for from_path: regular files only (a FIFO or a device
// would block or never end), and no larger than the bound.
std::string readImageFile(const std::string& path) {
  // With O_NONBLOCK, opening a FIFO returns at once instead of waiting for a writer, so the type
  // check below gets its turn. O_NOCTTY keeps a terminal device from becoming the controlling
  // terminal.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw CommandError("failed to read image file " + path + ": " + std::strerror(errno));
  // Closes the descriptor on return and on the throws below alike.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  // Asks the open descriptor, not the path, so the file checked is the one read even if the path
  // is replaced in between.
  if (::fstat(fd, &info) != 0) throw CommandError("failed to read image file " + path + ": " + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) throw CommandError("failed to read image file " + path + ": not a regular file");
  const auto tooLarge = [&path] {
    return CommandError("failed to read image file " + path + ": larger than " +
                        std::to_string(kMaxImageFileBytes / (1024 * 1024)) + " MiB");
  };
  // Refuses by the reported size before anything is read. A file of exactly the bound passes.
  if (static_cast<std::uint64_t>(info.st_size) > kMaxImageFileBytes) throw tooLarge();
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal that interrupts the read is not a failure; the same chunk is asked for again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw CommandError("failed to read image file " + path + ": " + std::strerror(errno));
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    // The file may grow while it is read.
    if (bytes.size() > kMaxImageFileBytes) throw tooLarge();
  }
  return bytes;
}
}  // namespace

CommandFamily makeImageFamily(ResourceTable& resources, ImageDecoder decode) {
  CommandFamily family;
  family.name = "image";
  // Shared by from_bytes, which runs it on the calling thread, and from_path, which runs it on the
  // queue's thread. The decoder and the table are thus used from both.
  auto addDecoded = [&resources, decode](const Invocation& call, const std::string& bytes, const std::string& what) {
    // An empty decoder is allowed; decoding commands then refuse whatever they are given.
    std::optional<RgbaPixels> image = decode ? decode(bytes) : std::nullopt;
    if (!image) throw CommandError(what + " is not an image this shell can read");
    call.resolve(resources.add(call.caller.page(), std::make_shared<RgbaResource>(std::move(*image))));
  };
  family.commands["from_bytes"] = [addDecoded](const Invocation& call) {
    auto bytes = call.args.at("bytes").get<std::vector<std::uint8_t>>();
    addDecoded(call, std::string(bytes.begin(), bytes.end()), "the data");
  };
  // A slow disk or a large file must not stall the window: read and decode on a thread of its own.
  auto files = std::make_shared<families::WorkQueue>();
  // At the end the reads still queued finish while the table they add to exists.
  family.teardown = [files] { files->finish(); };
  family.commands["from_path"] = [addDecoded, files](const Invocation& call) {
    auto path = call.args.at("path").get<std::string>();
    // The argument is read before posting, so a missing path fails in the calling thread. The job
    // holds its own copy of the call, because it may run after this lambda has returned.
    files->post([addDecoded, call, path] {
      try {
        addDecoded(call, readImageFile(path), path);
      } catch (const std::exception& error) {  // off the dispatcher: every failure answers the call
        call.reject(error.what());
      }
    });
  };
  family.commands["new"] = [&resources](const Invocation& call) {
    auto image = std::make_shared<RgbaResource>();
    image->rgba = call.args.at("rgba").get<std::vector<std::uint8_t>>();
    image->width = call.args.at("width").get<std::uint32_t>();
    image->height = call.args.at("height").get<std::uint32_t>();
    if (std::uint64_t{image->width} * image->height * 4 != image->rgba.size())
      throw CommandError("image data does not match its size: expected width x height x 4 bytes");
    call.resolve(resources.add(call.caller.page(), std::move(image)));
  };
  family.commands["size"] = [&resources](const Invocation& call) {
    auto rid = call.args.at("rid").get<ResourceTable::Rid>();
    // Gives null for an id the page does not hold, such as one already closed. The shared pointer
    // keeps the image alive while the answer is built, even if it is closed meanwhile.
    auto image = resources.get<RgbaResource>(call.caller.page(), rid);
    if (!image) throw CommandError("resource id " + std::to_string(rid) + " not found");
    call.resolve(Json{{"width", image->width}, {"height", image->height}});
  };
  family.commands["rgba"] = [&resources](const Invocation& call) {
    auto rid = call.args.at("rid").get<ResourceTable::Rid>();
    auto image = resources.get<RgbaResource>(call.caller.page(), rid);
    if (!image) throw CommandError("resource id " + std::to_string(rid) + " not found");
    call.resolve(image->rgba);
  };
  return family;
}

CommandFamily makeMenuFamily() { return families::menu::makeMenuFamily(nullptr); }

}  // namespace velmora::window
