/*
 * Forks a helper that blocks on a pipe until this process ends, then executes the program.
 * prepareRestart does the checks and allocations before the fork, and the returned PendingRestart
 * holds the write end that keeps the helper waiting.
 */
#include "families/process/restart_launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace velmora::families {
namespace {

// The first number after the standard streams, so all descriptors from 4 up can be closed in one
// range.
constexpr int kGateFd = 3;

[[noreturn]] void refuse(const std::string& executable, int error) {
  throw std::runtime_error("failed to restart " + executable + ": " + std::strerror(error));
}

// Runs in the forked helper: only async-signal-safe calls from here on.
[[noreturn]] void helperMain(int gateRead, const char* executable, char* const* argv) {
  ::setsid();  // outlive the terminal and session of the old instance
  // If the pipe already sits on 3, dup2 would change nothing and the close would shut the gate
  // itself.
  if (gateRead != kGateFd) {
    ::dup2(gateRead, kGateFd);
    ::close(gateRead);
  }
  // Hold none of the old instance's descriptors (display, web view sockets).
  if (::syscall(SYS_close_range, kGateFd + 1, ~0U, 0) != 0) {
    for (int fd = kGateFd + 1; fd < 65536; ++fd) ::close(fd);
  }
  // A signal mask survives both fork and exec, so it is cleared for the new instance.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  char byte;
  // Nothing is written to the pipe; read returns 0 once the last write end is closed.
  while (::read(kGateFd, &byte, 1) != 0) {
    if (errno != EINTR) break;
  }
  ::close(kGateFd);
  ::execv(executable, argv);
  const char message[] = "velmora: restart failed to start the program\n";
  ssize_t ignored = ::write(2, message, sizeof message - 1);
  (void)ignored;
  ::_exit(127);
}

}  // namespace

PendingRestart::PendingRestart(PendingRestart&& other) noexcept
    : helper_(std::exchange(other.helper_, -1)), gateFd_(std::exchange(other.gateFd_, -1)) {}

PendingRestart::~PendingRestart() = default;

void PendingRestart::release() {
  if (gateFd_ >= 0) ::close(std::exchange(gateFd_, -1));
}

PendingRestart prepareRestart(const std::string& executable, const std::vector<std::string>& argv) {
  struct stat info {};
  if (::stat(executable.c_str(), &info) != 0) refuse(executable, errno);
  // A folder can pass the X_OK test, so it is ruled out first.
  if (!S_ISREG(info.st_mode)) refuse(executable, EACCES);
  if (::access(executable.c_str(), X_OK) != 0) refuse(executable, errno);

  // Everything the helper needs is prepared before the fork.
  std::vector<std::string> args = argv.empty() ? std::vector<std::string>{executable} : argv;
  std::vector<char*> argvPointers;
  for (std::string& arg : args) argvPointers.push_back(arg.data());
  argvPointers.push_back(nullptr);

  int gate[2];
  if (::pipe2(gate, O_CLOEXEC) != 0) refuse(executable, errno);
  pid_t pid = ::fork();
  if (pid < 0) {
    // Saved because the closes may overwrite errno.
    int error = errno;
    ::close(gate[0]);
    ::close(gate[1]);
    refuse(executable, error);
  }
  // The child must drop its own write end, or its read would never see the end.
  if (pid == 0) {
    ::close(gate[1]);
    helperMain(gate[0], executable.c_str(), argvPointers.data());
  }
  ::close(gate[0]);
  // The write end stays open, close-on-exec, until this process ends.
  return PendingRestart(pid, gate[1]);
}

std::string runningExecutablePath() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // The empty result makes prepareRestart fail at its stat check.
  if (n <= 0) return {};
  std::string path(buffer, static_cast<std::size_t>(n));
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
}

}  // namespace velmora::families
