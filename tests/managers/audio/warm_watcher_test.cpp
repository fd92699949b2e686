// The microphone warm watcher on the simulated host and the test clock: which change
// names the pre-warm, when the pre-warm waits, what it leaves for the next open, and that
// it sleeps until an event unless a beat is owed.
#include <thread>

#include "manager_fixture.hpp"
#include "managers/audio/warm_watcher.hpp"
#include "platform/sim/sim_pet_system.hpp"
#include "platform/sim/sim_system.hpp"
#include "platform/sim/subscribers.hpp"
#include "support/wait.hpp"

namespace {

using namespace manager_test;
using managers::audio::WarmWatcher;
using std::chrono::seconds;

// The pet's side of the wake ticks, as a test drives it.
struct FakePet {
  std::atomic<bool> wants{false};
  std::atomic<int> ticks{0};
  platform::sim::Subscribers<> raised;

  void want(bool on) {
    if (!wants.exchange(on) && on) raised.notify();
  }
  managers::audio::PetWakeTicks ticks_option() {
    return {[this] { return wants.load(); }, [this] { ++ticks; },
            [this](std::function<void()> fn) { return raised.add(std::move(fn)); }};
  }
};

class WarmWatcherTest : public ManagerTest {
 protected:
  platform::sim::SimPermissions permissions{calls};
  FakePet pet;

  WarmWatcher watcher() { return WarmWatcher(*manager, env.clock, {&permissions, nullptr, pet.ticks_option()}, [] {}); }

  // A pass whose wait lets `during` change the world over 2 s of the test clock.
  bool beat(
      WarmWatcher& w, const std::function<void()>& during = [] {}) {
    return w.pass([&](auto) {
      env.clock.advance(seconds(2));
      during();
      return true;
    });
  }
  // The deadline the next pass waits with (none: until an event), its wait taking no time.
  std::optional<utils::Clock::Instant> next_wait(WarmWatcher& w) {
    std::optional<utils::Clock::Instant> seen;
    EXPECT_TRUE(w.pass([&](auto deadline) {
      seen = deadline;
      return true;
    }));
    return seen;
  }

