/*
 * Runs the dispatcher against a small registry whose commands each produce a different outcome,
 * then tests the message parser and originOf on their own. The fixture's call() builds a fresh
 * dispatcher from the current check and tickets members, so a test changes those before calling.
 * Handlers run synchronously, which lets call() return the reply directly. The ticket store
 * belongs to the fixture, so tests can see what a call left in it.
 */
#include "window/command_dispatch.h"

#include <gtest/gtest.h>

#include <optional>

namespace velmora::window {
namespace {

constexpr const char* kKey = "abcdefghijklmnopqrst";
constexpr const char* kPage = "velmora://localhost/webmail";

// The responder writes through this, so the Answer must stay in place until the call has settled.
// An empty reply means that no answer came.
struct Answer {
  std::optional<CommandReply> reply;
  Responder responder() {
    return Responder([this](CommandReply r) { reply = std::move(r); });
  }
};

// Grants the keys listed, from the window "main" on the asset origin only.
AccessCheck grantOnly(std::vector<std::string> keys, std::vector<std::string>* seenUrls = nullptr) {
  // The keys are copied into the check, but seenUrls is a plain pointer and its vector must
  // outlive the check.
  return [keys, seenUrls](std::string_view key, const access::CallingPage& page) {
    // Recorded before the decision, so refused calls show up as well.
    if (seenUrls) seenUrls->push_back(std::string(page.pageUrl));
    access::AccessDecision d;
    bool listed = std::find(keys.begin(), keys.end(), key) != keys.end();
    // Keys without "plugin:" pass, as in refuseEveryKey, and are left for the dispatcher to
    // answer. The URL must have the slash after the host, so an empty one fails.
    d.allowed = !key.starts_with("plugin:") ||
                (listed && page.windowLabel == "main" && std::string_view(page.pageUrl).starts_with("velmora://localhost/"));
    if (!d.allowed) d.refusal = "Command " + std::string(key) + " not allowed by ACL";
    return d;
  };
}

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CommandFamily app;
    app.name = "app";
    app.commands["version"] = [](const Invocation& call) { call.resolve("1.0.0"); };
    app.commands["echo"] = [](const Invocation& call) {
      // A missing body or path header is echoed as empty text, so the handler does not throw when
      // a test leaves them out.
      call.resolve(Json{{"args", call.args}, {"body", call.rawBody.value_or("")}, {"path", call.headers.count("path") ? call.headers.at("path") : ""}});
    };
    app.commands["refuse"] = [](const Invocation&) { throw CommandError("forbidden path: /etc"); };
    // at() throws when the path is missing and get() when it is not text; both are JSON
    // exceptions.
    app.commands["typed"] = [](const Invocation& call) { call.resolve(call.args.at("path").get<std::string>()); };
    // Neither a CommandError nor a JSON exception, so it ends in the branch that calls the fatal
    // handler.
    app.commands["crash"] = [](const Invocation&) { throw std::logic_error("broken invariant"); };
    app.commands["bytes"] = [](const Invocation& call) {
      // A zero byte and 0xff, which never occurs in UTF-8, would show if the result were handled
      // as text on the way.
      call.resolve(Json::binary({0x00, 0xc3, 0xa9, 0xff}));
    };
    // Returns without answering; the rejection comes when the last responder is gone.
    app.commands["silent"] = [](const Invocation&) {};
    registry.add(std::move(app));
    CommandFamily channel;
    channel.name = "__channel__";
    channel.commands["fetch"] = [](const Invocation& call) { call.resolve("held"); };
    registry.add(std::move(channel));
  }

  CommandReply call(const std::string& key, std::string invokeKey = kKey, std::string window = "main",
                    std::string origin = "velmora://localhost", Json args = Json::object(),
                    std::optional<std::string> bodyTicket = std::nullopt) {
    CommandDispatcher dispatcher(registry, check, kKey, [this](const std::string& text) { fatal = text; }, tickets);
    BridgeMessage m;
    m.key = key;
    m.invokeKey = std::move(invokeKey);
    m.origin = std::move(origin);
    m.args = std::move(args);
    m.bodyTicket = std::move(bodyTicket);
    // One name serves as both window and webview label. The page URL is fixed, so a test that
    // wants an origin mismatch changes the message's origin instead.
    CallerIdentity caller{window, window, kPage, "velmora://localhost"};
    Answer answer;
    dispatcher.dispatch(std::move(m), caller, answer.responder());
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. The fallback
    // reply keeps a failing test running.
    EXPECT_TRUE(answer.reply.has_value()) << key;
    return answer.reply.value_or(CommandReply::rejected("no answer"));
  }

  FamilyRegistry registry;
  // "plugin:app|missing" and "plugin:tray|new" are granted although neither is registered;
  // otherwise the access check would refuse them and the lookup errors would never be reached.
  AccessCheck check = grantOnly({"plugin:app|version", "plugin:app|echo", "plugin:app|refuse", "plugin:app|typed",
                                 "plugin:app|crash", "plugin:app|missing", "plugin:tray|new", "plugin:app|bytes",
                                 "plugin:app|silent"});
  std::string fatal;
  ByteTicketStore store;
  // A pointer rather than the store itself, so that a test can set it to null.
  ByteTicketStore* tickets = &store;
};

