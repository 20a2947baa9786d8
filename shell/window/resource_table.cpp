#include "window/resource_table.h"

#include <limits>

namespace velmora::window {
namespace {
// No document of a window that has closed.
constexpr std::uint64_t kWindowGone = std::numeric_limits<std::uint64_t>::max();
}  // namespace

bool ResourceTable::shownLocked(const PageRef& page) const {
  auto it = shownPage_.find(page.windowLabel);
  // A window the shell has not reported a document for yet takes what its page makes.
  return it == shownPage_.end() || it->second == page.pageId;
}

std::vector<std::shared_ptr<void>> ResourceTable::dropWindowLocked(const std::string& windowLabel) {
  std::vector<std::shared_ptr<void>> dropped;
  std::erase_if(items_, [&](auto& entry) {
    if (entry.second.page.windowLabel != windowLabel) return false;
    dropped.push_back(std::move(entry.second.value));
    return true;
  });
  return dropped;
}

bool ResourceTable::close(const PageRef& page, Rid rid) {
  std::shared_ptr<void> dropped;  // a resource's destructor may take time (a download's file): outside the lock
  std::lock_guard lock(mutex_);
  auto it = items_.find(rid);
  if (it == items_.end() || it->second.page != page) return false;
  dropped = std::move(it->second.value);
  items_.erase(it);
  return true;
}

void ResourceTable::beginPage(const PageRef& page) {
  std::vector<std::shared_ptr<void>> dropped;
  std::lock_guard lock(mutex_);
  dropped = dropWindowLocked(page.windowLabel);
  shownPage_[page.windowLabel] = page.pageId;
}

void ResourceTable::endWindow(const std::string& windowLabel) {
  std::vector<std::shared_ptr<void>> dropped;
  std::lock_guard lock(mutex_);
  dropped = dropWindowLocked(windowLabel);
  shownPage_[windowLabel] = kWindowGone;
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

}  // namespace velmora::window
