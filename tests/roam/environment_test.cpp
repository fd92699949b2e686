// What the pet learns of the machine, through the simulated platform: the start hold and
// the live marker, the managed switch, covering windows, calls and the battery.
#include <gtest/gtest.h>

#include "roam/pet_rig.hpp"

namespace {

using namespace std::chrono_literals;
using roam::RoamMsg;
using Kind = roam::RoamMsg::Kind;
using roam_test::PetRig;

// The two clock steps bracket the hold: after 59 s the pet is still off with Off::Kill and no
// marker, and one second more, 60 s in all, brings out both the pet and the file.
TEST(PetAvailability, StaysInForTheFirstMinuteThenComesOutWithItsLiveMarker) {
  PetRig rig;
  rig.start();
  const auto marker = rig.settings.folder / "pet_roam.live";
  rig.after(59s);
  EXPECT_EQ(rig.status().off, roam::brain::Off::Kill);
  EXPECT_FALSE(std::filesystem::exists(marker));
  rig.after(1s);
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_TRUE(rig.status().roaming);
  EXPECT_EQ(rig.level_fetches, 1) << "the day's level is fetched once out";

  // No clock step follows the change, so the marker must go as part of handling the setting, and
  // the reason reported is now the user's, not the start hold's.
  rig.change_settings([](settings::AppSettings& s) { s.pet_roam.enabled = false; });
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(rig.status().off, roam::brain::Off::User);
}

// The clock never moves in this test, so only the message can have ended the hold that otherwise
// lasts 60 s.
TEST(PetAvailability, AnAccountMessageEndsTheStartHoldEarly) {
  PetRig rig;
  rig.start();
  rig.send(RoamMsg{.kind = Kind::Account, .on = false});
  EXPECT_TRUE(rig.status().roaming);
}

// The settings leave the pet enabled, as the first test shows, so Off::Mdm can only come from the
// preference, which is set before the start.
TEST(PetAvailability, TheManagedSwitchWinsOverTheSettings) {
  PetRig rig;
  rig.sim.pet.preferences.set_bool("app.mirn.mac", "PetRoamDisabled", true);
  rig.start();
  rig.bring_out();
  EXPECT_EQ(rig.status().off, roam::brain::Off::Mdm);
  EXPECT_FALSE(std::filesystem::exists(rig.settings.folder / "pet_roam.live"));
}

TEST(PetAvailability, SwitchingOffAndOnAllowsTheDisplaysConnectedNow) {
  PetRig rig;
  rig.start();
  rig.bring_out();
  rig.sim.pet.displays.set_display_set({false, {"610-a032-0"}});
  rig.send(Kind::ScreensChanged);
  rig.after(1s);
  EXPECT_EQ(rig.status().hidden, roam::brain::Hidden::Display) << "a display the user has not allowed";
  // Changing the setting from off to on is what records the connected displays as allowed; the
  // saved file must already list the new one before the next clock step clears the hidden reason.
  rig.change_settings([](settings::AppSettings& s) { s.pet_roam.enabled = false; });
  rig.change_settings([](settings::AppSettings& s) { s.pet_roam.enabled = true; });
  EXPECT_EQ(rig.saved_file().displays, std::vector<std::string>{"610-a032-0"});
  rig.after(1s);
  EXPECT_FALSE(rig.status().hidden.has_value());
}

TEST(PetWindowScan, AWindowCoveringTheDisplayHidesThePet) {
  constexpr std::int32_t DOCK = 40;
  constexpr std::int32_t PLAYER = 77;
  // By position, the first field is the layer, and the window runs 900 high and 1440 wide from the
  // origin, which covers the whole display.
  const auto covering = [](std::int32_t pid, std::optional<double> alpha) {
    platform::WindowInfo w{0, 0, 900, pid, 0, 1440, alpha};
    return w;
  };
  struct Case {
    const char* name;
    std::vector<platform::WindowInfo> windows;
    bool hidden;
  };
  // Apart from the empty list, each row that expects no hiding changes one thing in the opaque
  // player's window: alpha 0, the Dock's pid, layer 20, or a top edge at 1 with height 899, which
  // still ends at 900 but leaves a gap. A missing alpha counts as opaque.
  const Case cases[] = {
      {"a video player, opaque", {covering(PLAYER, 1.0)}, true},
      {"a window that does not say its alpha", {covering(PLAYER, std::nullopt)}, true},
      {"a transparent overlay", {covering(PLAYER, 0.0)}, false},
      {"the Dock's window", {covering(DOCK, 1.0)}, false},
      {"a panel above the normal layer", {platform::WindowInfo{20, 0, 900, PLAYER, 0, 1440, 1.0}}, false},
      {"a window a little short of the display", {platform::WindowInfo{0, 1, 899, PLAYER, 0, 1440, 1.0}}, false},
      {"no windows", {}, false},
  };
  for (const auto& c : cases) {
    // A rig of its own keeps one row's windows and hidden state out of the next.
    PetRig rig;
    rig.sim.desktop.set_dock_pid(DOCK);
    rig.start();
    rig.bring_out();
    // Nothing is sent to announce the new list; the pet finds it as the clock moves on 3 s.
    rig.sim.desktop.set_window_list(c.windows);
    rig.after(3s);
    // An empty reason compares unequal to Fullscreen, so rows expecting no hiding pass here; the
    // later check is stricter and allows no reason at all.
    EXPECT_EQ(rig.status().hidden == roam::brain::Hidden::Fullscreen, c.hidden) << c.name;
    rig.sim.desktop.set_window_list(std::vector<platform::WindowInfo>{});
    rig.after(3s);
    EXPECT_FALSE(rig.status().hidden.has_value()) << c.name << ": the window went away";
  }
}

TEST(PetCallProbe, ACameraInUseHidesThePetOnlyWithHideOnCall) {
  for (bool hide_on_call : {true, false}) {
    PetRig rig;
    ASSERT_TRUE(rig.settings.store.update([&](settings::AppSettings& s) { s.pet_roam.hide_on_call = hide_on_call; }));
    rig.start();
    rig.bring_out();
    // With the setting off no watcher is registered, so the camera change below has nobody to
    // tell.
    EXPECT_EQ(rig.sim.pet.av.watchers(), hide_on_call ? 1U : 0U);
    rig.sim.pet.av.set_cameras({3}, {3});  // a watched camera posts a call probe
    rig.settle();
    EXPECT_EQ(rig.status().hidden == roam::brain::Hidden::Call, hide_on_call) << hide_on_call;
  }
}

// A microphone in use may be the app's own. Without a process list to tell whose it is, the signal
// means a call only if the app does not hold the microphone open all the time.
TEST(PetCallProbe, WithoutAProcessListTheMicrophoneCountsOnlyWhenTheAppKeepsItsOwnClosed) {
  struct Case {
    const char* name;
    bool process_list;
    bool always_on;
    bool call;
    bool mic_rule;
  };
  const Case cases[] = {
      {"process list", true, true, true, true},
      {"no process list, microphone opened on demand", false, false, true, true},
      {"no process list, microphone always on", false, true, false, false},
  };
  for (const auto& c : cases) {
    PetRig rig;
    rig.sim.pet.av.set_process_list_supported(c.process_list);
    // The microphone is in use in each row, so only the process list and the setting decide the
    // result.
    rig.sim.pet.av.set_mic_in_use(true);
    ASSERT_TRUE(rig.settings.store.update([&](settings::AppSettings& s) { s.always_on_microphone = c.always_on; }));
    rig.start();
    rig.bring_out();
    EXPECT_EQ(rig.status().hidden == roam::brain::Hidden::Call, c.call) << c.name;
    EXPECT_EQ(rig.status().mic_rule, c.mic_rule) << c.name;
  }
}

TEST(PetCallProbe, AProbeDuringARecordingWaitsForTheQuietWindowToEnd) {
  PetRig rig;
  rig.start();
  rig.bring_out();
  // The recording must start before the microphone is reported in use, or the probe would run at
  // once and find a call.
  rig.recording(true);
  rig.sim.pet.av.set_mic_in_use(true);
  rig.settle();
  EXPECT_FALSE(rig.state().call) << "deferred";
  rig.recording(false);
  // Ending the recording is not enough by itself: the deferred probe runs only once the quiet
  // window has passed, and 3 s is long enough for that.
  rig.after(3s);
  EXPECT_TRUE(rig.state().call);
}

TEST(PetBattery, LowBelowTwentyPercentOnBatteryOrInLowPowerMode) {
  struct Case {
    const char* name;
    platform::PowerReport report;
    bool low;
  };
  // The limit is exclusive: 0.19 is low and 0.20 is not. The last row gives no battery at all, so
  // low-power mode is enough by itself.
  const Case cases[] = {
      {"19 % on battery", {.laptop = true, .battery_fraction = 0.19}, true},
      {"20 % on battery", {.laptop = true, .battery_fraction = 0.20}, false},
      {"on mains power", {.laptop = true}, false},
      {"a desktop in low-power mode", {.low_power_mode = true}, true},
  };
  for (const auto& c : cases) {
    PetRig rig;
    rig.start();
    rig.bring_out();
    rig.sim.power.set_report(c.report);  // the power observer posts Power
    rig.settle();
    EXPECT_EQ(rig.state().low_battery, c.low) << c.name;
  }
}

TEST(PetObservers, ForwardOnlyWhileThePetIsOut) {
  PetRig rig;
  rig.start();
  rig.bring_out();
  // This first event proves that the observer delivers while the pet is out, so the missing app
  // name further down means it was dropped and not that the path is broken.
  rig.sim.pet.session.post({platform::SessionEvent::Kind::ScreenLock, true, {}});
  rig.settle();
  EXPECT_TRUE(rig.state().locked);

  rig.change_settings([](settings::AppSettings& s) { s.pet_roam.enabled = false; });
  rig.sim.pet.session.post({platform::SessionEvent::Kind::AppActivated, false, "com.example.editor"});
  rig.settle();
  EXPECT_NE(rig.state().front_app, "com.example.editor") << "dropped while the pet is in";
}

}  // namespace
