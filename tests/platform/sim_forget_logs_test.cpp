// A long run on the simulated platform forgets what its facilities logged, so that only the
// app can grow.
#include <gtest/gtest.h>

#include "platform/sim/sim_platform.hpp"

namespace {

TEST(SimLogs, ForgettingDropsEveryLog) {
  platform::sim::SimPlatform sim{std::nullopt, "/opt/mirn/mirn"};
  sim.desktop.focus({"com.example.notes", 501, "AXTextField", "", ""});
  (void)sim.reachability.can_route("", "speech.example.com");
  auto keys = sim.desktop.keys.create();
  ASSERT_TRUE(keys);
  ASSERT_TRUE((*keys)->unicode_click("a"));
  ASSERT_FALSE(sim.recorder.ops().empty());
  ASSERT_FALSE(sim.reachability.probes().empty());
  ASSERT_FALSE(sim.desktop.key_log().empty());

  sim.forget_logs();
  EXPECT_TRUE(sim.recorder.ops().empty());
  EXPECT_TRUE(sim.reachability.probes().empty());
  EXPECT_TRUE(sim.desktop.key_log().empty());
}

}  // namespace
