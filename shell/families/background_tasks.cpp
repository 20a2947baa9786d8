#include "families/background_tasks.h"

namespace velmora::families {

BackgroundTasks::~BackgroundTasks() { stopAndWait(); }

bool BackgroundTasks::start(std::function<void()> work) {
  std::list<Running> ended;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    // Threads that have ended are joined here, so a long run does not collect them.
    for (auto it = running_.begin(); it != running_.end();) {
      auto next = std::next(it);
      if (it->done->load()) ended.splice(ended.end(), running_, it);
      it = next;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    running_.push_back({std::thread([work = std::move(work), done] {
                          work();
                          done->store(true);
                        }),
                        done});
  }
  for (auto& r : ended) r.thread.join();
  return true;
}

void BackgroundTasks::stopAndWait() {
  std::list<Running> all;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    all.swap(running_);
  }
  for (auto& r : all) {
    if (r.thread.get_id() == std::this_thread::get_id())
      r.thread.detach();  // the last owner let go from inside the work: it ends by itself
    else
      r.thread.join();
  }
}

}  // namespace velmora::families
