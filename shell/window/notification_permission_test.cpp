/*
 * Runs the reader and writer of the notification answer against real files in a temporary folder.
 * Each test gets a folder of its own, named after the test and removed afterwards, so no answer
 * carries over from one to the next.
 */
#include "window/notification_permission.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace velmora::window {
namespace {

class NotificationDecisionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is cleared but not created, so a write has to make the missing folders itself.
    dir_ = std::filesystem::temp_directory_path() /
           ("velmora-notify-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path() const { return (dir_ / "data" / "notification-permission").string(); }
  std::filesystem::path dir_;
};

TEST_F(NotificationDecisionTest, RoundTripsEachAnswerAndCreatesTheFolder) {
  EXPECT_EQ(readNotificationDecision(path()), NotificationDecision::Unset);
  ASSERT_TRUE(writeNotificationDecision(path(), NotificationDecision::Allowed));
  EXPECT_EQ(readNotificationDecision(path()), NotificationDecision::Allowed);
  ASSERT_TRUE(writeNotificationDecision(path(), NotificationDecision::Blocked));
  EXPECT_EQ(readNotificationDecision(path()), NotificationDecision::Blocked);
  // The word reached its place by a rename, so nothing is left under the temporary name.
  EXPECT_FALSE(std::filesystem::exists(path() + ".tmp"));
  ASSERT_TRUE(writeNotificationDecision(path(), NotificationDecision::Unset));
  EXPECT_EQ(readNotificationDecision(path()), NotificationDecision::Unset);
  EXPECT_FALSE(std::filesystem::exists(path()));
}

TEST_F(NotificationDecisionTest, AnythingElseInTheFileCountsAsUnanswered) {
  // The match is exact: case counts, and a longer word that begins with an answer is not that
  // answer.
  for (const char* content : {"", "yes", "ALLOWED", "allowedx"}) {
    std::filesystem::create_directories(std::filesystem::path(path()).parent_path());
    // The unnamed stream closes at the end of the statement, so the content is on disk before the
    // read.
    std::ofstream(path()) << content;
    EXPECT_EQ(readNotificationDecision(path()), NotificationDecision::Unset) << content;
  }
}

TEST_F(NotificationDecisionTest, AFailedWriteIsReportedAndKeepsNothing) {
  // A directory in the place of the temporary file makes opening it for writing fail, without
  // relying on file permissions, which would not stop a root user.
  std::filesystem::create_directories(path() + ".tmp");
  EXPECT_FALSE(writeNotificationDecision(path(), NotificationDecision::Allowed));
  EXPECT_EQ(readNotificationDecision(path()), NotificationDecision::Unset);
}

}  // namespace
}  // namespace velmora::window
