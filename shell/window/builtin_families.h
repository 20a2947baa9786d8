#pragma once
// Built-in families that need no window: app, event, resources, image, menu.
// The window and webview families query live windows and live with the GTK
// layer (gtk_families.h); path lives with the program's families.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "window/command_family.h"
#include "window/resource_table.h"

namespace velmora {
struct ShellPackageInfo;
struct ShellConfig;
}  // namespace velmora

namespace velmora::window {

// The version of this window-shell layer, reported by "shell_version".
std::string windowShellVersion();

// version, name, identifier, bundle_type, shell_version, register_listener, remove_listener.
CommandFamily makeAppFamily(const ShellHandle& shell);
// listen, unlisten, emit, emit_to: events between the pages' listeners. A listener lives
// as long as the page that made it, and only that page removes it.
CommandFamily makeEventFamily(ResourceTable& resources);
// close: drops a resource the page holds.
CommandFamily makeResourcesFamily(ResourceTable& resources);
// An image as the image family holds it: RGBA, 8 bits per channel, rows from the top.
struct RgbaPixels {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
// Decodes an image file's bytes (PNG, ICO, ...); nothing when it is not one.
using ImageDecoder = std::function<std::optional<RgbaPixels>(const std::string& bytes)>;

// Largest image file from_path reads.
inline constexpr std::uint64_t kMaxImageFileBytes = 32ull * 1024 * 1024;
// new, from_bytes, from_path, size, rgba: images as resources. from_path reads
// and decodes on the family's own thread and answers from there.
CommandFamily makeImageFamily(ResourceTable& resources, ImageDecoder decode);
// The application menu's commands over menus that are kept but not drawn
// (the GTK window shell draws them: WindowSystem::makeMenuFamily).
CommandFamily makeMenuFamily();

}  // namespace velmora::window
