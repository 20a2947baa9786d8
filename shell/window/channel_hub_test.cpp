/*
 * Checks numbering, holding and freeing by collecting what the hub delivers, or by counting what
 * it still keeps. Held messages are fetched through the real channel family, so its error text is
 * covered as well. Tests that send first call beginPage, because the hub drops messages for a page
 * it does not know as shown. The last test exercises Responder without a hub.
 */
#include "window/channel_hub.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace velmora::window {
namespace {

// Calls the data-channel family's fetch as the page would.
std::optional<CommandReply> fetch(ChannelHub& hub, const ChannelHub::PageRef& page, std::uint64_t id) {
  CommandFamily family = makeChannelFamily(hub);
  std::optional<CommandReply> reply;
  Invocation call;
  call.caller.windowLabel = page.windowLabel;
  call.caller.pageId = page.pageId;
  call.args = Json{{"id", id}};
  // Writing to a local by reference works because the fetch handler answers before it returns.
  call.responder = Responder([&](CommandReply r) { reply = std::move(r); });
  // No dispatcher stands in between here, so the CommandError for an unknown id is turned into a
  // rejection by hand.
  try {
    family.commands.at("fetch")(call);
  } catch (const CommandError& e) {
    call.reject(e.what());
  }
  return reply;
}

TEST(ChannelHub, NumbersMessagesPerChannelInSendOrderAndDropsThoseForAnEarlierDocument) {
  std::vector<ChannelHub::Delivery> out;
  ChannelHub hub([&](ChannelHub::Delivery d) { out.push_back(std::move(d)); });
  ChannelHub::PageRef first{"main", 1};
  ChannelHub::PageRef reloaded{"main", 2};
  hub.beginPage(first);
  auto a = hub.channelFor("__CHANNEL__:7", first);
  auto other = hub.channelFor("__CHANNEL__:8", first);
  ASSERT_TRUE(a && other);
  a->send(1);
  other->send(2);
  a->send(3);
  hub.beginPage(reloaded);
  auto b = hub.channelFor("__CHANNEL__:7", reloaded);
  // Channel a stays bound to page 1 although page 2 reuses id 7. The message is dropped before it
  // is numbered, and b counts from 0 on its own.
  a->send(4);  // the first document is gone: nobody receives this
  b->send(5);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].index, 0u);
  EXPECT_EQ(out[1].index, 0u);
  EXPECT_EQ(out[1].channelId, 8u);
  EXPECT_EQ(out[2].index, 1u);
  EXPECT_EQ(out[2].json, "3");
  EXPECT_EQ(out[3].page.pageId, 2u);
  EXPECT_EQ(out[3].index, 0u);
  EXPECT_EQ(out[3].json, "5");
  EXPECT_EQ(out[3].channelId, 7u);
}

TEST(ChannelHub, HandsAHeldMessageOnceAndOnlyToItsOwnDocument) {
  std::vector<ChannelHub::Delivery> out;
  // With a limit of 16 bytes, "short" is 7 bytes with its quotes and goes inline, while forty x's
  // make 42 and are held.
  ChannelHub hub([&](ChannelHub::Delivery d) { out.push_back(std::move(d)); }, 16);
  const ChannelHub::PageRef page{"main", 1};
  const ChannelHub::PageRef second{"second", 1};
  hub.beginPage(page);
  hub.beginPage(second);
  auto channel = hub.channelFor("__CHANNEL__:1", page);
  channel->send("short");
  channel->send(std::string(40, 'x'));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_FALSE(out[0].fetchId);
  ASSERT_TRUE(out[1].fetchId);
  EXPECT_TRUE(out[1].json.empty());
  const std::uint64_t id = *out[1].fetchId;

  // Another window, or a later document of the same window, cannot take it.
  for (const ChannelHub::PageRef& stranger : {second, ChannelHub::PageRef{"main", 2}}) {
    // A refused fetch must leave the message in place, or the owner's fetch after the loop would
    // fail.
    auto refused = fetch(hub, stranger, id);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->ok);
    EXPECT_EQ(refused->message, "channel message " + std::to_string(id) + " not found");
  }
  auto reply = fetch(hub, page, id);
  ASSERT_TRUE(reply && reply->ok);
  EXPECT_EQ(reply->value, std::string(40, 'x'));
  EXPECT_FALSE(hub.take(page, id));
  EXPECT_EQ(hub.heldCount(), 0u);
}

TEST(ChannelHub, FreesWhatADocumentLeftBehindWhenTheWindowMovesOnOrCloses) {
  ChannelHub hub([](ChannelHub::Delivery) {}, 16);
  const std::string big(40, 'x');
  struct Case {
    const char* name;
    std::function<void(ChannelHub&)> leave;
  };
  // Both cases share one hub. beginPage makes page 1 the shown document again, and ending "second"
  // brings the held count back to 0 for the next round.
  for (const Case& c : std::vector<Case>{
           {"reload", [](ChannelHub& h) { h.beginPage({"main", 2}); }},
           {"window closed", [](ChannelHub& h) { h.endWindow("main"); }},
       }) {
    hub.beginPage({"main", 1});
    hub.beginPage({"second", 1});
    auto mine = hub.channelFor("__CHANNEL__:1", {"main", 1});
    auto theirs = hub.channelFor("__CHANNEL__:1", {"second", 1});
    for (int i = 0; i < 3; ++i) mine->send(big);
    theirs->send(big);
    ASSERT_EQ(hub.heldCount(), 4u) << c.name;
    c.leave(hub);
    // Only the other window's message is still held, and only its channel still counts.
    EXPECT_EQ(hub.heldCount(), 1u) << c.name;
    EXPECT_EQ(hub.channelCount(), 1u) << c.name;
    // After a reload the shown page is 2, not 1; after a close there is no entry at all. Either
    // way send returns before it numbers or holds anything.
    mine->send(big);  // a late sender (a download still running) holds nothing
    EXPECT_EQ(hub.heldCount(), 1u) << c.name;
    hub.endWindow("second");
    EXPECT_EQ(hub.heldCount(), 0u) << c.name;
  }
}

TEST(ChannelHub, RefusesArgumentsThatAreNotChannels) {
  ChannelHub hub([](ChannelHub::Delivery) {});
  // In turn: no digits, text after the digits, a wrong prefix, a number and null. No beginPage is
  // needed, as channelFor does not look at the shown page.
  for (const Json& arg : {Json("__CHANNEL__:"), Json("__CHANNEL__:12x"), Json("channel:1"), Json(5), Json()})
    EXPECT_FALSE(hub.channelFor(arg, {"main", 1})) << arg.dump();
}

TEST(Responder, AnswersOnceAndSettlesAnAbandonedCall) {
  std::vector<CommandReply> replies;
  {
    Responder r([&](CommandReply reply) { replies.push_back(std::move(reply)); });
    // The first answer settles the call, so the reject after it adds no reply.
    r.resolve(1);
    r.reject("late");
  }
  {
    // Going out of scope unanswered makes the responder send a failure itself, which becomes the
    // second reply.
    Responder abandoned([&](CommandReply reply) { replies.push_back(std::move(reply)); });
  }
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_TRUE(replies[0].ok);
  EXPECT_FALSE(replies[1].ok);
  EXPECT_EQ(replies[1].message, "the command ended without an answer");
}

}  // namespace
}  // namespace velmora::window
