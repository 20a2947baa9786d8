// The entry: the start-up sequence over the program's own seams.
#include <cstdio>
#include <cstdlib>

#include "startup/program_seams.h"
#include "startup/run_shell.h"
#include "window/gtk_window_system.h"
#include "window/shell_folders.h"
#include "window/single_instance.h"

namespace velmora::startup {

void run_shell() {
  // One instance per profile: a later start hands its command line to the running one,
  // which comes to the front, and ends here.
  window::GtkWindowSystemOptions options;
  const window::ShellFolders folders = window::shellFolders(access::SystemFolders::fromEnvironment(), options.dataFolderName);
  window::InstanceClaim claim = window::claimInstance(folders.instanceLock, window::currentCommandLine());
  if (claim.handedOver) {
    std::printf("Velmora Mail is already running for this profile; its window was brought to the front.\n");
    std::fflush(stdout);
    std::_Exit(0);
  }
  if (claim.heldElsewhere) {
    std::fprintf(stderr, "Velmora Mail is already running for this profile but does not answer: %s\n", claim.failure.c_str());
    std::_Exit(1);
  }
  if (!claim.listener) std::fprintf(stderr, "[shell] starting without the one-instance guard: %s\n", claim.failure.c_str());
  options.instance = std::move(claim.listener);
  int code = runShell(programSeams(options));
  std::fflush(stdout);
  std::fflush(stderr);
  // Leave without tearing down the engine's threads.
  std::_Exit(code);
}

void shell_main() { run_shell(); }

}  // namespace velmora::startup