TEST_F(DispatchTest, RefusesWithTheTextsThePageSees) {
  struct Case {
    const char* key;
    const char* invokeKey;
    const char* window;
    const char* expected;
  };
  // The rows follow the steps of dispatch: invoke key, access, family, command, and last an error
  // thrown by the handler.
  const Case cases[] = {
      {"plugin:app|version", "", "main", "Command plugin:app|version refused: invalid invoke key"},
      {"plugin:app|version", "abcdefghijklmnopqrsX", "main", "Command plugin:app|version refused: invalid invoke key"},
      {"plugin:app|version", kKey, "second", "Command plugin:app|version not allowed by ACL"},
      {"plugin:dialog|confirm", kKey, "main", "Command plugin:dialog|confirm not allowed by ACL"},
      {"plugin:tray|new", kKey, "main", "plugin tray not found"},
      {"plugin:app|missing", kKey, "main", "Command missing not found"},
      {"own_command", kKey, "main", "Command own_command not found"},
      {"plugin:app|refuse", kKey, "main", "forbidden path: /etc"},
  };
  for (const auto& c : cases) {
    CommandReply reply = call(c.key, c.invokeKey, c.window);
    EXPECT_FALSE(reply.ok) << c.key << " from " << c.window;
    EXPECT_EQ(reply.message, c.expected);
  }
  // Ordinary refusals, a thrown CommandError included, must not reach the fatal handler.
  EXPECT_TRUE(fatal.empty());
}

TEST_F(DispatchTest, AnswersAGrantedCommand) {
  CommandReply reply = call("plugin:app|version");
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.value, "1.0.0");
}

TEST_F(DispatchTest, APageWhoseOwnOriginDisagreesWithTheEngineIsNotTheShellsPage) {
  std::vector<std::string> seen;
  check = grantOnly({"plugin:app|version"}, &seen);
  CommandReply reply = call("plugin:app|version", kKey, "main", "null");
  EXPECT_FALSE(reply.ok);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "");
}

TEST_F(DispatchTest, TheChannelFetchPassesWithoutAGrant) {
  // This check refuses keys that start with "plugin:", so a successful fetch proves that dispatch
  // did not ask it. The second call shows the check is in force for other commands.
  check = refuseEveryKey();
  CommandReply reply = call("plugin:__channel__|fetch");
  ASSERT_TRUE(reply.ok) << reply.message;
  EXPECT_EQ(reply.value, "held");
  EXPECT_EQ(call("plugin:app|version").message, "Command plugin:app|version not allowed by ACL");
}

TEST_F(DispatchTest, AMissingArgumentRejectsAndABrokenHandlerIsFatal) {
  // The path is present but is the number 3, so get() throws a type error. That is the caller's
  // mistake and must not count as fatal.
  CommandReply bad = call("plugin:app|typed", kKey, "main", "velmora://localhost", Json{{"path", 3}});
  EXPECT_FALSE(bad.ok);
  EXPECT_TRUE(bad.message.starts_with("invalid args for command `typed`: ")) << bad.message;
  EXPECT_TRUE(fatal.empty());

  call("plugin:app|crash");
  EXPECT_NE(fatal.find("broken invariant"), std::string::npos) << fatal;
}

TEST_F(DispatchTest, TheUploadedBodyReachesTheCommandOnceAsBytes) {
  // The explicit length keeps the zero byte and what follows it; without it the string would end
  // after "hello" in its accented form.
  const std::string body("h\xc3\xa9llo\0\xff\n", 8);
  std::string ticket = store.put(TicketKind::Upload, "main", body).value();
  CommandReply reply = call("plugin:app|echo", kKey, "main", "velmora://localhost", Json::object(), ticket);
  ASSERT_TRUE(reply.ok) << reply.message;
  EXPECT_EQ(reply.value.at("body"), body);
  EXPECT_EQ(store.size(), 0u);

  // The first call used up the ticket. Key, access and lookup still pass, so the body's own
  // refusal is what the page sees.
  CommandReply again = call("plugin:app|echo", kKey, "main", "velmora://localhost", Json::object(), ticket);
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.message, "Command plugin:app|echo refused: " + unknownTicketText());
}

