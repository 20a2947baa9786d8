// The process family: restart. Exiting is not offered to the page.
#include <iostream>
#include <memory>
#include <optional>

#include "families/family_factories.h"
#include "families/process/restart_launcher.h"

namespace velmora::families {

window::CommandFamily makeProcessFamily() {
  struct State {
    window::ShellHandle* shell = nullptr;
    std::optional<PendingRestart> pending;  // one restart per run
  };
  auto state = std::make_shared<State>();

  window::CommandFamily family;
  family.name = "process";
  family.setup = [state](window::ShellHandle& shell, const window::Json&) { state->shell = &shell; };
  family.commands["restart"] = [state](const window::Invocation& call) {
    if (!state->shell) throw window::CommandError("the process family is not set up");
    if (!state->pending) {
      try {
        const std::string executable = runningExecutablePath();
        state->pending.emplace(prepareRestart(executable, state->shell->commandLine()));
        std::cerr << "[process] restarting " << executable << '\n';
      } catch (const std::runtime_error& error) {
        // Nothing was started: keep running and let the page say so.
        std::cerr << "[process] " << error.what() << '\n';
        throw window::CommandError(error.what());
      }
    }
    call.resolve();
    // The helper starts the new instance once this one has ended.
    state->shell->requestExit(0);
  };
  return family;
}

}  // namespace velmora::families
