#pragma once
// Native objects the page holds by number (update downloads, menus, images):
// a command returns a resource id, later commands pass it back, and
// "plugin:resources|close" drops it. Thread-safe.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace velmora::window {

class ResourceTable {
 public:
  using Rid = std::uint32_t;

  template <typename T>
  Rid add(std::shared_ptr<T> resource) {
    std::lock_guard lock(mutex_);
    Rid rid = next_++;
    items_.emplace(rid, std::static_pointer_cast<void>(std::move(resource)));
    kinds_.emplace(rid, &typeTag<T>);
    return rid;
  }

  // The resource when it exists and is a T; nullptr otherwise.
  template <typename T>
  std::shared_ptr<T> get(Rid rid) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(rid);
    if (it == items_.end() || kinds_.at(rid) != &typeTag<T>) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

  // False when no resource has that id.
  bool close(Rid rid) {
    std::lock_guard lock(mutex_);
    kinds_.erase(rid);
    return items_.erase(rid) > 0;
  }

 private:
  template <typename T>
  static inline const char typeTag = 0;

  mutable std::mutex mutex_;
  Rid next_ = 1;
  std::map<Rid, std::shared_ptr<void>> items_;
  std::map<Rid, const char*> kinds_;
};

}  // namespace velmora::window
