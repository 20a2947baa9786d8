#pragma once
// One background thread that runs tasks in the order they were queued, so
// that file work stays off the GTK main thread and a page's calls still
// reach the disk in the order it made them.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace velmora::families {

class WorkQueue {
 public:
  WorkQueue();
  ~WorkQueue();  // finishes the queued tasks, then joins
  // Finishes the queued tasks and joins (from the thread that owns the queue);
  // tasks posted afterwards are dropped unrun.
  void finish();
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  void post(std::function<void()> task);

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;

  void run();
};

}  // namespace velmora::families
