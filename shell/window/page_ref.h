#pragma once
// One document a window shows. What a page makes through the bridge (channel
// numbers, held messages, resources) belongs to it and goes when the window
// loads another document or closes.
#include <compare>
#include <cstdint>
#include <string>

namespace velmora::window {

struct PageRef {
  std::string windowLabel;
  std::uint64_t pageId = 0;  // changes with every document the web view loads
  auto operator<=>(const PageRef&) const = default;
};

}  // namespace velmora::window
