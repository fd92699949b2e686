// The pet thread's handling of the messages other parts post: the garden level and the
// account, the daily level fetch, the off switch, the displays the user allows, the
// camera and microphone listeners, the settings the pet follows, and the half hour out
// that forgives the counted crashes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "roam/pet_rig.hpp"
#include "roam/saved/state_file.hpp"

namespace {

using namespace std::chrono_literals;
using roam::RoamMsg;
using Kind = roam::RoamMsg::Kind;
using roam_test::PetRig;

// A pet that has greeted already, so that nothing of the greeting is in the way.
void greeted(PetRig& rig) {
  // Has to be written before start for the pet to find it. A failed ASSERT in here ends this
  // helper only; the test that called it goes on.
  roam::SavedState saved;
  saved.intro_done = true;
  ASSERT_TRUE(roam::save_roam_state(saved, rig.settings.folder / "pet_roam.json").has_value());
}

std::string file_text(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty text and raises no failure.
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PetCrashGuard, HalfAnHourOutForgivesTheCountedCrashes) {
  PetRig rig;
  roam::SavedState saved;
  saved.crashes = 1;
  ASSERT_TRUE(roam::save_roam_state(saved, rig.settings.folder / "pet_roam.json").has_value());
  rig.start();
  rig.bring_out();
  ASSERT_TRUE(rig.status().roaming) << "one counted crash does not rest the pet";
  // One second short of the half hour (1800 s): the count must still stand, and the next second
  // clears it.
  rig.after(1799s);
  EXPECT_EQ(rig.saved_file().crashes, 1U);
  rig.after(1s);
  EXPECT_EQ(rig.saved_file().crashes, 0U);
}

TEST(PetGarden, TheLevelIsStoredDrawnAndARiseIsCheered) {
  PetRig rig([](PetRig& r) { greeted(r); });
  rig.start();
  rig.bring_out();
  struct Step {
    std::uint64_t level;
    int aura;
    std::optional<bool> cheer;  // absent: the last rise's cheer may still be under way
    std::int64_t pets_level;
  };
  // The first level learned is no rise; a lower one is the service's word for the aura,
  // while the pet's own copy keeps the highest.
  const Step steps[] = {{3, 1, false, 3}, {8, 3, true, 8}, {2, 1, std::nullopt, 8}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.level);
    // Lets some time pass between two levels, so that each is judged apart from the one before.
    rig.after(5s);
    rig.send(RoamMsg{.kind = Kind::Level, .level = s.level});
    // The file keeps the level last received, even when it fell: 3, 8, then 2. The pet's own
    // state, checked last, stays at 8.
    EXPECT_EQ(rig.saved_file().level, s.level);
    ASSERT_FALSE(rig.frames.empty());
    EXPECT_EQ(rig.frames.back().render.aura, s.aura);
    // A cheer may be waiting still or be on screen already, depending on what the pet was doing,
    // so either counts.
    const bool cheered = rig.state().cheer_pending || rig.frames.back().render.pose == roam::brain::Pose::Cheer;
    if (s.cheer) {
      EXPECT_EQ(cheered, *s.cheer);
    }
    EXPECT_EQ(rig.state().level, s.pets_level);
  }
}

