#include "window/channel_hub.h"

#include <gtest/gtest.h>

namespace velmora::window {
namespace {

TEST(ChannelHub, NumbersMessagesPerPageAndChannelInSendOrder) {
  std::vector<ChannelHub::Delivery> out;
  ChannelHub hub([&](ChannelHub::Delivery d) { out.push_back(std::move(d)); });
  ChannelHub::PageRef first{"main", 1};
  ChannelHub::PageRef reloaded{"main", 2};
  auto a = hub.channelFor("__CHANNEL__:7", first);
  auto b = hub.channelFor("__CHANNEL__:7", reloaded);
  ASSERT_TRUE(a && b);
  a->send(1);
  a->send(2);
  b->send(3);
  a->send(4);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].index, 0u);
  EXPECT_EQ(out[1].index, 1u);
  EXPECT_EQ(out[2].index, 0u);
  EXPECT_EQ(out[2].page.pageId, 2u);
  EXPECT_EQ(out[3].index, 2u);
  EXPECT_EQ(out[3].json, "4");
  EXPECT_EQ(out[3].channelId, 7u);
}

TEST(ChannelHub, HoldsLargeMessagesForOneFetch) {
  std::vector<ChannelHub::Delivery> out;
  ChannelHub hub([&](ChannelHub::Delivery d) { out.push_back(std::move(d)); }, 16);
  auto channel = hub.channelFor("__CHANNEL__:1", {"main", 1});
  channel->send("short");
  channel->send(std::string(40, 'x'));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_FALSE(out[0].fetchId);
  ASSERT_TRUE(out[1].fetchId);
  EXPECT_TRUE(out[1].json.empty());

  CommandFamily family = makeChannelFamily(hub);
  std::optional<CommandReply> reply;
  Invocation call;
  call.args = Json{{"id", *out[1].fetchId}};
  call.responder = Responder([&](CommandReply r) { reply = std::move(r); });
  family.commands.at("fetch")(call);
  ASSERT_TRUE(reply && reply->ok);
  EXPECT_EQ(reply->value, std::string(40, 'x'));
  EXPECT_FALSE(hub.take(*out[1].fetchId));
}

TEST(ChannelHub, RefusesArgumentsThatAreNotChannels) {
  ChannelHub hub([](ChannelHub::Delivery) {});
  for (const Json& arg : {Json("__CHANNEL__:"), Json("__CHANNEL__:12x"), Json("channel:1"), Json(5), Json()})
    EXPECT_FALSE(hub.channelFor(arg, {"main", 1})) << arg.dump();
}

TEST(Responder, AnswersOnceAndSettlesAnAbandonedCall) {
  std::vector<CommandReply> replies;
  {
    Responder r([&](CommandReply reply) { replies.push_back(std::move(reply)); });
    r.resolve(1);
    r.reject("late");
  }
  {
    Responder abandoned([&](CommandReply reply) { replies.push_back(std::move(reply)); });
  }
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_TRUE(replies[0].ok);
  EXPECT_FALSE(replies[1].ok);
  EXPECT_EQ(replies[1].message, "the command ended without an answer");
}

}  // namespace
}  // namespace velmora::window
