#pragma once
// Threads for a family's long work (an update check, a download) that the
// family can end when the shell ends: it tells the work to stop and waits for
// it, so no thread outlives the objects it reports to.
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace velmora::families {

// What work refused or given up because the shell ends answers the page.
inline constexpr const char* kProgramEndingText = "the program is ending";

class BackgroundTasks {
 public:
  BackgroundTasks() = default;
  ~BackgroundTasks();
  BackgroundTasks(const BackgroundTasks&) = delete;
  BackgroundTasks& operator=(const BackgroundTasks&) = delete;

  // Runs the work on a thread of its own; false, and nothing runs, once stopping.
  bool start(std::function<void()> work);
  // True once the shell ends: long work gives up at its next look.
  const std::atomic<bool>& stopping() const { return stopping_; }
  // Tells the work to stop and waits until every thread has ended.
  void stopAndWait();

 private:
  struct Running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mutex_;
  std::list<Running> running_;
  std::atomic<bool> stopping_{false};
};

}  // namespace velmora::families
