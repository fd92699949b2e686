// The keyboard diagnostic over the simulated event hub: what it counts in its window,
// with and without secure entry, and how long the window lasts.
#include "secure_input/diagnostic.hpp"

#include <gtest/gtest.h>

#include <future>

#include "logging/facility.hpp"
#include "platform/event_tap.hpp"
#include "platform/sim/sim_event_hub.hpp"
#include "platform/sim/sim_system.hpp"
#include "secure_input_fixture.hpp"

namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t KEY_A = 0x00;

// One simulated machine per run. The hub is given f.secure, so switching secure entry on changes
// which events reach a listener. f is declared first because permissions and hub are built from
// its members.
struct Diagnostic {
  secure_input_test::Fixture f;
  platform::sim::SimPermissions permissions{f.recorder};
  platform::sim::SimEventHub hub{f.recorder, &f.secure};
  utils::FakeClock clock;

  // Starts a run, lets `input` act once the listener is up, then moves the clock on in
  // 10 ms steps until the run answers.
  std::expected<secure_input::KeyboardDiagnosticReport, std::string> run(std::uint32_t secs,
                                                                         const std::function<void()>& input) {
    olvo_keys::Environment env{hub, permissions, clock};
    // The diagnostic blocks for its whole window, so it runs on a second thread while the test
    // thread acts as the user and moves the clock.
    auto done = std::async(std::launch::async, [&] {
      return secure_input::keyboard_diagnostic(env, f.secure, f.processes, secs);
    });
    // Input sent before the listener is up would not be counted. The second condition ends the
    // wait when the run answers without ever starting a listener, as it does without the grant.
    while (hub.live_taps() == 0 && done.wait_for(1ms) != std::future_status::ready) {
    }
    if (hub.live_taps() > 0) input();
    // A three-second window takes about 300 of these steps. The wait for a pending timer is
    // limited to 50 ms because a run that is just finishing may not register another one.
    while (done.wait_for(0ms) != std::future_status::ready) {
      (void)clock.wait_for_pending(1, 50ms);
      clock.advance(10ms);
    }
    return done.get();
  }

  // Produces two key presses and two releases, two modifier changes from the option key, and two
  // mouse events, the numbers the reports below are compared with.
  void type_a_twice_tap_option_and_click_back() {
    for (int i = 0; i < 2; ++i) {
      hub.press_key(KEY_A);
      hub.release_key(KEY_A);
    }
    hub.press_key(platform::tap_keys::OPTION_LEFT);
    hub.release_key(platform::tap_keys::OPTION_LEFT);
    hub.press_button(3);  // a side button: plain left and right clicks are no hotkey input
    hub.release_button(3);
  }
};

TEST(KeyboardDiagnostic, CountsWhatArrivesByKindOnly) {
  struct Case {
    std::string name;
    bool secure_entry;
    std::string expected;
  } cases[] = {
      {"plain typing: presses and releases arrive", false,
       R"({"secure_input_enabled":false,"culprit_pid":null,"culprit_name":null,"key_down":2,"key_up":2,)"
       R"("flags_changed":2,"mouse":2,"duration_ms":3000})"},
      {"another app holds secure entry: only modifiers and buttons", true,
       R"({"secure_input_enabled":true,"culprit_pid":412,"culprit_name":"Some","key_down":0,"key_up":0,)"
       R"("flags_changed":2,"mouse":2,"duration_ms":3000})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Diagnostic d;
    // Set before the run starts, so it holds for the whole window.
    d.f.secure.set_enabled(c.secure_entry);
    logging::CaptureSink logs;
    auto report = d.run(3, [&] { d.type_a_twice_tap_option_and_click_back(); });
    ASSERT_TRUE(report.has_value()) << report.error();
    EXPECT_EQ(secure_input::report_json(*report), c.expected);
    // The listener is removed by the time the report is returned.
    EXPECT_EQ(d.hub.live_taps(), 0u);
    EXPECT_TRUE(logs.contains(std::string("keyboard diagnostic: secure_input=") + (c.secure_entry ? "true" : "false")));
  }
}

TEST(KeyboardDiagnostic, SecureEntryCountsWhenOnAtTheEndOnly) {
  Diagnostic d;
  // Secure entry is off when the window opens and is still on when it closes; that is enough for
  // the report to say so and to name the process holding it.
  auto report = d.run(3, [&] { d.f.secure.set_enabled(true); });
  ASSERT_TRUE(report.has_value());
  EXPECT_TRUE(report->secure_input_enabled);
  EXPECT_EQ(report->culprit_pid, 412);

  // A separate machine, so neither the secure entry state nor the recorded calls of the first run
  // carry over.
  Diagnostic middle;
  auto only_middle = middle.run(3, [&] {
    middle.f.secure.set_enabled(true);
    // Pressed while secure entry is on, so it is lost: the count stays 0 although the report says
    // secure entry is off.
    middle.hub.press_key(KEY_A);
    middle.f.secure.set_enabled(false);
  });
  ASSERT_TRUE(only_middle.has_value());
  EXPECT_FALSE(only_middle->secure_input_enabled);
  EXPECT_EQ(only_middle->key_down, 0u);
  // With secure entry off at the end no process is run to look for a culprit.
  EXPECT_TRUE(middle.f.recorder.details("process.run").empty());
}

TEST(KeyboardDiagnostic, WithoutTheGrantThereIsNoReport) {
  Diagnostic d;
  // Without the grant no listener comes up, so run() skips the input and returns the error as soon
  // as the call ends.
  d.permissions.set_accessibility_trusted(false);
  auto report = d.run(3, [] {});
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error(),
            "Failed to create keyboard listener: Accessibility permission not granted. Please enable it in System "
            "Settings > Privacy & Security > Accessibility");
}

TEST(KeyboardDiagnostic, TheWindowIsClampedToThreeToThirtySeconds) {
  struct Case {
    std::optional<std::uint32_t> asked;
    // A missing value means 10 seconds, not the minimum; given values are pulled to the nearest
    // limit, so 0 becomes 3 and 45 becomes 30.
    std::uint32_t secs;
  } cases[] = {{std::nullopt, 10}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {17, 17}, {30, 30}, {45, 30}};
  for (const auto& c : cases) {
    EXPECT_EQ(secure_input::window_secs(c.asked), c.secs) << (c.asked ? std::to_string(*c.asked) : "absent");
  }
  Diagnostic d;
  // Ties the default to a real run: ten seconds asked for are reported as 10,000 ms on the fake
  // clock.
  auto report = d.run(secure_input::window_secs(std::nullopt), [] {});
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->duration_ms, 10'000u);
}

}  // namespace