  std::vector<std::string> warmed_devices() { return calls.details("audio.input_config_ranges"); }
};

TEST_F(WarmWatcherTest, TheFirstChangeThatAppliesNamesThePreWarm) {
  host.add_input(mic(2, "USB Mic"));
  struct Row {
    const char* name;
    std::function<void()> during;
    std::optional<std::string_view> expected;
  };
  auto wall_gap = [this](std::chrono::milliseconds gap) {
    const auto before = env.clock.wall_now() - seconds(2);
    env.clock.set_wall(before + gap);
  };
  const std::vector<Row> rows = {
      {"nothing changed", [] {}, std::nullopt},
      {"a device plugged in", [&] { host.add_input(mic(3, "Dock Mic")); }, "device list changed"},
      {"the same devices in another order",
       [&] {
         host.unplug(1);
         host.add_input(mic(1, "Desk Mic"));
       },
       "device list changed"},
      // Same ids in the same order: only the host's device-list generation tells.
      {"a microphone that went and came back under its id",
       [&] {
         host.unplug(2);
         host.add_input(mic(2, "USB Mic"));
       },
       "device list changed"},
      {"the default input moved", [&] { host.set_default_input(2); }, "default input changed"},
      {"the default input is gone", [&] { host.set_default_input(std::nullopt); }, "default input changed"},
      {"unplugging the default microphone", [&] { host.unplug(1); }, "device list changed"},
      {"the lid closed", [&] { lid.set(platform::LidState::Closed); }, "lid"},
      {"the device list became unreadable",
       [&] {
         calls.fail("audio.output_devices", utils::Error{"backend", "gone"});
       },
       "device list changed"},
      {"a minute asleep with a new device and a shut lid",
       [&] {
         wall_gap(seconds(60));
         host.add_input(mic(3, "Dock Mic"));
         lid.set(platform::LidState::Closed);
       },
       "wake"},
      {"a gap of exactly 12 s", [&] { wall_gap(seconds(12)); }, std::nullopt},
      {"a gap just over 12 s", [&] { wall_gap(seconds(12) + std::chrono::milliseconds(1)); }, "wake"},
      {"the wall clock set back", [&] { wall_gap(-seconds(3600)); }, std::nullopt},
  };
  make();
  for (const auto& row : rows) {
    // Each row starts from the same devices.
    host.unplug(1);
    host.unplug(2);
    host.unplug(3);
    host.add_input(mic(1, "Desk Mic"));
    host.add_input(mic(2, "USB Mic"));
    host.set_default_input(1);
    lid.set(platform::LidState::Open);
    calls.clear_failure("audio.output_devices");

    auto w = watcher();
    EXPECT_EQ(w.pending_reason(), "launch") << row.name;
    ASSERT_TRUE(beat(w, row.during)) << row.name;
    EXPECT_EQ(w.pending_reason(), row.expected) << row.name;
  }
}

TEST_F(WarmWatcherTest, WithMoreThan63DevicesOnlyTheDefaultInputAndTheLidAreWatched) {
  for (platform::AudioDeviceId id = 100; id < 163; ++id) host.add_output({id, "Out " + std::to_string(id)});
  make();
  auto w = watcher();
  ASSERT_TRUE(beat(w));
  ASSERT_TRUE(beat(w, [&] { host.add_input(mic(2, "USB Mic")); }));
  EXPECT_EQ(w.pending_reason(), std::nullopt);  // no list either time
  ASSERT_TRUE(beat(w, [&] { host.set_default_input(2); }));
  EXPECT_EQ(w.pending_reason(), "default input changed");
}

TEST_F(WarmWatcherTest, TheLaunchPreWarmChoosesTheConfigurationTheNextOpenUses) {
  host.add_input(mic(2, "USB Mic"));
  change([](auto& s) { s.selected_microphone = "USB Mic"; });
  make();
  auto w = watcher();
  ASSERT_TRUE(beat(w));
  EXPECT_EQ(logs.count("mic pre-warm (launch) in 0ns: device_resolve=0ns config=0ns"), 1u);
  EXPECT_EQ(w.pending_reason(), std::nullopt);
  EXPECT_EQ(warmed_devices(), std::vector<std::string>{"2"});
  EXPECT_FALSE(manager->stream_open());  // warming never opens the microphone

  ASSERT_TRUE(manager->try_start_recording("transcribe"));
  EXPECT_TRUE(host.stream_playing(2));
  EXPECT_EQ(warmed_devices(), std::vector<std::string>{"2"});  // the open took the warm choice
}

TEST_F(WarmWatcherTest, ThePreWarmWaitsForThePermissionAndAClosedStream) {
  change([](auto& s) { s.lazy_stream_close = true; });
  make();
  permissions.set_microphone(platform::MicStatus::NotDetermined);
  auto w = watcher();
  ASSERT_TRUE(beat(w));
  EXPECT_EQ(w.pending_reason(), "launch");
  EXPECT_FALSE(logs.contains("mic pre-warm"));
  permissions.set_microphone(platform::MicStatus::Authorised);

  // A recording and then the 30 s of its lazy close keep the stream open.
  ASSERT_TRUE(manager->try_start_recording("transcribe"));
  ASSERT_TRUE(beat(w, [&] { host.add_input(mic(2, "USB Mic")); }));
  EXPECT_EQ(w.pending_reason(), "device list changed");
  ASSERT_TRUE(manager->stop_recording("transcribe", manager->cancel_generation()));
  ASSERT_TRUE(beat(w, [&] { host.set_default_input(2); }));
  EXPECT_FALSE(logs.contains("mic pre-warm"));
  EXPECT_EQ(w.pending_reason(), "default input changed");  // the later reason replaced the earlier

  env.clock.advance(seconds(30));  // the lazy close parks the stream
  ASSERT_FALSE(manager->stream_open());
  ASSERT_TRUE(beat(w));
  EXPECT_EQ(logs.count("mic pre-warm (default input changed) in "), 1u);
  EXPECT_EQ(logs.count("mic pre-warm ("), 1u);
}

TEST_F(WarmWatcherTest, AlwaysOnDropsEveryReasonWithoutWarming) {
  change([](auto& s) { s.always_on_microphone = true; });
  make();
  ASSERT_TRUE(manager->open_at_start());
  auto w = watcher();
  ASSERT_TRUE(beat(w, [&] { lid.set(platform::LidState::Closed); }));
  EXPECT_EQ(w.pending_reason(), "lid");
  ASSERT_TRUE(beat(w));
  EXPECT_EQ(w.pending_reason(), std::nullopt);
  EXPECT_FALSE(logs.contains("mic pre-warm"));
}

TEST_F(WarmWatcherTest, AFailedPreWarmIsReportedInItsLineAndNotRetriedUntilTheNextChange) {
  auto broken = mic(2, "Broken Mic");
  broken.default_config.reset();
  host.add_input(broken);
  host.set_default_input(2);
  make();
  auto w = watcher();
  ASSERT_TRUE(beat(w));
  ASSERT_TRUE(beat(w));
  EXPECT_EQ(logs.count("mic pre-warm (launch) in 0ns: device_resolve=0ns config=0ns (failed: "), 1u);
  EXPECT_EQ(logs.count("mic pre-warm"), 1u);
}

TEST_F(WarmWatcherTest, OnlyAPetWaitingForTheUserOrAReasonWaitingForThePark_KeepsABeat) {
  change([](auto& s) { s.lazy_stream_close = true; });
  make();
  auto w = watcher();
  const auto in_2s = [&] { return std::optional(env.clock.now() + seconds(2)); };
  EXPECT_EQ(next_wait(w), std::nullopt);  // launch warmed, nothing owed: sleep until an event
  EXPECT_EQ(w.pending_reason(), std::nullopt);

  pet.want(true);
  EXPECT_EQ(next_wait(w), in_2s());
  pet.want(false);
  EXPECT_EQ(next_wait(w), std::nullopt);

  // A device change while the stream is open waits for the park, which nobody announces.
  ASSERT_TRUE(manager->try_start_recording("transcribe"));
  host.add_input(mic(2, "USB Mic"));
  EXPECT_EQ(next_wait(w), std::nullopt);  // this pass only notices the change
  EXPECT_EQ(next_wait(w), in_2s());
  ASSERT_TRUE(manager->stop_recording("transcribe", manager->cancel_generation()));
  env.clock.advance(seconds(30));  // the lazy close parks the stream
  ASSERT_FALSE(manager->stream_open());
  EXPECT_EQ(next_wait(w), std::nullopt);
  EXPECT_EQ(logs.count("mic pre-warm (device list changed)"), 1u);

  // A grant the platform announces is waited for without a beat.
  permissions.set_microphone(platform::MicStatus::NotDetermined);
  lid.set(platform::LidState::Closed);
  EXPECT_EQ(next_wait(w), std::nullopt);
  EXPECT_EQ(next_wait(w), std::nullopt);
  EXPECT_EQ(w.pending_reason(), "lid");
}

TEST_F(WarmWatcherTest, TheLoopSleepsUntilAnEventAndBeatsEveryTwoSecondsOnlyForThePet) {
  make();
  utils::StopFlag stop;
  platform::sim::SimPermissions grant{calls};
  grant.set_microphone(platform::MicStatus::NotDetermined);
  std::thread thread(
      [&] { managers::audio::warm_watcher_loop(*manager, env.clock, stop, {&grant, nullptr, pet.ticks_option()}); });
  auto logged = [&](std::string_view text) {
    return test_support::wait_until([&] { return logs.contains(text); }, {}, std::chrono::seconds(20),
                                    std::chrono::milliseconds(5));
  };
  // Each event reaches the watcher with the test clock standing still.
  grant.set_microphone(platform::MicStatus::Authorised);
  EXPECT_TRUE(logged("mic pre-warm (launch)"));
  host.add_input(mic(2, "USB Mic"));
  EXPECT_TRUE(logged("mic pre-warm (device list changed)"));
  host.set_default_input(2);
  EXPECT_TRUE(logged("mic pre-warm (default input changed)"));
  lid.set(platform::LidState::Closed);
  EXPECT_TRUE(logged("mic pre-warm (lid)"));
  EXPECT_EQ(pet.ticks.load(), 0);

  pet.want(true);
  for (int tick = 1; tick <= 3; ++tick) {
    ASSERT_TRUE(env.clock.wait_for_pending(1));
    EXPECT_EQ(env.clock.next_deadline() - env.clock.now(), seconds(2));
    // An event in between does not move the beat.
    host.add_output({20 + static_cast<platform::AudioDeviceId>(tick), "Headset"});
    env.clock.advance(seconds(1));
    EXPECT_EQ(pet.ticks.load(), tick - 1);
    env.clock.advance(seconds(1));
  }
  ASSERT_TRUE(env.clock.wait_for_pending(1));  // asleep again after the third tick
  EXPECT_EQ(pet.ticks.load(), 3);
  pet.want(false);
  env.clock.advance_to_next();  // the beat that finds the pet no longer waiting
  stop.stop();
  thread.join();
  EXPECT_EQ(pet.ticks.load(), 3);
}

TEST_F(WarmWatcherTest, TheSessionWakingFromSleepNamesThePreWarm) {
  make();
  platform::sim::SimSessionEvents session;
  WarmWatcher w(*manager, env.clock, {&permissions, &session, {}}, [] {});
  ASSERT_TRUE(beat(w));
  ASSERT_TRUE(beat(w, [&] { session.post({platform::SessionEvent::Kind::Sleep, true, {}}); }));
  EXPECT_EQ(w.pending_reason(), std::nullopt);  // going to sleep is not news yet
  ASSERT_TRUE(beat(w, [&] { session.post({platform::SessionEvent::Kind::Sleep, false, {}}); }));
  EXPECT_EQ(w.pending_reason(), "wake");
}

}  // namespace
