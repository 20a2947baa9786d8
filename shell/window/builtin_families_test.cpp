/*
 * Runs the command families directly, without a window or a dispatcher. Helper structs build an
 * Invocation, call the command's lambda and hand back the reply; one works on the calling thread,
 * the other waits for an answer from the image queue. The event tests read what channels received,
 * and the resource tests look at the table to see that listeners and images go when they should.
 * The table is declared before the families that refer to it, so it is destroyed after them.
 */
#include "window/builtin_families.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "context/shell_context.h"
#include "window/testing/stand_in_shell.h"

namespace velmora::window {
namespace {

using ContextOnlyShell = testing::StandInShell;

// One instance serves a whole test. The reply is cleared at each run, but channelMessages keeps
// growing, so tests count messages from the start. Channels made here point back to the instance,
// which must outlive the listeners that hold them.
struct Call {
  std::optional<CommandReply> reply;
  std::vector<std::pair<std::uint32_t, Json>> channelMessages;

  CommandReply run(const CommandFamily& family, const std::string& command, Json args = Json::object()) {
    reply.reset();
    // The caller keeps its default value, so whatever is made through this helper belongs to one
    // and the same page.
    Invocation call;
    call.command = command;
    call.args = std::move(args);
    call.responder = Responder([this](CommandReply r) { reply = std::move(r); });
    call.channelFor = [this](const Json& arg) -> std::optional<Channel> {
      if (!arg.is_string()) return std::nullopt;
      // The channel prefix "__CHANNEL__:" is 12 characters long, so "__CHANNEL__:2" leaves "2" and
      // yields channel 2.
      auto id = static_cast<std::uint32_t>(std::stoul(arg.get<std::string>().substr(12)));
      return Channel(id, [this](std::uint32_t channel, Json m) { channelMessages.emplace_back(channel, std::move(m)); });
    };
    try {
      // A command name the family lacks throws std::out_of_range here, which is not caught below
      // and fails the test.
      family.commands.at(command)(call);
    } catch (const CommandError& e) {
      // Turns a thrown CommandError into a rejection, so tests see refusals as replies with ok set
      // to false.
      call.reject(e.what());
    }
    // A command that neither answered nor threw shows up as a rejection instead of an empty
    // optional.
    return reply.value_or(CommandReply::rejected("no answer"));
  }
};

TEST(AppFamily, AnswersTheIdentityQueries) {
  ContextOnlyShell shell;
  CommandFamily app = makeAppFamily(shell);
  Call call;
  EXPECT_EQ(call.run(app, "version").value, "1.0.0");
  EXPECT_EQ(call.run(app, "name").value, "Velmora Mail");
  EXPECT_EQ(call.run(app, "identifier").value, "com.velmora.mail");
  EXPECT_EQ(call.run(app, "shell_version").value, windowShellVersion());
  EXPECT_TRUE(call.run(app, "register_listener", {{"event", "back-button"}}).ok);
}

TEST(EventFamily, DeliversEmittedEventsToMatchingListenersUntilTheyUnlisten) {
  ResourceTable resources;
  CommandFamily events = makeEventFamily(resources);
  Call call;
  // The returned id is kept for the unlisten below. An object of kind "Any" and, further down, a
  // plain string as target cover two of the accepted forms.
  Json first = call.run(events, "listen", {{"event", "mail:sync"}, {"target", {{"kind", "Any"}}}, {"handler", "__CHANNEL__:1"}}).value;
  call.run(events, "listen", {{"event", "mail:sync"}, {"target", "second"}, {"handler", "__CHANNEL__:2"}});
  call.run(events, "listen", {{"event", "other"}, {"handler", "__CHANNEL__:3"}});

  // Of the three listeners only the first hears this: it has no target, the second wants "second",
  // and the third waits for another event.
  EXPECT_TRUE(call.run(events, "emit_to", {{"target", "main"}, {"event", "mail:sync"}, {"payload", 5}}).ok);
  ASSERT_EQ(call.channelMessages.size(), 1u);
  EXPECT_EQ(call.channelMessages[0].first, 1u);
  EXPECT_EQ(call.channelMessages[0].second["payload"], 5);

  call.run(events, "unlisten", {{"event", "mail:sync"}, {"eventId", first}});
  // With the first listener gone, the untargeted emit reaches the second although it names a
  // window. The count goes from 1 to 2, and the newest message is on channel 2.
  call.run(events, "emit", {{"event", "mail:sync"}, {"payload", 6}});
  ASSERT_EQ(call.channelMessages.size(), 2u);
  EXPECT_EQ(call.channelMessages[1].first, 2u);

  CommandReply bad = call.run(events, "emit", {{"event", "bad name!"}});
  EXPECT_FALSE(bad.ok);
}

// A page that reloads leaves no listener behind, and one page cannot remove another's.
TEST(EventFamily, ListenersGoWithThePageThatMadeThem) {
  ResourceTable resources;
  CommandFamily events = makeEventFamily(resources);
  std::vector<std::uint32_t> heard;
  // Unlike Call, this helper sets the caller's page, which is what ownership depends on. It does
  // not catch CommandError, so a refused command fails the test.
  auto run = [&](const PageRef& page, const std::string& command, Json args) {
    std::optional<CommandReply> reply;
    Invocation call;
    call.command = command;
    call.args = std::move(args);
    call.caller.windowLabel = page.windowLabel;
    call.caller.pageId = page.pageId;
    call.responder = Responder([&reply](CommandReply r) { reply = std::move(r); });
    // Each listener gets a channel with the same number, so the event id inside the message is
    // what tells them apart.
    call.channelFor = [&heard](const Json&) { return Channel(1, [&heard](std::uint32_t, Json m) { heard.push_back(m["id"]); }); };
    events.commands.at(command)(call);
    return reply.value_or(CommandReply::rejected("no answer")).value;
  };
  // A reload is the same window label with a new page id. The two windows share page id 1, so the
  // label has to count in the comparison too.
  const PageRef first{"main", 1}, reloaded{"main", 2}, other{"second", 1};
  resources.beginPage(first);
  resources.beginPage(other);
  Json mine = run(first, "listen", {{"event", "mail:sync"}, {"handler", "__CHANNEL__:1"}});
  Json theirs = run(other, "listen", {{"event", "mail:sync"}, {"handler", "__CHANNEL__:1"}});

  run(first, "unlisten", {{"event", "mail:sync"}, {"eventId", theirs}});  // not its own: stays
  run(first, "emit", {{"event", "mail:sync"}});
  // The order is that of listening, as the bus walks its list from the front. Both ids appear, so
  // the foreign unlisten removed nothing.
  EXPECT_EQ(heard, (std::vector<std::uint32_t>{mine.get<std::uint32_t>(), theirs.get<std::uint32_t>()}));

  // Beginning the new page releases what the old page of that window held. The bus has only a weak
  // pointer, so the emit below finds that listener expired and skips it.
  resources.beginPage(reloaded);
  heard.clear();
  run(reloaded, "emit", {{"event", "mail:sync"}});
  EXPECT_EQ(heard, (std::vector<std::uint32_t>{theirs.get<std::uint32_t>()}));
  EXPECT_EQ(resources.size(), 1u) << "the reloaded page's listener was freed";

  run(other, "unlisten", {{"event", "mail:sync"}, {"eventId", theirs}});
  // Unlisten must also close the table entry; removing the listener from the bus alone would leave
  // the size at 1.
  EXPECT_EQ(resources.size(), 0u);
}

TEST(ImageAndResourcesFamilies, KeepImagesUntilClosed) {
  ResourceTable resources;
  CommandFamily image = makeImageFamily(resources, [](const std::string& bytes) -> std::optional<RgbaPixels> {
    if (bytes != "PNG") return std::nullopt;
    return RgbaPixels{{1, 2, 3, 4}, 1, 1};
  });
  CommandFamily close = makeResourcesFamily(resources);
  Call call;
  // Two pixels by one, with four channels each, make the 8 values that are required.
  Json rid = call.run(image, "new", {{"rgba", std::vector<int>(2 * 1 * 4, 255)}, {"width", 2}, {"height", 1}}).value;
  ASSERT_TRUE(rid.is_number());
  EXPECT_EQ(call.run(image, "size", {{"rid", rid}}).value, (Json{{"width", 2}, {"height", 1}}));
  // One pixel needs 4 values, so 3 are refused.
  EXPECT_FALSE(call.run(image, "new", {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}}).ok);
  EXPECT_TRUE(call.run(close, "close", {{"rid", rid}}).ok);
  // Once closed, the id is unknown to reading and to closing again alike.
  EXPECT_FALSE(call.run(image, "size", {{"rid", rid}}).ok);
  EXPECT_FALSE(call.run(close, "close", {{"rid", rid}}).ok);

