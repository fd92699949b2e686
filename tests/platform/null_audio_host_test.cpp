// The audio host of a run without a sound server: no devices and every device call
// refused with "not found".
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/null_audio_host.hpp"

namespace {

using platform::NullAudioHost;

// Runs the device calls of NullAudioHost from a table and expects one and the same error code,
// then checks that the listings succeed but are empty and that the remaining queries answer with
// nothing.
TEST(NullAudioHost, HasNoDevicesAndRefusesEveryDeviceCall) {
  NullAudioHost host;
  struct Row {
    const char* call;
    std::function<std::optional<std::string>()> error_code;  // none: succeeded
  };
  // Generic because the calls return different result types. A call that succeeds gives nullopt,
  // which never equals the expected code, so its row fails under its own name.
  auto code = [](const auto& result) -> std::optional<std::string> {
    if (result) return std::nullopt;
    return result.error().code;
  };
  // The lambdas hold `host` and `code` by reference and run only in the loop below, while both are
  // alive.
  const std::vector<Row> rows = {
      {"default_input", [&] { return code(host.default_input()); }},
      {"default_output", [&] { return code(host.default_output()); }},
      {"default_input_config", [&] { return code(host.default_input_config(1)); }},
      {"input_config_ranges", [&] { return code(host.input_config_ranges(1)); }},
      {"build_input_stream",
       [&] { return code(host.build_input_stream(1, platform::StreamConfig{}, nullptr, nullptr)); }},
      {"play", [&] { return code(host.play(std::nullopt, platform::PcmClip{}, 1.0F)); }},
      {"output_muted", [&] { return code(host.output_muted(1)); }},
      {"set_output_muted", [&] { return code(host.set_output_muted(1, true)); }},
  };
  for (const Row& row : rows) EXPECT_EQ(row.error_code(), std::string(platform::AUDIO_NOT_FOUND)) << row.call;
  // Having no devices is a valid answer, not an error. ASSERT guards the dereference that follows.
  ASSERT_TRUE(host.input_devices());
  EXPECT_TRUE(host.input_devices()->empty());
  ASSERT_TRUE(host.output_devices());
  EXPECT_TRUE(host.output_devices()->empty());
  EXPECT_FALSE(host.device_name(1));
  EXPECT_FALSE(host.nominal_sample_rate(1));
  EXPECT_FALSE(host.lists_audio_processes());
}

}  // namespace