TEST(PetGarden, TheLevelIsFetchedOnceADayAndAgainForAnotherAccount) {
  PetRig rig;
  rig.start();
  rig.bring_out();
  // Coming out has already fetched once; the counts in the table go on from there.
  EXPECT_EQ(rig.level_fetches, 1);
  rig.send(RoamMsg{.kind = Kind::Level, .level = 4});

  // The steps run in order on one rig, so fetches is a running total and each step starts from
  // what the last one left. Moving a row changes the numbers of those after it.
  struct Step {
    const char* name;
    std::function<void()> act;
    int fetches;
    std::optional<std::uint64_t> stored;
  };
  // In an Account message, on tells whether the account is another one. Another account and a
  // sign-out both drop the stored level and fetch at once, without waiting for the day to pass. It
  // stays absent in the later rows because no Level message answers those fetches.
  const Step steps[] = {
      {"the same account again", [&] { rig.send(RoamMsg{.kind = Kind::Account, .on = false}); }, 1, 4},
      {"a settings change within the day", [&] { rig.send(Kind::SettingsChanged); }, 1, 4},
      {"another account", [&] { rig.send(RoamMsg{.kind = Kind::Account, .on = true}); }, 2, std::nullopt},
      {"a day later", [&] {
         // Moving the clock runs no pass; the settings change after it makes the loop look at the
         // time.
         rig.clock.advance(86'400s);
         rig.send(Kind::SettingsChanged);
       }, 3, std::nullopt},
      {"signed out", [&] { rig.send(Kind::AccountCleared); }, 4, std::nullopt},
  };
  for (const auto& s : steps) {
    s.act();
    EXPECT_EQ(rig.level_fetches, s.fetches) << s.name;
    EXPECT_EQ(rig.saved_file().level, s.stored) << s.name;
  }
  EXPECT_FALSE(rig.state().level.has_value()) << "the pet forgot the old account's level";
}

TEST(PetSwitch, TurningOffAPetThatIsOffWritesAndSaysNothing) {
  PetRig rig;
  ASSERT_TRUE(rig.settings.store.update([](settings::AppSettings& s) { s.pet_roam.enabled = false; }));
  rig.start();
  rig.bring_out();
  // The text of the file is compared and not the setting, so that even a rewrite with equal values
  // would be noticed if it changed a character.
  const auto stored = file_text(rig.settings.file());
  rig.send(Kind::TurnOff);
  // Gives a delayed notice time to arrive before the check that there is none.
  rig.after(3s);
  EXPECT_EQ(file_text(rig.settings.file()), stored);
  EXPECT_TRUE(rig.payloads("settings-changed").empty());
}

TEST(PetDisplays, AllowingTheConnectedDisplaysBringsThePetBack) {
  PetRig rig;
  rig.start();
  rig.bring_out();
  // Neither display has been allowed before, so the pet hides until the user accepts the set.
  rig.sim.pet.displays.set_display_set({false, {"610-a032-0", "5e3-a0b-3c"}});
  rig.send(Kind::ScreensChanged);
  rig.after(1s);
  ASSERT_EQ(rig.status().hidden, roam::brain::Hidden::Display);
  const int syncs = rig.tray_syncs;
  EXPECT_TRUE(rig.pet.link.pet_tray_flags().display_blocked) << "the tray offers to allow them";

  rig.send(Kind::AllowDisplay);
  // Allowing takes in the whole connected set, in its order, and not one display of it.
  EXPECT_EQ(rig.saved_file().displays, (std::vector<std::string>{"610-a032-0", "5e3-a0b-3c"}));
  EXPECT_FALSE(rig.status().hidden.has_value());
  EXPECT_FALSE(rig.pet.link.pet_tray_flags().display_blocked);
  // The tray has to be told as well, or its menu would go on offering to allow displays that are
  // allowed already.
  EXPECT_GT(rig.tray_syncs, syncs);
}

TEST(PetListeners, TheCameraAndMicrophoneAreWatchedOnlyWithHideOnCallAndNotDuringARecording) {
  PetRig rig;
  // Set before start, so that no watch exists from an earlier setting.
  ASSERT_TRUE(rig.settings.store.update([](settings::AppSettings& s) { s.pet_roam.hide_on_call = false; }));
  rig.start();
  rig.bring_out();
  rig.send(Kind::ListenersChanged);
  EXPECT_EQ(rig.sim.pet.av.watchers(), 0U) << "not wanted";

  rig.recording(true);
  // The wish for a watch arrives during the recording and has to be remembered, since nothing asks
  // for it again after the quiet window.
  rig.change_settings([](settings::AppSettings& s) { s.pet_roam.hide_on_call = true; });
  rig.send(Kind::ListenersChanged);
  EXPECT_EQ(rig.sim.pet.av.watchers(), 0U) << "nothing changes while a dictation records";
  rig.recording(false);
  rig.after(1s);
  EXPECT_EQ(rig.sim.pet.av.watchers(), 0U) << "nor in the quiet window after it";
  // Now 3 s after the recording, past the 2500 ms window: the watch is made by the pass that is
  // due, without a new message.
  rig.after(2s);
  EXPECT_EQ(rig.sim.pet.av.watchers(), 1U);
  rig.send(Kind::ListenersChanged);
  EXPECT_EQ(rig.sim.pet.av.watchers(), 1U) << "one watch, however often the device list changes";
}

TEST(PetSettings, ModeCharacterAndSizeTakeEffectAtOnce) {
  PetRig rig([](PetRig& r) { greeted(r); });
  rig.start();
  rig.bring_out();
  // Both sizes are taken before the change. The width only compares while the window is the box
  // alone, as a bubble would make it at least 600 wide.
  const double box = rig.fields().layout->box;
  ASSERT_FALSE(rig.frames.empty());
  const double width = rig.frames.back().w;
  ASSERT_EQ(rig.state().energy, 1.0) << "the default pace";

  rig.change_settings([](settings::AppSettings& s) {
    s.pet_roam.mode = settings::PetRoamMode::Wild;
    s.pet_roam.character = "real-siamese";
    s.pet_roam.size = 0;
  });
  // No time passes after the change, so all the checks below see the result of the same handling.
  EXPECT_EQ(rig.state().mode, settings::PetRoamMode::Wild);
  EXPECT_EQ(rig.state().energy, 1.25) << "the siamese strolls more often";
  ASSERT_TRUE(rig.fields().layout.has_value());
  EXPECT_LT(rig.fields().layout->box, box) << "the screens were laid out again for the smallest size";
  ASSERT_FALSE(rig.frames.empty());
  EXPECT_EQ(rig.frames.back().render.character, "real-siamese");
  EXPECT_LT(rig.frames.back().w, width) << "the window shrank with the pet";
}

}  // namespace
