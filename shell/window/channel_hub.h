#pragma once
// Native side of ShellChannel: numbers each channel's messages in send order
// and holds large ones until the page fetches them through the data-channel
// family ("plugin:__channel__|fetch"), so one big reply never clogs the
// script queue. Thread-safe.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "window/command_family.h"

namespace velmora::window {

class ChannelHub {
 public:
  // Delivers one message to the page: channel id, index within the channel,
  // and either the message's JSON text or the fetch id of a held message.
  // The page a channel belongs to: channel ids are counted per page.
  struct PageRef {
    std::string windowLabel;
    std::uint64_t pageId = 0;  // changes with every document the web view loads
  };
  struct Delivery {
    PageRef page;
    std::uint32_t channelId = 0;
    std::uint64_t index = 0;
    std::string json;                    // empty when held
    std::optional<std::uint64_t> fetchId;  // set when held
  };
  using Deliver = std::function<void(Delivery)>;

  static constexpr std::size_t kHoldAbove = 256 * 1024;

  explicit ChannelHub(Deliver deliver, std::size_t holdAbove = kHoldAbove)
      : deliver_(std::move(deliver)), holdAbove_(holdAbove) {}

  // The channel named by a "__CHANNEL__:<id>" argument; nothing when malformed.
  std::optional<Channel> channelFor(const Json& arg, const PageRef& page);
  void send(const PageRef& page, std::uint32_t channelId, const Json& message);
  // Hands out a held message once.
  std::optional<std::string> take(std::uint64_t fetchId);

 private:
  Deliver deliver_;
  std::size_t holdAbove_;
  std::mutex mutex_;
  std::map<std::string, std::uint64_t> nextIndex_;  // by page and channel
  std::map<std::uint64_t, std::string> held_;
  std::uint64_t nextFetchId_ = 1;
};

// The data-channel family "__channel__" with its fetch command.
CommandFamily makeChannelFamily(ChannelHub& hub);

}  // namespace velmora::window