TEST_F(DispatchTest, ARefusedCallStillUsesUpItsBodyAndAnotherWindowCannot) {
  struct Case {
    const char* key;
    const char* invokeKey;
    const char* window;
  };
  // These fail at three different steps: the invoke key, the access check and the command lookup.
  // The body must be gone after each, because it is taken before them.
  const Case refused[] = {
      {"plugin:app|echo", "abcdefghijklmnopqrsX", "main"},
      {"plugin:dialog|confirm", kKey, "main"},
      {"plugin:app|missing", kKey, "main"},
  };
  for (const auto& c : refused) {
    std::string ticket = store.put(TicketKind::Upload, "main", "bytes").value();
    EXPECT_FALSE(call(c.key, c.invokeKey, c.window, "velmora://localhost", Json::object(), ticket).ok) << c.key;
    EXPECT_EQ(store.size(), 0u) << c.key;
  }

  // A ticket of "main" named by another window is unknown there and stays.
  std::string ticket = store.put(TicketKind::Upload, "main", "bytes").value();
  // The key has no "plugin:" prefix, so it passes this check and fails at the lookup. The body was
  // tried earlier, under the label "second", and that failed take must not remove the ticket of
  // "main".
  check = refuseEveryKey();
  CommandReply other = call("own_command", kKey, "second", "velmora://localhost", Json::object(), ticket);
  EXPECT_FALSE(other.ok);
  EXPECT_EQ(store.size(), 1u);
  // A result ticket is no body.
  check = grantOnly({"plugin:app|echo"});
  // The window is right but the kind is not: dispatch asks for an Upload ticket, so this one is
  // unknown to it.
  std::string result = store.put(TicketKind::Download, "main", "bytes").value();
  EXPECT_EQ(call("plugin:app|echo", kKey, "main", "velmora://localhost", Json::object(), result).message,
            "Command plugin:app|echo refused: " + unknownTicketText());
}

TEST_F(DispatchTest, AByteResultWaitsUnderADownloadTicket) {
  CommandReply reply = call("plugin:app|bytes");
  ASSERT_TRUE(reply.ok) << reply.message;
  ASSERT_TRUE(reply.bytesTicket);
  EXPECT_TRUE(reply.value.is_null());
  // The refused take must leave the bytes in the store, or the owner's take on the next line would
  // fail.
  EXPECT_FALSE(store.take(TicketKind::Download, "second", *reply.bytesTicket).ok());
  Result<std::string> taken = store.take(TicketKind::Download, "main", *reply.bytesTicket);
  ASSERT_TRUE(taken.ok());
  // The length is given because the first byte is zero, and a plain C string would be empty.
  EXPECT_EQ(taken.value(), std::string("\x00\xc3\xa9\xff", 4));

  // JSON results stay JSON; a handler that never answers still settles.
  EXPECT_FALSE(call("plugin:app|version").bytesTicket);
  EXPECT_EQ(call("plugin:app|silent").message, "the command ended without an answer");
}

TEST_F(DispatchTest, WithoutATicketStoreBodiesAndByteResultsAreRefused) {
  tickets = nullptr;
  EXPECT_EQ(call("plugin:app|bytes").message, "this bridge carries no byte results");
  // The ticket's text does not matter here, as there is no store to ask. The command is granted
  // and registered, so the refusal of the body is the one reported.
  EXPECT_EQ(call("plugin:app|echo", kKey, "main", "velmora://localhost", Json::object(), "0123").message,
            "Command plugin:app|echo refused: this bridge carries no request bodies");
}

TEST(BridgeMessage, ParsesJsonArgumentsOrABodyTicketWithHeaders) {
  auto json = parseBridgeMessage(R"({"key":"plugin:fs|exists","invokeKey":"k","origin":"velmora://localhost","args":{"path":"/a"}})");
  ASSERT_TRUE(json) << json.refusal();
  EXPECT_EQ(json->args, (Json{{"path", "/a"}}));
  EXPECT_FALSE(json->bodyTicket);

  // Header names arrive lower-cased.
  auto raw = parseBridgeMessage(R"({"key":"plugin:fs|write_text_file","bodyTicket":"00ff","headers":{"Path":"%2Ftmp%2Fa","options":"{}"}})");
  ASSERT_TRUE(raw) << raw.refusal();
  EXPECT_EQ(raw->bodyTicket, std::optional<std::string>("00ff"));
  EXPECT_EQ(raw->headers.at("path"), "%2Ftmp%2Fa");
  // No args were sent, so the default empty object remains.
  EXPECT_TRUE(raw->args.empty());
}

TEST(BridgeMessage, RefusesMalformedMessages) {
  // In turn: unreadable text, an array, no key, a key that is not text, args as an array, a
  // numeric ticket and a numeric header value.
  const char* bad[] = {
      "not json", "[]", R"({"invokeKey":"k"})", R"({"key":1})", R"({"key":"k","args":[1]})",
      R"({"key":"k","bodyTicket":7})", R"({"key":"k","headers":{"a":1}})",
  };
  for (const char* text : bad) {
    auto message = parseBridgeMessage(text);
    ASSERT_FALSE(message) << text;
    EXPECT_FALSE(message.refusal().empty()) << text;
  }
}

TEST(BridgeMessage, OriginOfAnAddress) {
  // The origin ends at the first slash, question mark or hash after the host, so path, query and
  // fragment all go.
  EXPECT_EQ(originOf("velmora://localhost/webmail?x#y"), "velmora://localhost");
  EXPECT_EQ(originOf("velmora://localhost"), "velmora://localhost");
  // There is no "://" in it, so it has no origin here, and dispatch would pass an empty page URL
  // to the check.
  EXPECT_EQ(originOf("about:blank"), "");
}

}  // namespace
}  // namespace velmora::window
