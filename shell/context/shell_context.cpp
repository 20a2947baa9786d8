/*
 * Assembles the start-up context from compiled-in values and the asset store it is given. A
 * version that fails to parse throws before a context exists.
 */
#include "context/shell_context.h"

#include <stdexcept>

#include "context/window_icon_pixels.h"

namespace velmora {

ShellPackageInfo makeShellPackageInfo() {
  constexpr std::string_view kVersion = "1.0.0";
  auto version = parseSemVer(kVersion);
  if (!version) throw std::runtime_error("invalid package version " + std::string(kVersion));
  return {"Velmora Mail", *version, "Velmora", "Velmora Mail desktop client", "velmora-mail"};
}

// The image is a view of the compiled-in pixels and owns nothing.
RgbaImage defaultWindowIcon() { return {kDefaultWindowIconRgba, kDefaultWindowIconSize, kDefaultWindowIconSize}; }

ShellContext build_shell_context(EmbeddedAssetStore assets) {
  ShellConfig config = makeShellConfig(compiledBuildHosts());
  ShellPackageInfo packageInfo = makeShellPackageInfo();
  access::CommandAccessList accessList = access::buildProgramAccessList();
  // The values fill the members by position, so their order must follow the struct's.
  return ShellContext{std::move(config), std::move(packageInfo), std::move(accessList), defaultWindowIcon(),
                      std::nullopt, assets};
}

}  // namespace velmora
