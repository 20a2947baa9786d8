#pragma once
// Native objects the page holds by number (update downloads, menus, images):
// a command returns a resource id, later commands pass it back, and
// "plugin:resources|close" drops it. Every resource belongs to the page that
// made it: only that page reaches it, and it is freed when the window loads
// another document or closes, as the channel hub frees that page's messages.
// Thread-safe.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "window/page_ref.h"

namespace velmora::window {

class ResourceTable {
 public:
  using Rid = std::uint32_t;

  // A resource made for a page that is no longer shown (work that ended
  // after a reload) is not kept: its id names nothing.
  template <typename T>
  Rid add(const PageRef& page, std::shared_ptr<T> resource) {
    std::shared_ptr<void> late;  // freed outside the lock
    std::lock_guard lock(mutex_);
    Rid rid = next_++;
    if (!shownLocked(page)) {
      late = std::move(resource);
      return rid;
    }
    items_.emplace(rid, Item{page, std::static_pointer_cast<void>(std::move(resource)), &typeTag<T>});
    return rid;
  }

  // The resource when this page made it and it is a T; nullptr otherwise.
  template <typename T>
  std::shared_ptr<T> get(const PageRef& page, Rid rid) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(rid);
    if (it == items_.end() || it->second.page != page || it->second.kind != &typeTag<T>) return nullptr;
    return std::static_pointer_cast<T>(it->second.value);
  }

  // False when this page holds no resource with that id.
  bool close(const PageRef& page, Rid rid);

  // The window shows a new document: what its earlier ones held is freed.
  void beginPage(const PageRef& page);
  // The window is gone: everything its pages held is freed.
  void endWindow(const std::string& windowLabel);

  std::size_t size() const;

 private:
  struct Item {
    PageRef page;
    std::shared_ptr<void> value;
    const char* kind = nullptr;
  };
  template <typename T>
  static inline const char typeTag = 0;

  bool shownLocked(const PageRef& page) const;
  std::vector<std::shared_ptr<void>> dropWindowLocked(const std::string& windowLabel);

  mutable std::mutex mutex_;
  Rid next_ = 1;
  std::map<Rid, Item> items_;
  // Window -> the document it shows; a closed window keeps an entry that no page matches.
  std::map<std::string, std::uint64_t, std::less<>> shownPage_;
};

}  // namespace velmora::window
