#pragma once
// Command families: the native commands a page calls through ShellBridge.
//
// A family is a name, a table of command handlers, an optional setup step that
// receives the family's entry of the configuration's plug-in settings, and an
// optional page script that the shell adds to every page it serves. Families
// are plain values: build one with a factory function and hand it to the
// registry (see family_registry.h).
//
// Threads: handlers run on the main thread, inside the event loop. A handler
// answers at once or keeps the Responder and answers later from any thread;
// the answer is carried back to the main thread before it reaches the page.
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/access/command_access_list.h"
#include "window/page_ref.h"
#include "window/resource_table.h"

namespace velmora {
struct ShellContext;
}

namespace velmora::window {

using Json = nlohmann::json;

// A window of the platform's toolkit. Opaque here: only the backend that made
// it looks inside (on GTK a GtkWindow, see window/gtk_native_window.h).
struct NativeWindowTag;
using NativeWindow = NativeWindowTag*;

// Who called, as the engine (not the page) reports it.
struct CallerIdentity {
  std::string windowLabel;   // label of the window whose web view called
  std::string webviewLabel;  // label of the calling web view
  std::string pageUrl;       // address of the calling top-level document
  std::string origin;        // that document's origin, e.g. "velmora://localhost"
  std::uint64_t pageId = 0;  // which document of that window it is (counts loads)

  PageRef page() const { return {windowLabel, pageId}; }
};

// Request headers of a call, names lower-cased by the bridge.
using Headers = std::map<std::string, std::string, std::less<>>;

// The answer to one call: a JSON value, or a rejection text. A handler
// answers bytes as a binary JSON value (Json::binary); the dispatcher puts
// them under a download ticket, which the page redeems for the bytes.
struct CommandReply {
  bool ok = true;
  Json value;           // when ok
  std::string message;  // when rejected
  std::optional<std::string> bytesTicket;  // when ok with bytes, set by the dispatcher

  static CommandReply resolved(Json v) { return {true, std::move(v), {}, std::nullopt}; }
  static CommandReply rejected(std::string text) { return {false, nullptr, std::move(text), std::nullopt}; }
};

// Streams messages to a page-side ShellChannel; they arrive in send order.
// Safe to use from any thread; sends after the page went away are dropped.
class Channel {
 public:
  using Sink = std::function<void(std::uint32_t channelId, Json message)>;
  Channel(std::uint32_t id, Sink sink) : id_(id), sink_(std::move(sink)) {}
  std::uint32_t id() const { return id_; }
  void send(Json message) const {
    if (sink_) sink_(id_, std::move(message));
  }

 private:
  std::uint32_t id_;
  Sink sink_;
};

// Answers one call exactly once; later answers are ignored. Copyable, and safe
// to complete from any thread (the delivery hops to the main thread).
class Responder {
 public:
  using Deliver = std::function<void(CommandReply)>;
  explicit Responder(Deliver deliver) : state_(std::make_shared<State>(std::move(deliver))) {}

  void resolve(Json value = nullptr) const { finish(CommandReply::resolved(std::move(value))); }
  void reject(std::string message) const { finish(CommandReply::rejected(std::move(message))); }
  void finish(CommandReply reply) const {
    if (state_->done.exchange(true)) return;
    if (state_->deliver) state_->deliver(std::move(reply));
  }
  bool answered() const { return state_->done.load(); }

 private:
  struct State {
    explicit State(Deliver d) : deliver(std::move(d)) {}
    // A call that nobody answered still settles the page's promise.
    ~State() {
      if (!done.load() && deliver) deliver(CommandReply::rejected("the command ended without an answer"));
    }
    std::atomic<bool> done{false};
    Deliver deliver;
  };
  std::shared_ptr<State> state_;
};

// One command call as a handler sees it.
struct Invocation {
  CallerIdentity caller;
  std::string key;      // "plugin:fs|read_text_file"
  std::string family;   // "fs"
  std::string command;  // "read_text_file"
  Json args = Json::object();  // the arguments object; empty with a raw body
  std::optional<std::string> rawBody;  // the call's body bytes (write_text_file's text)
  Headers headers;                     // with a raw body: the arguments travel here
  // The access-list entries that admitted the call.
  std::vector<access::GrantEntry> grants;
  Responder responder{nullptr};
  // Builds a Channel for a ShellChannel argument; set by the bridge.
  std::function<std::optional<Channel>(const Json&)> channelFor;

  void resolve(Json value = nullptr) const { responder.resolve(std::move(value)); }
  void reject(std::string message) const { responder.reject(std::move(message)); }

  // The ShellChannel passed as argument `name` ("__CHANNEL__:<id>"), or nothing.
  std::optional<Channel> channel(std::string_view name) const {
    auto it = args.find(name);
    if (it == args.end() || !channelFor) return std::nullopt;
    return channelFor(*it);
  }
};

// Thrown by a handler to reject its call with this text. A nlohmann::json
// exception (a missing or mistyped argument) also rejects, with
// "invalid args for command `{command}`: {what}". Any other exception that
// escapes a handler is a fatal error: the program ends with exit code 101.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text argument `name` of a call; a rejection naming it when it is missing or not text.
inline std::string textArg(const Invocation& call, const char* name) {
  auto it = call.args.find(name);
  if (it == call.args.end() || !it->is_string()) {
    throw CommandError("invalid args `" + std::string(name) + "` for command `" + call.command +
                       "`: missing required text key " + name);
  }
  return it->get<std::string>();
}

// Thrown by a family's setup to stop start-up; the text names what failed.
class FamilySetupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a family may ask of the running shell. Main thread only, except
// postToMain and requestExit, which any thread may call.
class ShellHandle {
 public:
  virtual ~ShellHandle() = default;
  virtual const ShellContext& context() const = 0;
  // The window with this label, or nullptr (dialogs use "main" as parent).
  virtual NativeWindow nativeWindow(std::string_view label) const = 0;
  virtual std::vector<std::string> windowLabels() const = 0;
  // Runs the task on the main thread inside the event loop.
  virtual void postToMain(std::function<void()> task) = 0;
  // Ends the event loop; the process exits with the code.
  virtual void requestExit(int code) = 0;
  // The command line kept at start; the process family restarts with it.
  virtual const std::vector<std::string>& commandLine() const = 0;
  // Native objects the page holds by resource id.
  virtual ResourceTable& resources() = 0;
};

using CommandHandler = std::function<void(const Invocation&)>;
// Receives the family's entry of pluginSettings (null when it has none).
// Throws FamilySetupError to stop start-up.
using FamilySetup = std::function<void(ShellHandle& shell, const Json& settings)>;

struct CommandFamily {
  std::string name;  // as in command keys: "fs" for "plugin:fs|..."
  std::map<std::string, CommandHandler, std::less<>> commands;
  FamilySetup setup;       // optional
  std::string pageScript;  // optional; runs in every served page after ShellBridge exists
  // Optional: runs once when the shell ends, while everything the family was
  // handed (the shell, its resource table, channels) still exists. A family
  // with work on threads of its own ends or waits for it here.
  std::function<void()> teardown;

  bool hasCommand(std::string_view command) const { return commands.find(command) != commands.end(); }
};

// The access check a call passes before dispatch (the context's access list
// wrapped as a function). The default refuses every "plugin:" key.
using AccessCheck =
    std::function<access::AccessDecision(std::string_view key, const access::CallingPage& caller)>;
AccessCheck refuseEveryKey();

}  // namespace velmora::window
