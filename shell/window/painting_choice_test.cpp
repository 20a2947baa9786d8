/*
 * Tests the search for a render node and the environment variable that follows from it, with a
 * temporary folder standing in for the device folder. The variable belongs to the whole process,
 * so the fixture clears it before and after each test.
 */
#include "window/painting_choice.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <fstream>
#include <string>

namespace velmora::window {
namespace {

namespace fs = std::filesystem;

class PaintingChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    dri_ = fs::temp_directory_path() / ("velmora-dri-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dri_);
    g_unsetenv(kVariable);
  }
  void TearDown() override {
    fs::remove_all(dri_);
    g_unsetenv(kVariable);
  }
  // An ordinary file is enough, since the search looks only at names.
  void addDevice(const std::string& name) { std::ofstream(dri_ / name).put('\0'); }
  static const char* variable() { return g_getenv(kVariable); }

  static constexpr const char* kVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
  fs::path dri_;
};

TEST_F(PaintingChoice, FindsARenderNodeAmongTheDevices) {
  EXPECT_FALSE(hasGpuRenderNode(dri_));
  addDevice("card0");
  EXPECT_FALSE(hasGpuRenderNode(dri_)) << "a display card alone renders nothing for us";
  addDevice("renderD128");
  EXPECT_TRUE(hasGpuRenderNode(dri_));
  // A missing folder is an answer, not an error: no render node.
  EXPECT_FALSE(hasGpuRenderNode(dri_ / "missing"));
}

TEST_F(PaintingChoice, PaintsOnTheCpuOnlyWithoutAGpu) {
  addDevice("renderD128");
  paintOnCpuWithoutGpu(dri_);
  // With a render node the variable is not touched at all, rather than set to "0".
  EXPECT_EQ(variable(), nullptr);

  paintOnCpuWithoutGpu(dri_ / "missing");
  ASSERT_NE(variable(), nullptr);
  EXPECT_STREQ(variable(), "1");
}

TEST_F(PaintingChoice, KeepsTheUsersOwnChoice) {
  // Even "0", the opposite of what would be set here, has to survive although no GPU is found.
  g_setenv(kVariable, "0", TRUE);
  paintOnCpuWithoutGpu(dri_ / "missing");
  EXPECT_STREQ(variable(), "0");
}

}  // namespace
}  // namespace velmora::window
