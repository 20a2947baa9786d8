#pragma once
// What the context-creation thread hands to the main thread: configuration,
// package information, access list, default window icon and asset store.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "context/access/command_access_list.h"
#include "context/asset_store.h"
#include "context/semver.h"
#include "context/shell_config.h"

namespace velmora {

struct ShellPackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string packageName;
};

// Throws std::runtime_error when the compiled-in version does not parse.
ShellPackageInfo makeShellPackageInfo();

// RGBA, 8 bits per channel, rows from the top.
struct RgbaImage {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The 32 x 32 window icon, decoded into pixels when the program was built.
RgbaImage defaultWindowIcon();

struct ShellContext {
  ShellConfig config;
  ShellPackageInfo packageInfo;
  // Read-only after the hand-over; checked on every command call.
  access::CommandAccessList accessList;
  RgbaImage defaultWindowIcon;
  std::optional<RgbaImage> appIcon;  // none
  EmbeddedAssetStore assets;
};

// Builds the context in order: configuration, package information, access
// list, icon and assets. Reads nothing but its argument and compiled-in
// constants. Throws on a value that does not parse (a fatal start-up error).
ShellContext build_shell_context(EmbeddedAssetStore assets);

}  // namespace velmora
