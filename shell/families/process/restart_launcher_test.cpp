/*
 * Checks a restart in two steps: prepareRestart sets up a helper process that holds back, and
 * release lets it run the given program. The first test follows that order with a real child
 * process and a shell script that records its arguments. The others cover programs that cannot be
 * started and the path reported for the running executable.
 */
#include "families/process/restart_launcher.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace velmora::families {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Restart, StartsTheProgramWithTheKeptArgumentsOnlyAfterTheGateOpens) {
  std::string tmpl = (fs::temp_directory_path() / "velmora-restart-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const fs::path out = fs::path(tmpl) / "argv";
  // /bin/sh stands in for the program: it copies its whole argument vector
  // (argv[0] included) into the file named by its first argument.
  const std::string script = "tr '\\0' '|' < /proc/$$/cmdline > \"$0\"";
  PendingRestart pending =
      prepareRestart("/bin/sh", {"velmora-mail", "-c", script, out.string(), "--flag", "two words"});

  // Until this process ends (or releases the gate) the helper only waits.
  int status = 0;
  // WNOHANG gives 0 only for a child that has not ended; an early exit would give its pid, and a
  // helper that is not a direct child would give -1.
  EXPECT_EQ(::waitpid(pending.helper(), &status, WNOHANG), 0);
  EXPECT_FALSE(fs::exists(out));

  pending.release();
  ASSERT_EQ(::waitpid(pending.helper(), &status, 0), pending.helper());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The kernel ends each argument in cmdline with a NUL, the last one too, hence the closing bar.
  // The space in the last argument shows that it was not split.
  EXPECT_EQ(readAll(out), "velmora-mail|-c|" + script + "|" + out.string() + "|--flag|two words|");
  fs::remove_all(tmpl);
}

TEST(Restart, AProgramThatCannotStartIsReportedBeforeAnythingEnds) {
  std::string tmpl = (fs::temp_directory_path() / "velmora-restart-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const fs::path notExecutable = fs::path(tmpl) / "plain";
  // A file created through ofstream gets no execute bit, so this one exists and is still refused.
  std::ofstream(notExecutable) << "#!/bin/sh\n";
  struct Case {
    std::string path;
    std::string error;
  };
  for (const auto& c : std::vector<Case>{{tmpl + "/missing", "failed to restart " + tmpl + "/missing: No such file or directory"},
                                         {notExecutable.string(), "failed to restart " + notExecutable.string() + ": Permission denied"},
                                         {tmpl, "failed to restart " + tmpl + ": Permission denied"}}) {
    try {
      prepareRestart(c.path, {"velmora-mail"});
      ADD_FAILURE() << c.path << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
  fs::remove_all(tmpl);
}

TEST(Restart, NamesTheRunningExecutableByItsRealPath) {
  const std::string path = runningExecutablePath();
  EXPECT_EQ(path, fs::canonical("/proc/self/exe").string());
}

}  // namespace
}  // namespace velmora::families
