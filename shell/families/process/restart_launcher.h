#pragma once
// Starting this program again once the running instance has ended.
//
// A small helper process is forked while the program still runs, so a failure
// to start (missing or non-executable file, no process slots) is reported to
// the caller instead of being discovered after the program has gone. The
// helper waits until the running instance has ended (its end closes the
// gate), so the web view has written its storage before the new instance
// opens it, and only then replaces itself with the executable.
#include <sys/types.h>

#include <string>
#include <vector>

namespace velmora::families {

class PendingRestart {
 public:
  PendingRestart(pid_t helper, int gateFd) : helper_(helper), gateFd_(gateFd) {}
  PendingRestart(PendingRestart&& other) noexcept;
  PendingRestart& operator=(PendingRestart&&) = delete;
  ~PendingRestart();  // keeps the gate open: the process's end releases it

  // Lets the helper start the executable now (for callers that end the
  // process some other way, and for tests).
  void release();
  pid_t helper() const { return helper_; }

 private:
  pid_t helper_;
  int gateFd_;
};

// Throws std::runtime_error with the reason when the executable cannot be
// started. argv[0] is passed as given; the file run is `executable`.
PendingRestart prepareRestart(const std::string& executable, const std::vector<std::string>& argv);

// The file this process runs from. When an update replaced it, /proc names
// the old, deleted file; the new one at the same path is the one to start.
std::string runningExecutablePath();

}  // namespace velmora::families
