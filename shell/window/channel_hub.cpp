/*
 * Tracks which document each window shows and turns messages from that document's channels into
 * numbered deliveries. Small JSON travels inside the delivery; larger text waits under a fetch id
 * until the fetch command takes it. One mutex guards the maps and the fetch counter. beginPage has
 * to run before send, since messages for a page not recorded as shown are dropped.
 */
#include "window/channel_hub.h"

#include <charconv>

#include "window/bridge_names.h"

namespace velmora::window {

void ChannelHub::beginPage(const PageRef& page) {
  std::lock_guard lock(mutex_);
  forgetLocked(page.windowLabel);
  shownPage_[page.windowLabel] = page.pageId;
}

void ChannelHub::endWindow(const std::string& windowLabel) {
  std::lock_guard lock(mutex_);
  forgetLocked(windowLabel);
  shownPage_.erase(windowLabel);
}

// The caller must already hold mutex_, which is not recursive. Matching on the label alone clears
// the entries of earlier documents too.
void ChannelHub::forgetLocked(const std::string& windowLabel) {
  std::erase_if(nextIndex_, [&](const auto& entry) { return entry.first.first.windowLabel == windowLabel; });
  std::erase_if(held_, [&](const auto& entry) { return entry.first.first.windowLabel == windowLabel; });
}

std::optional<Channel> ChannelHub::channelFor(const Json& arg, const PageRef& page) {
  if (!arg.is_string()) return std::nullopt;
  const auto& text = arg.get_ref<const std::string&>();
  if (!text.starts_with(kChannelArgPrefix)) return std::nullopt;
  std::uint32_t id = 0;
  const char* first = text.data() + kChannelArgPrefix.size();
  const char* last = text.data() + text.size();
  auto [end, ec] = std::from_chars(first, last, id);
  // The rest must be digits that fit 32 bits: "12x" stops early, an empty rest is an error, and
  // 4294967296 is out of range.
  if (ec != std::errc{} || end != last || first == last) return std::nullopt;
  // The callback keeps a raw pointer to the hub, so the hub must outlive the channel.
  return Channel(id, [this, page](std::uint32_t channelId, Json message) { send(page, channelId, message); });
}

void ChannelHub::send(const PageRef& page, std::uint32_t channelId, const Json& message) {
  Delivery d;
  d.page = page;
  d.channelId = channelId;
  std::string json = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  {
    // The index is taken under the lock so that numbering follows send order.
    std::lock_guard lock(mutex_);
    auto shown = shownPage_.find(page.windowLabel);
    if (shown == shownPage_.end() || shown->second != page.pageId) return;  // nobody is listening any more
    // A missing counter is created as 0, so numbering starts there.
    d.index = nextIndex_[{page, channelId}]++;
    // Text of exactly holdAbove_ bytes still goes inline.
    if (json.size() > holdAbove_) {
      d.fetchId = nextFetchId_++;
      held_.emplace(HeldKey{page, *d.fetchId}, std::move(json));
    } else {
      d.json = std::move(json);
    }
  }
  // Called without the lock, so the callback may re-enter the hub. Concurrent senders can
  // therefore deliver out of order; the index carries the true order.
  if (deliver_) deliver_(std::move(d));
}

std::optional<std::string> ChannelHub::take(const PageRef& page, std::uint64_t fetchId) {
  std::lock_guard lock(mutex_);
  auto it = held_.find({page, fetchId});
  if (it == held_.end()) return std::nullopt;
  std::string json = std::move(it->second);
  held_.erase(it);
  return json;
}

std::size_t ChannelHub::heldCount() const {
  std::lock_guard lock(mutex_);
  return held_.size();
}

std::size_t ChannelHub::channelCount() const {
  std::lock_guard lock(mutex_);
  return nextIndex_.size();
}

CommandFamily makeChannelFamily(ChannelHub& hub) {
  CommandFamily family;
  family.name = "__channel__";
  family.commands["fetch"] = [&hub](const Invocation& call) {
    const auto id = call.args.at("id").get<std::uint64_t>();
    auto json = hub.take({call.caller.windowLabel, call.caller.pageId}, id);
    if (!json) throw CommandError("channel message " + std::to_string(id) + " not found");
    call.resolve(Json::parse(*json));
  };
  return family;
}

}  // namespace velmora::window
