#pragma once
// Native side of ShellChannel: numbers each channel's messages in send order
// and holds large ones until the page fetches them through the data-channel
// family ("plugin:__channel__|fetch"), so one big reply never clogs the
// script queue. Everything is bound to the document that made the channel:
// a held message is handed only to that document, and when the window loads
// another document (or closes) what the old one left behind is freed.
// Thread-safe.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "window/command_family.h"

namespace velmora::window {

class ChannelHub {
 public:
  // The page a channel belongs to: channel ids are counted per page.
  using PageRef = window::PageRef;
  // Delivers one message to the page: channel id, index within the channel,
  // and either the message's JSON text or the fetch id of a held message.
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

  // The window shows a new document: messages for its earlier ones are
  // dropped from now on, and what they held is freed.
  void beginPage(const PageRef& page);
  // The window is gone: frees everything of its pages.
  void endWindow(const std::string& windowLabel);

  // The channel named by a "__CHANNEL__:<id>" argument; nothing when malformed.
  std::optional<Channel> channelFor(const Json& arg, const PageRef& page);
  // Sends to the page, or drops the message when that page is no longer shown.
  void send(const PageRef& page, std::uint32_t channelId, const Json& message);
  // Hands out a held message once, and only to the page it was held for.
  std::optional<std::string> take(const PageRef& page, std::uint64_t fetchId);

  // Held messages and numbered channels kept, for tests of the freeing.
  std::size_t heldCount() const;
  std::size_t channelCount() const;

 private:
  using ChannelKey = std::pair<PageRef, std::uint32_t>;
  using HeldKey = std::pair<PageRef, std::uint64_t>;
  void forgetLocked(const std::string& windowLabel);

  Deliver deliver_;
  std::size_t holdAbove_;
  mutable std::mutex mutex_;
  std::map<std::string, std::uint64_t, std::less<>> shownPage_;  // window -> its current document
  std::map<ChannelKey, std::uint64_t> nextIndex_;
  std::map<HeldKey, std::string> held_;
  std::uint64_t nextFetchId_ = 1;
};

// The data-channel family "__channel__" with its fetch command.
CommandFamily makeChannelFamily(ChannelHub& hub);

}  // namespace velmora::window
