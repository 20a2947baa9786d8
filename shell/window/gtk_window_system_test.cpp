#include "window/gtk_window_system.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace velmora::window {
namespace {

// Runs the default main context until nothing is left to do; no display is needed for idle tasks.
void drainMainContext() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(GtkWindowSystemDeathTest, ATaskThatThrowsEndsTheProcessWith101AndItsText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    void (*task)();
    const char* expectedText;
  };
  const Case cases[] = {
      {"standard exception", [] { throw std::runtime_error("the mailbox index is gone"); },
       "fatal error in a task on the main thread: the mailbox index is gone"},
      {"anything else", [] { throw 42; }, "fatal error in a task on the main thread"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          GtkWindowSystem system;
          system.postToMain(c.task);
          drainMainContext();
          std::_Exit(0);
        },
        testing::ExitedWithCode(101), c.expectedText);
  }
}

TEST(GtkWindowSystem, TasksRunOnTheMainContextInTheOrderPosted) {
  GtkWindowSystem system;
  std::string order;
  system.postToMain([&] { order += "a"; });
  system.postToMain([&] { order += "b"; });
  drainMainContext();
  EXPECT_EQ(order, "ab");
}

}  // namespace
}  // namespace velmora::window
