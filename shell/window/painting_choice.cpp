/*
 * Picks CPU painting through an environment variable when no render node is found.
 */
#include "window/painting_choice.h"

#include <glib.h>

#include <string_view>
#include <system_error>

namespace velmora::window {

namespace {
constexpr const char* kCpuPainting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
}

bool hasGpuRenderNode(const std::filesystem::path& driDir) {
  std::error_code error;
  // A folder that is missing or cannot be read sets the error and ends the loop, which counts as
  // having no GPU.
  for (std::filesystem::directory_iterator entry(driDir, error), end; !error && entry != end; entry.increment(error)) {
    if (entry->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

void paintOnCpuWithoutGpu(const std::filesystem::path& driDir) {
  if (!hasGpuRenderNode(driDir)) g_setenv(kCpuPainting, "1", /*overwrite=*/FALSE);
}

}  // namespace velmora::window
