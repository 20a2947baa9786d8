// The entry: the start-up sequence over the program's own seams.
#include <cstdio>
#include <cstdlib>

#include "startup/program_seams.h"
#include "startup/run_shell.h"

namespace velmora::startup {

void run_shell() {
  int code = runShell(programSeams());
  std::fflush(stdout);
  std::fflush(stderr);
  // Leave without tearing down the engine's threads.
  std::_Exit(code);
}

void shell_main() { run_shell(); }

}  // namespace velmora::startup
