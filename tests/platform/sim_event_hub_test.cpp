// The simulated session's input path: taps newest first, swallowing, switching taps off
// and on, invalidation, refusal, the combined flags and the press counters.
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/error_codes.hpp"
#include "platform/sim/sim_event_hub.hpp"
#include "utils/error_codes.hpp"

namespace {

using namespace platform;
using platform::sim::SimEventHub;

// A tap whose run loop lives on its own thread and records what it sees.
class RunningTap {
 public:
  // The handler keeps a reference to seen, so the caller's vector must outlive this object: tests
  // declare the vector first and the tap after it. Each event is stored before the fixed answer
  // goes back, so a test can compare what a tap saw with what the hub returned.
  RunningTap(SimEventHub& hub, TapVerdict answer, std::vector<TapEvent>& seen) {
    auto port = hub.create_tap([answer, &seen](const TapEvent& e) {
      seen.push_back(e);
      return answer;
    });
    EXPECT_TRUE(port.has_value());
    port_ = std::move(*port);
    // The run loop blocks its thread, so it gets one of its own and the test thread stays free to
    // press keys.
    thread_ = std::thread([this] { port_->run(); });
  }
  // The order matters: join waits for run() to return, and stop() is what ends it. Only after the
  // join are the members destroyed, so the port outlives the loop that uses it.
  ~RunningTap() {
    port_->stop();
    thread_.join();
  }
  EventTapPort& port() { return *port_; }

