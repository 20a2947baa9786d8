/*
 * Plays both starts inside one process, which works because each claimInstance call opens the lock
 * file anew and flock treats separate opens as rivals. Where the owner has to act in the meantime,
 * the later start runs on a std::async thread while the test thread serves or closes the listener.
 * Each test has its own temporary folder, so lock paths, and the socket names made from them,
 * differ between tests.
 */
#include "window/single_instance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>

#include <filesystem>
#include <future>

namespace velmora::window {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "velmora-instance-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in tmpl, so root can be set only after it.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    lock = (root / "state" / "instance.lock").string();
  }
  void TearDown() override { fs::remove_all(root); }

  // Serves requests on the listener until the later start has its answer.
  static std::vector<std::vector<std::string>> serveUntil(InstanceListener& listener, std::future<InstanceClaim>& later) {
    std::vector<std::vector<std::string>> taken;
    while (later.wait_for(0ms) != std::future_status::ready) {
      pollfd p{listener.fd(), POLLIN, 0};
      // The 50 ms limit brings the loop back to check the future when no further request comes.
      if (::poll(&p, 1, 50) > 0) {
        if (auto request = listener.takeRequest()) taken.push_back(*request);
      }
    }
    return taken;
  }

  fs::path root;
  std::string lock;
};

TEST_F(SingleInstanceTest, ALaterStartHandsItsCommandLineToTheFirstAndEnds) {
  InstanceClaim first = claimInstance(lock, {"velmora-mail"});
  ASSERT_TRUE(first.listener) << first.failure;

  auto later = std::async(std::launch::async, [&] { return claimInstance(lock, {"velmora-mail", "mailto:a@b.example"}); });
  const auto taken = serveUntil(*first.listener, later);
  const InstanceClaim second = later.get();
  EXPECT_TRUE(second.handedOver);
  EXPECT_FALSE(second.listener);
  EXPECT_EQ(taken, (std::vector<std::vector<std::string>>{{"velmora-mail", "mailto:a@b.example"}}));

  // Another profile is another instance.
  InstanceClaim other = claimInstance((root / "other" / "instance.lock").string(), {});
  EXPECT_TRUE(other.listener) << other.failure;
}

TEST_F(SingleInstanceTest, AnInstanceThatDoesNotAnswerKeepsTheProfileAndOneThatEndsHandsItOver) {
  InstanceClaim first = claimInstance(lock, {});
  ASSERT_TRUE(first.listener);

  // Held, but nobody takes the request: the later start must not run beside it.
  const InstanceClaim stuck = claimInstance(lock, {}, 300ms);
  // The connection succeeds from the listen backlog without takeRequest, so the attempt ends only
  // when the wait for a reply runs out, by then past the 300 ms.
  EXPECT_FALSE(stuck.listener);
  EXPECT_FALSE(stuck.handedOver);
  EXPECT_TRUE(stuck.heldElsewhere);

  // A restart: the new process starts while the old one is still ending.
  auto restarted = std::async(std::launch::async, [&] { return claimInstance(lock, {}, 5s); });
  std::this_thread::sleep_for(200ms);
  // Closing the socket ends the waiting connection without an "ok", so the later start's attempt
  // fails and a following round finds the lock free.
  first.listener.reset();
  const InstanceClaim next = restarted.get();
  EXPECT_TRUE(next.listener) << next.failure;
  EXPECT_FALSE(next.handedOver);
}

}  // namespace
}  // namespace velmora::window