  Json decoded = call.run(image, "from_bytes", {{"bytes", {'P', 'N', 'G'}}}).value;
  EXPECT_EQ(call.run(image, "rgba", {{"rid", decoded}}).value, (Json{1, 2, 3, 4}));
  CommandReply notAnImage = call.run(image, "from_bytes", {{"bytes", {1, 2}}});
  EXPECT_EQ(notAnImage.message, "the data is not an image this shell can read");
}

// from_path answers from its own thread: waits for that answer.
struct AsyncCall {
  // A promise can be fulfilled once and gives out its future once, so each call needs a fresh
  // AsyncCall.
  std::promise<CommandReply> answered;
  CommandReply run(const CommandFamily& family, const std::string& command, Json args) {
    Invocation call;
    call.command = command;
    call.args = std::move(args);
    call.responder = Responder([this](CommandReply r) { answered.set_value(std::move(r)); });
    family.commands.at(command)(call);
    // Taking the future after the command has started loses nothing: an answer that came first
    // waits in the promise's shared state.
    auto future = answered.get_future();
    // The limit turns a reader that hangs, for example on the pipe, into a failed expectation
    // instead of a stuck test run.
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
      return CommandReply::rejected("no answer within 10 s");
    return future.get();
  }
};

TEST(ImageFamily, ReadsOnlyRegularFilesWithinTheBoundAndOffTheCallingThread) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test runs at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("velmora-image-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "icon.png") << "PNG";
  std::ofstream(dir / "notes.txt") << "text";
  // Nobody opens this pipe for writing, so a plain blocking open for reading would wait without
  // end.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  { std::ofstream(dir / "huge.png"); }
  fs::resize_file(dir / "huge.png", kMaxImageFileBytes + 1);  // sparse: costs no disk

  ResourceTable resources;
  // Written by the decoder on the queue's thread and read here only after the future was ready,
  // which orders the two accesses.
  std::thread::id decodedOn;
  CommandFamily image = makeImageFamily(resources, [&](const std::string& bytes) -> std::optional<RgbaPixels> {
    decodedOn = std::this_thread::get_id();
    if (bytes != "PNG") return std::nullopt;
    return RgbaPixels{{9, 8, 7, 6}, 1, 1};
  });

  CommandReply ok = AsyncCall().run(image, "from_path", {{"path", (dir / "icon.png").string()}});
  ASSERT_TRUE(ok.ok) << ok.message;
  EXPECT_NE(decodedOn, std::this_thread::get_id());
  Call call;
  // The image was added from the other thread but under the calling page, so an ordinary call from
  // that page can read it.
  EXPECT_EQ(call.run(image, "rgba", {{"rid", ok.value}}).value, (Json{9, 8, 7, 6}));

  struct Case {
    std::string path;
    std::string error;
  };
  const std::string mib = std::to_string(kMaxImageFileBytes / (1024 * 1024));
  // The pipe, the device and the directory can be opened and are refused by their type, the huge
  // file by its reported size, and the missing one already at open.
  for (const Case& c : std::vector<Case>{
           {(dir / "pipe").string(), ": not a regular file"},  // would block the reader for ever
           {"/dev/zero", ": not a regular file"},              // would never end
           {dir.string(), ": not a regular file"},
           {(dir / "huge.png").string(), ": larger than " + mib + " MiB"},
           {(dir / "missing.png").string(), ": No such file or directory"},
       }) {
    CommandReply refused = AsyncCall().run(image, "from_path", {{"path", c.path}});
    EXPECT_FALSE(refused.ok) << c.path;
    EXPECT_EQ(refused.message, "failed to read image file " + c.path + c.error);
  }
  // A readable file that the decoder rejects gets a different message, which starts with the path
  // instead of "failed to read".
  CommandReply text = AsyncCall().run(image, "from_path", {{"path", (dir / "notes.txt").string()}});
  EXPECT_EQ(text.message, (dir / "notes.txt").string() + " is not an image this shell can read");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace velmora::window
