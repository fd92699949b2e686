// What the fn key does, from the system's preference tool: its answer read as a number
// 0 to 255, anything else unknown, and unknown on a desktop without the tool.
#include <gtest/gtest.h>

#include "platform/sim/recorder.hpp"
#include "platform/sim/sim_clock.hpp"
#include "platform/sim/sim_process_runner.hpp"
#include "shortcut/fn_usage.hpp"

namespace {

using shortcut::fn_usage_type;
using shortcut::parse_fn_usage;

TEST(FnUsageType, ReadsTheToolsAnswerAsAByte) {
  const std::pair<const char*, std::optional<std::uint8_t>> rows[] = {
      {"2\n", 2}, {"0", 0}, {" +255 \n", 255}, {"007", 7}, {"-1\n", std::nullopt}, {"256", std::nullopt},
      {"", std::nullopt}, {"\n", std::nullopt}, {"+", std::nullopt}, {"++2", std::nullopt}, {"2.0", std::nullopt},
      {"two", std::nullopt}, {"2 3", std::nullopt}, {"\xff", std::nullopt},
  };
  for (const auto& [output, expected] : rows) EXPECT_EQ(parse_fn_usage(output), expected) << output;
}

TEST(FnUsageType, AsksTheToolAndTakesOnlyACleanExit) {
  platform::sim::SimClock clock;
  platform::sim::Recorder recorder{clock};
  platform::sim::SimProcessRunner tool{recorder};
  EXPECT_EQ(fn_usage_type(&tool), std::nullopt);  // the tool cannot be started
  tool.script("/usr/bin/defaults", {"2\n", 0, std::nullopt});
  EXPECT_EQ(fn_usage_type(&tool), 2);
  EXPECT_EQ(recorder.details("process.run").back(),
            "/usr/bin/defaults read com.apple.HIToolbox AppleFnUsageType");
  tool.script("/usr/bin/defaults", {"2\n", 1, std::nullopt});  // the preference is not set
  EXPECT_EQ(fn_usage_type(&tool), std::nullopt);
  tool.script("/usr/bin/defaults", {"2\n", std::nullopt, 9});
  EXPECT_EQ(fn_usage_type(&tool), std::nullopt);
  EXPECT_EQ(fn_usage_type(nullptr), std::nullopt);
}

}  // namespace
