// What the app's main loop promises about the turn in which it reports Ready.
#include <gtk/gtk.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/gtk_loop.hpp"
#include "support/xvfb.hpp"

namespace {

using platform::RunEvent;
using platform::linux_impl::GtkLoop;

// Work put after Ready runs once the Ready handler has returned and before any work other
// threads handed to the loop: nothing the app is sent can reach a part still waiting to start.
TEST(GtkLoopOnX, WorkAfterReadyRunsBeforeAnythingHandedToTheLoop) {
  test_support::Xvfb x;
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  GtkLoop loop;
  std::vector<std::string> order;
  std::thread other([&] {
    ASSERT_TRUE(loop.post([&] {
      order.push_back("handed over");
      loop.request_exit(0);
    }));
  });
  other.join();
  loop.after_ready([&] { order.push_back("after ready"); });
  loop.after_ready([&] { order.push_back("after ready, second"); });
  const int status = loop.run([&](RunEvent event) {
    if (event == RunEvent::Ready) order.push_back("ready");
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(order, (std::vector<std::string>{"ready", "after ready", "after ready, second", "handed over"}));
}

}  // namespace
