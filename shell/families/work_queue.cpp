/*
 * Passes tasks through a mutex-guarded deque to one worker thread, which empties the deque before
 * it obeys the stop flag.
 */
#include "families/work_queue.h"

namespace velmora::families {

// The worker starts at once and uses the other members, so thread_ must stay the last one
// declared.
WorkQueue::WorkQueue() : thread_([this] { run(); }) {}

WorkQueue::~WorkQueue() { finish(); }

void WorkQueue::finish() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void WorkQueue::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkQueue::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs with the mutex released, so a task can post another one without a deadlock.
    task();
  }
}

}  // namespace velmora::families
