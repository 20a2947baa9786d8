#pragma once

#include <filesystem>

namespace velmora::window {

// Whether the machine has a GPU render node (a renderD* device under `driDir`).
bool hasGpuRenderNode(const std::filesystem::path& driDir = "/dev/dri");

// Without a GPU, WebKit's GPU painter runs through software OpenGL and takes two to three times
// longer a frame than its CPU painter, so the web views paint on the CPU there. A choice the
// user made in the environment stands. Call before the first web view exists: the web process
// reads it once, from the environment it inherits.
void paintOnCpuWithoutGpu(const std::filesystem::path& driDir = "/dev/dri");

}  // namespace velmora::window
