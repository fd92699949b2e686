// The pet thread's passes on a fake clock: the crash guard, snoozes, drags, the three
// locks and what waits while a dictation records.
#include <gtest/gtest.h>

#include <fstream>

#include "logging/facility.hpp"
#include "roam/brain/moves.hpp"
#include "roam/pet_rig.hpp"
#include "roam/saved/state_file.hpp"

namespace {

using namespace std::chrono_literals;
using roam::RoamMsg;
using Kind = roam::RoamMsg::Kind;
using roam_test::PetRig;

// The fake clock's start as Unix milliseconds, the unit of the stored snooze ends. The tests can
// expect exact sums such as NOW_MS + 1'800'000 because start does not move the clock.
constexpr std::uint64_t NOW_MS = roam_test::START_UNIX_S * 1000ULL;

// Writes the pet's record where the rig will look for it, so it must be called before start. It
// makes the folder first, as a test may run before anything else has.
void write_record(const std::filesystem::path& folder, const roam::SavedState& saved) {
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(roam::save_roam_state(saved, folder / "pet_roam.json").has_value());
}

void touch(const std::filesystem::path& path) { std::ofstream(path).put('\n'); }

// A crash is counted when two signs meet: the marker file left behind and an unclean end of the
// run before. That alone rests the pet for this run. Without it, the stored count decides, and it
// takes two.
TEST(PetCrashGuard, RestsAfterAnUncleanExitWithThePetOutAndFromTwoCountedExits) {
  struct Case {
    const char* name;
    bool marker_left;
    bool previous_unclean;
    std::uint32_t crashes_stored;
    bool rests;
    std::uint32_t crashes_after;
  };
  const Case cases[] = {
      {"unclean exit with the pet out", true, true, 0, true, 1},
      {"the next clean start with one counted", false, false, 1, false, 1},
      {"two counted", false, false, 2, true, 2},
      {"a marker from a run that ended cleanly", true, false, 0, false, 0},
  };
  for (const auto& c : cases) {
    // Made anew for each case and before the rig, so it catches what start logs and nothing from
    // the case before.
    logging::CaptureSink logs;
    PetRig rig;
    roam::SavedState saved;
    saved.crashes = c.crashes_stored;
    write_record(rig.settings.folder, saved);
    if (c.marker_left) touch(rig.settings.folder / "pet_roam.live");
    // Must be set before start, where the pet decides whether it rests.
    rig.previous_run_unclean = c.previous_unclean;
    rig.start();
    rig.bring_out();

    EXPECT_EQ(rig.status().off == roam::brain::Off::Crash, c.rests) << c.name;
    EXPECT_EQ(rig.saved_file().crashes, c.crashes_after) << c.name;
    // Two counted exits rest the pet as well, but without this line, which belongs to an exit
    // counted in this run.
    EXPECT_EQ(logs.count("pet: the last run ended uncleanly with the pet out; it rests this run"),
              c.marker_left && c.previous_unclean ? 1U : 0U)
        << c.name;
    EXPECT_EQ(std::filesystem::exists(rig.settings.folder / "pet_roam.live"), !c.rests)
        << c.name << ": the marker exists exactly while the pet is out";
  }
}

TEST(PetCrashGuard, TurningThePetOnEndsTheRestAndAStretchOutResetsTheCount) {
  PetRig rig;
  roam::SavedState saved;
  // Enough to rest the pet without a marker, so the test needs no unclean exit.
  saved.crashes = 2;
  write_record(rig.settings.folder, saved);
  rig.start();
  rig.bring_out();
  ASSERT_EQ(rig.status().off, roam::brain::Off::Crash);

  // Ends the rest within the same run and stores the zero; without the stored zero the next start
  // would rest the pet again.
  rig.send(Kind::ClearCrashRest);
  EXPECT_FALSE(rig.status().off.has_value());
  EXPECT_EQ(rig.saved_file().crashes, 0U);
}

TEST(PetSnooze, KeepsOnlyBoundedSnoozesFromKnownControls) {
  // hidden_until_ms and origin are both absent when the message has to be refused.
  struct Case {
    const char* name;
    bool enabled;
    RoamMsg message;
    std::optional<std::uint64_t> hidden_until_ms;
    std::optional<roam::SnoozeOrigin> origin;
  };
  // The bubble sends a length in minutes and only certain lengths are accepted, so 45 is refused.
  // The tray sends an end time, which is held to a limit: 2 h ahead (7,200,000 ms) is kept, 30 h
  // is not. Origin 1 in the message stands for the bubble.
  const Case cases[] = {
      {"30 minutes from the bubble", true, {.kind = Kind::Snooze, .minutes = 30, .origin = 1}, NOW_MS + 1'800'000,
       roam::SnoozeOrigin::Bubble},
      {"45 minutes is not a choice", true, {.kind = Kind::Snooze, .minutes = 45, .origin = 1}, std::nullopt,
       std::nullopt},
      {"a snooze while switched off", false, {.kind = Kind::Snooze, .minutes = 30, .origin = 1}, std::nullopt,
       std::nullopt},
      {"the tray's end 30 h ahead", true,
       {.kind = Kind::SnoozeUntil, .until_ms = static_cast<std::int64_t>(NOW_MS + 30 * 3'600'000ULL)}, std::nullopt,
       std::nullopt},
      {"the tray's end 2 h ahead", true,
       {.kind = Kind::SnoozeUntil, .until_ms = static_cast<std::int64_t>(NOW_MS + 2 * 3'600'000ULL)},
       NOW_MS + 2 * 3'600'000ULL, roam::SnoozeOrigin::Tray},
  };
  for (const auto& c : cases) {
    PetRig rig;
    ASSERT_TRUE(rig.settings.store.update([&](settings::AppSettings& s) { s.pet_roam.enabled = c.enabled; }));
    rig.start();
    rig.send(c.message);
    // The end is kept in the file and reported in the status, and both must agree; a refused
    // snooze leaves no trace in either.
    auto saved = rig.saved_file();
    EXPECT_EQ(saved.hidden_until_ms, c.hidden_until_ms) << c.name;
    EXPECT_EQ(saved.snooze ? std::optional(saved.snooze->origin) : std::nullopt, c.origin) << c.name;
    EXPECT_EQ(rig.status().snoozed_until_ms, c.hidden_until_ms) << c.name;
  }
}

TEST(PetSnooze, AStoredSnoozeBeyondTwentyFiveHoursIsDroppedAtStart) {
  PetRig rig;
  roam::SavedState saved;
  // One hour over the limit of 25, so the end and the record describing it are dropped together.
  saved.hidden_until_ms = NOW_MS + 26 * 3'600'000ULL;
  saved.snooze = roam::SnoozeRecord{NOW_MS, *saved.hidden_until_ms, roam::SnoozeOrigin::Tray, true,
                                    settings::PetRoamMode::Office};
  write_record(rig.settings.folder, saved);
  rig.start();
  EXPECT_FALSE(rig.saved_file().hidden_until_ms.has_value()) << "the record was rewritten";
  EXPECT_FALSE(rig.saved_file().snooze.has_value());
}

// Starts each test with the pet out and its greeting done, so that only the drag moves it.
class PetDrag : public ::testing::Test {
 protected:
  PetDrag() {
    roam::SavedState saved;
    saved.intro_done = true;
    write_record(rig.settings.folder, saved);
    rig.start();
    rig.bring_out();
  }
  // Sends one step as the page would: seq names the drag it belongs to, and dy grows downwards.
  void drag(const char* phase, std::uint64_t seq, double dx, double dy) {
    rig.send(RoamMsg{.kind = Kind::Drag, .phase = phase, .seq = seq, .dx = dx, .dy = dy});
  }
  // Only to be called once a drag has started and before a summon, as the box is absent otherwise
  // and reading it would be undefined.
  roam::place::Rect origin() const { return *rig.fields().drag_origin; }
  PetRig rig;
};

TEST_F(PetDrag, FollowsOnlyTheOpenDragAndStaysWhereItWasPut) {
  logging::CaptureSink logs;
  drag("start", 7, 0, 0);
  ASSERT_TRUE(rig.fields().drag_origin.has_value());
  const auto anchor = origin();
  // Number 8 while drag 7 is open: the step must neither move the box nor close the drag.
  drag("move", 8, 100, 0);
  EXPECT_EQ(origin(), anchor) << "another drag's step is ignored";
  drag("end", 7, 100, -50);
  EXPECT_EQ(origin().x, anchor.x + 100);
  // An offset of −50 on the page is upwards, which adds 50 on the screen, where y points up.
  EXPECT_EQ(origin().y, anchor.y + 50) << "the page's y axis points down";
  EXPECT_EQ(logs.count("pet placement: end x="), 1U);
  // Ending the drag closes it but keeps drag_origin: that box is what holds the pet where it was
  // put until the summon clears it.
  EXPECT_FALSE(rig.fields().drag.has_value());
  EXPECT_TRUE(rig.state().held) << "no strolls until a summon";

  rig.send(Kind::Summon);
  EXPECT_FALSE(rig.state().held);
  EXPECT_FALSE(rig.fields().drag_origin.has_value());
}

TEST_F(PetDrag, ASecondDragPicksThePetUpWhereItWasDropped) {
  drag("start", 1, 0, 0);
  drag("end", 1, 300, -300);
  const auto dropped = origin();
  // Picking the pet up must take the dropped box as its anchor; starting from the place on the
  // wall would make it jump.
  drag("start", 2, 0, 0);
  EXPECT_EQ(origin(), dropped) << "the pet stays where it was put when picked up again";
  drag("end", 2, -20, 0);
  EXPECT_EQ(origin().x, dropped.x - 20);
  EXPECT_EQ(origin().y, dropped.y);
}

TEST_F(PetDrag, ARecordingClosesTheDragAndItsLaterStepsAreIgnored) {
  drag("start", 1, 0, 0);
  drag("move", 1, 30, 0);
  const auto dragged = origin();
  rig.recording(true);
  EXPECT_FALSE(rig.fields().drag.has_value());
  rig.recording(false);
  // Waits out the quiet window, so that the step below is ignored because its drag is closed and
  // not because the pet is still quiet.
  rig.after(3s);
  drag("move", 1, 300, 0);
  EXPECT_EQ(origin(), dragged);
}

TEST_F(PetDrag, ABoxIsClampedIntoTheDisplayBelowRoomForTheBubble) {
  drag("start", 1, 0, 0);
  // Left and up on the page, so the box ends in the top left corner, with 40 points kept above it
  // for the bubble.
  drag("move", 1, -5000, -5000);
  const auto& layout = *rig.fields().layout;
  EXPECT_EQ(origin().x, layout.screen.x);
  EXPECT_EQ(origin().y, layout.screen.y + layout.screen.h - layout.box - 40);
  const auto before = origin();
  // Clamping alone would turn an infinite offset into a jump to the right edge, so such a step has
  // to be dropped before that.
  drag("move", 1, std::numeric_limits<double>::infinity(), 0);
  EXPECT_EQ(origin(), before) << "an offset that is not finite leaves it";
}

TEST(PetLocks, SleepAndScreenLockAreSeparateSourcesOfLocked) {
  PetRig rig;
  rig.start();
  rig.bring_out();
  rig.send(RoamMsg{.kind = Kind::Sleep, .on = true});
  // The screen lock reports that it is off while the sleep goes on. With one shared flag this
  // message would unlock the pet too early.
  rig.send(RoamMsg{.kind = Kind::ScreenLock, .on = false});
  EXPECT_TRUE(rig.state().locked) << "still asleep";
  EXPECT_EQ(rig.status().hidden, roam::brain::Hidden::Locked);

  // Counted before waking, because the displays may have changed during the sleep and the old
  // reading must not be relied on.
  const auto reads = rig.sim.recorder.details("displays.read_display_set").size();
  rig.send(RoamMsg{.kind = Kind::Sleep, .on = false});
  EXPECT_FALSE(rig.state().locked);
  EXPECT_FALSE(rig.status().hidden.has_value());
  EXPECT_GT(rig.sim.recorder.details("displays.read_display_set").size(), reads) << "the screens were read again";
}

TEST(PetBusy, NoticesWaitForTheQuietWindowAndAreSentOnceAfter) {
  PetRig rig;
  rig.start();
  rig.bring_out();
  // The statuses sent while coming out are counted first, so the checks below see only what the
  // switch adds.
  const auto statuses = rig.payloads("pet-roam-status").size();
  rig.recording(true);
  // The setting is written during the recording, but telling others about it waits.
  rig.send(Kind::TurnOff);
  EXPECT_FALSE(rig.settings.store.get_settings().pet_roam.enabled) << "the switch is stored at once";
  rig.recording(false);
  rig.after(1s);
  EXPECT_TRUE(rig.payloads("settings-changed").empty()) << "held while the quiet window is open";
  EXPECT_EQ(rig.payloads("pet-roam-status").size(), statuses);

  // 3 s after the recording, so the window of 2500 ms is over. Exactly one status may follow,
  // however much changed while it was held.
  rig.after(2s);
  EXPECT_EQ(rig.payloads("settings-changed"), std::vector<std::string>{R"({"setting":"pet_roam"})"});
  ASSERT_EQ(rig.payloads("pet-roam-status").size(), statuses + 1);
  EXPECT_NE(rig.payloads("pet-roam-status").back().find(R"("off":"user")"), std::string::npos);
}

TEST(PetBusy, TheMainThreadHoldsANoticeThatMeetsARecordingAndItIsRepeated) {
  PetRig rig;
  rig.start();
  // Only moves the clock past the start hold. Unlike after and send, this and the direct handle
  // call below leave the closure for the main thread unrun.
  rig.clock.advance(61s);
  rig.loop->handle(RoamMsg{.kind = Kind::Wake});  // the status closure waits on the main thread
  const auto statuses = rig.payloads("pet-roam-status").size();
  // Sets the shared flag without a message to the loop, so a recording begins between the posting
  // of the closure and its running. Only the main thread can notice it, in settle.
  rig.pet.link.RECORDING = true;
  rig.settle();
  EXPECT_EQ(rig.payloads("pet-roam-status").size(), statuses) << "not emitted while recording";
  rig.pet.link.RECORDING = false;
  // The pet's status is the same as before, so the loop sends it only because it learned that the
  // last one was held back.
  rig.send(Kind::Wake);
  EXPECT_EQ(rig.payloads("pet-roam-status").size(), statuses + 1) << "sent again, though it did not change";
}

TEST(PetBusy, AScreensListDuringARecordingIsDroppedAndAskedForAgain) {
  PetRig rig;
  rig.start();
  rig.bring_out();
  // The flag alone again: the loop learns of the recording only as it handles the list.
  rig.pet.link.RECORDING = true;
  rig.loop->handle(RoamMsg{.kind = Kind::Screens, .screens = roam_test::one_display()});
  ASSERT_TRUE(rig.fields().screens_retry_at.has_value());
  // The clock has not moved since the list was dropped, so the new reading is due exactly one
  // quiet window later.
  EXPECT_EQ(*rig.fields().screens_retry_at, rig.clock.now() + 2500ms);
}

TEST(PetLoopDeadline, SleepsUntilTheStartHoldEndsAndBlocksWithNothingPending) {
  PetRig rig;
  ASSERT_TRUE(rig.settings.store.update([](settings::AppSettings& s) { s.pet_roam.enabled = false; }));
  rig.start();
  // Even a switched-off pet wakes once, at the end of the 60 s start hold, counted from the link's
  // start time.
  EXPECT_EQ(rig.loop->deadline(), rig.pet.link.start + 60s);
  rig.after(61s);
  // No deadline means the wait has no timeout, so the thread uses no time until a message arrives.
  EXPECT_FALSE(rig.loop->deadline().has_value()) << "a switched-off pet waits for messages only";
}

}  // namespace
