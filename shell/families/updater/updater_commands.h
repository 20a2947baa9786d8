#pragma once
// The updater family's commands over the bridge: check, download, install and
// download_and_install. Checks and downloads run on a worker thread; the found
// release and the downloaded file are resources the page holds by id.
#include <memory>
#include <string>

#include "startup/updater_settings.h"
#include "window/command_family.h"

namespace velmora::families::updater {

struct UpdaterOptions {
  // Trusted beside the system's store. Only test builds set it.
  std::string extraCaFile;
  // The file an install replaces; empty for the running executable.
  std::string executablePath;
};

// Adds the commands to `family`, whose setup fills `settings`; the setup is
// wrapped so the commands also learn the shell they run in.
void addUpdaterCommands(window::CommandFamily& family, std::shared_ptr<const UpdaterSettings> settings,
                        UpdaterOptions options = {});

}  // namespace velmora::families::updater