 private:
  std::unique_ptr<EventTapPort> port_;
  std::thread thread_;
};

// Members are built in declaration order and each takes the one before it, so the clock must come
// first and the hub last. Destruction runs the other way, which leaves the recorder alive while
// the hub ends.
struct Hub {
  sim::SimClock clock;
  sim::Recorder recorder{clock};
  SimEventHub hub{recorder};
};

TEST(SimEventHub, NewestTapDecidesFirstAndSwallowedEventsGoNoFurther) {
  Hub h;
  std::vector<TapEvent> older_seen, newer_seen;
  RunningTap older(h.hub, TapVerdict::Pass, older_seen);
  RunningTap newer(h.hub, TapVerdict::Swallow, newer_seen);
  // The tap created last answers first. Its Swallow is the result of the press, and neither the
  // older tap nor the delivered list sees the event.
  EXPECT_EQ(h.hub.press_key(0x00), TapVerdict::Swallow);
  EXPECT_EQ(newer_seen.size(), 1u);
  EXPECT_TRUE(older_seen.empty());
  EXPECT_TRUE(h.hub.delivered().empty());

  newer.port().enable(false);
  EXPECT_EQ(h.hub.release_key(0x00), TapVerdict::Pass);
  // The fields of a TapEvent here are type, key code, flags and mouse button. The older tap's list
  // holds the release alone, because the press was swallowed before it.
  EXPECT_EQ(older_seen, (std::vector<TapEvent>{{TapEventType::KeyUp, 0x00, 0, 0}}));
  EXPECT_EQ(h.hub.delivered(), older_seen);
}

TEST(SimEventHub, KeysKeepTheCombinedFlagsAndCounters) {
  Hub h;
  std::vector<TapEvent> seen;
  RunningTap tap(h.hub, TapVerdict::Pass, seen);
  h.hub.press_key(tap_keys::SHIFT_RIGHT);
  h.hub.press_key(tap_keys::FUNCTION);
  h.hub.press_key(tap_keys::CAPS_LOCK);
  h.hub.release_key(tap_keys::CAPS_LOCK);  // the lock stays
  h.hub.press_key(0x31);
  h.hub.press_key(0x31);  // auto-repeat
  EXPECT_EQ(h.hub.combined_flags(), tap_flags::SHIFT | tap_flags::SECONDARY_FN | tap_flags::ALPHA_SHIFT);
  h.hub.press_button(0);
  h.hub.press_button(1);
  h.hub.press_button(3);
  h.hub.release_key(tap_keys::SHIFT_RIGHT);
  // Caps Lock toggles on presses: the first set ALPHA_SHIFT, its release changed nothing, and this
  // second press clears it.
  h.hub.press_key(tap_keys::CAPS_LOCK);
  EXPECT_EQ(h.hub.combined_flags(), tap_flags::SECONDARY_FN);
  const std::uint64_t held = tap_flags::SHIFT | tap_flags::SECONDARY_FN | tap_flags::ALPHA_SHIFT;
  // Eleven calls give ten events, since releasing Caps Lock reports none. Modifier keys arrive as
  // FlagsChanged and not as KeyDown, which is why the KeyDown counter below is 2, for the two
  // presses of 0x31. Each row carries the flags as they are after its own change.
  const std::vector<TapEvent> expected = {
      {TapEventType::FlagsChanged, tap_keys::SHIFT_RIGHT, tap_flags::SHIFT, 0},
      {TapEventType::FlagsChanged, tap_keys::FUNCTION, tap_flags::SHIFT | tap_flags::SECONDARY_FN, 0},
      {TapEventType::FlagsChanged, tap_keys::CAPS_LOCK, held, 0},
      {TapEventType::KeyDown, 0x31, held, 0},
      {TapEventType::KeyDown, 0x31, held, 0},
      {TapEventType::LeftMouseDown, 0, held, 0},
      {TapEventType::RightMouseDown, 0, held, 1},
      {TapEventType::OtherMouseDown, 0, held, 3},
      {TapEventType::FlagsChanged, tap_keys::SHIFT_RIGHT, tap_flags::SECONDARY_FN | tap_flags::ALPHA_SHIFT, 0},
      {TapEventType::FlagsChanged, tap_keys::CAPS_LOCK, tap_flags::SECONDARY_FN, 0},
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(h.hub.event_counter(TapEventType::KeyDown), 2u);
  EXPECT_EQ(h.hub.event_counter(TapEventType::LeftMouseDown), 1u);
  EXPECT_EQ(h.hub.event_counter(TapEventType::RightMouseDown), 1u);
  EXPECT_EQ(h.hub.event_counter(TapEventType::OtherMouseDown), 1u);
}

TEST(SimEventHub, SwitchedOffTapsGetOnlyTheNoticeAndInvalidTapsNothing) {
  Hub h;
  std::vector<TapEvent> seen;
  RunningTap tap(h.hub, TapVerdict::Swallow, seen);
  h.hub.disable_taps();
  // This tap swallows whatever it is asked about, so Pass shows that it was not asked.
  EXPECT_EQ(h.hub.press_key(0x00), TapVerdict::Pass);
  h.hub.send_disable_notice(TapEventType::TapDisabledByTimeout);
  EXPECT_EQ(seen, (std::vector<TapEvent>{{TapEventType::TapDisabledByTimeout, 0, 0, 0}}));
  tap.port().enable(true);
  EXPECT_EQ(h.hub.release_key(0x00), TapVerdict::Swallow);
  h.hub.invalidate_taps();
  EXPECT_FALSE(tap.port().valid());
  EXPECT_EQ(h.hub.press_key(0x00), TapVerdict::Pass);
  // The two are the timeout notice and the key release; neither press reached the tap.
  EXPECT_EQ(seen.size(), 2u);
}

TEST(SimEventHub, RefusesTapsOnRequestAndForgetsClosedOnes) {
  Hub h;
  h.recorder.fail("event_tap.create", PlatformError(utils::REFUSED));
  auto refused = h.hub.create_tap([](const TapEvent&) { return TapVerdict::Swallow; });
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, utils::REFUSED);
  // The injected failure stays in force until it is cleared, and would refuse the tap created
  // next.
  h.recorder.clear_failure("event_tap.create");
  {
    std::vector<TapEvent> seen;
    RunningTap tap(h.hub, TapVerdict::Swallow, seen);
    EXPECT_EQ(h.hub.live_taps(), 1u);
  }
  EXPECT_EQ(h.hub.live_taps(), 0u);
  EXPECT_EQ(h.hub.press_key(0x00), TapVerdict::Pass);
  // The refused attempt is recorded as well as the successful one, hence two.
  EXPECT_EQ(h.recorder.details("event_tap.create").size(), 2u);
}

// A tap owner that ends after the session's hub (a thread still tearing down) drops its
// port safely (an address-sanitised build reports the old fault).
TEST(SimEventHub, APortDroppedAfterTheHubIsGoneLeavesNothing) {
  // The clock and the recorder stay alive to the end of the test; only the hub goes before its
  // port.
  sim::SimClock clock;
  sim::Recorder recorder{clock};
  auto hub = std::make_unique<SimEventHub>(recorder);
  auto port = hub->create_tap([](const TapEvent&) { return TapVerdict::Pass; });
  ASSERT_TRUE(port.has_value());
  hub.reset();
  port->reset();
}

}  // namespace

// Pages and logs receive these bytes; a renamed constant must not change them.
TEST(PlatformErrorCodes, KeepTheirTexts) {
  EXPECT_STREQ(platform::UNSUPPORTED, "unsupported");
  EXPECT_STREQ(platform::UNKNOWN, "unknown");
  EXPECT_STREQ(platform::CLOSED, "closed");
  EXPECT_STREQ(platform::NOT_READY, "not_ready");
  EXPECT_STREQ(platform::MAIN_THREAD, "main_thread");
  EXPECT_STREQ(platform::NOT_TRUSTED, "not_trusted");
  EXPECT_STREQ(platform::SPAWN, "spawn");
  EXPECT_STREQ(platform::UNKNOWN_KEY, "unknown_key");
  EXPECT_STREQ(platform::INVALID_TEXT, "invalid_text");
}
