// What the pet does with each input: roaming reports, flags and nods, cheers, calls,
// clicks, snoozes, garden levels and the daily summary.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "roam/brain/tick.hpp"
#include "roam/brain/view.hpp"
#include "pet_harness.hpp"
#include "roam/saved/state_file.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace roam_test;
using namespace roam::brain;
namespace in = roam::brain::input;

// AGENT plays the app that dictations are pasted into for flags and nods; EDITOR mostly stands for
// somewhere else the user has gone.
const std::string AGENT = "com.mitchellh.ghostty";
const std::string EDITOR = "com.apple.TextEdit";

// Drops the time stamps, so that a whole list of reports can be compared by content alone.
std::vector<telemetry::TelemetryEvent> kinds(const Pet& pet) {
  std::vector<telemetry::TelemetryEvent> out;
  for (const auto& e : pet.events()) out.push_back(e.event);
  return out;
}

// A dictation pasted into `app`.
void dictate(Pet& pet, const std::string& app, bool done_seen = false) {
  // The paste arrives 2 s in, while recording is still on, and DictationDone, when wanted, comes
  // before recording ends. The last three inputs share one instant, so time advanced after this
  // call counts both from the paste and from the end of recording.
  pet.tick(in::Recording{true});
  pet.after(2s, in::Pasted{true, app});
  if (done_seen) pet.tick(in::DictationDone{});
  pet.tick(in::Recording{false});
}

TEST(Brain, RoamingReportsOnlyChanges) {
  Pet off;
  // With nothing reported before, starting in the off state is no change and sends nothing.
  off.state.off = Off::User;
  off.tick();
  EXPECT_TRUE(off.events().empty());

  Pet pet;
  pet.tick();
  pet.after(1s);
  // Unsupported sends the one off report; the later move to Kill swaps only the reason and adds
  // none. Five ticks in all therefore give three reports.
  pet.state.off = Off::Unsupported;
  pet.after(1s);
  pet.state.off = Off::Kill;
  pet.after(1s);
  pet.state.off.reset();
  pet.after(1s);
  using telemetry::PetRoam;
  using telemetry::PetRoamReason;
  using telemetry::PetRoamState;
  std::vector<telemetry::TelemetryEvent> expected{PetRoam{PetRoamState::On, PetRoamReason::User},
                                                  PetRoam{PetRoamState::Off, PetRoamReason::User},
                                                  PetRoam{PetRoamState::On, PetRoamReason::User}};
  EXPECT_EQ(kinds(pet), expected);  // off to off with another reason sends nothing
  EXPECT_EQ(pet.state.saved.reported, true);

  // The saved value stands for a report sent in an earlier run, so a restart in the same state
  // stays silent.
  roam::SavedState reported;
  reported.reported = true;
  Pet restarted(1, reported);
  restarted.tick();
  EXPECT_TRUE(restarted.events().empty());
}

TEST(Brain, SavesWhenTheReportedStateOrTheGreetingChanges) {
  test_support::TempDir dir;
  Pet pet;
  // With a path set, the tick itself writes the file, which is then read back from disk rather
  // than from the pet's memory.
  pet.state.state_path = dir.path() / "pet_roam.json";
  pet.tick();
  roam::LoadedState saved = roam::load_roam_state(*pet.state.state_path, pet.source.sample().unix_ms);
  EXPECT_EQ(saved.saved.reported, true);
  EXPECT_TRUE(saved.saved.intro_done);

  // A folder in the file's place: the save fails, the state goes on.
  std::filesystem::remove(*pet.state.state_path);
  std::filesystem::create_directory(*pet.state.state_path);
  // Roaming goes from on to off, which calls for a save that cannot work. Memory must still hold
  // the new value and the second report must still go out.
  pet.state.off = Off::Mdm;
  pet.after(1s);
  EXPECT_EQ(pet.state.saved.reported, false);
  EXPECT_EQ(pet.events().size(), 2u);
}

TEST(Brain, LocalClockSampleReadsTheTimeZone) {
  ::setenv("TZ", "ICT-7", 1);
  ::tzset();
  // The sign in a POSIX TZ string is reversed: ICT-7 means seven hours ahead of UTC. The checks
  // below use EXPECT, which carries on after a failure, so the time zone is still unset at the
  // end.
  utils::FakeClock clock{utils::Clock::WallTime{std::chrono::seconds{roam_test::START_UNIX_S + 15 * 3600}}};
  roam::Clock c = roam::LocalClockSource(clock).sample();
  EXPECT_EQ(c.now, clock.now());
  EXPECT_EQ(c.unix_ms, (roam_test::START_UNIX_S + 15 * 3600) * 1000ull);
  EXPECT_EQ(c.hour, 7);  // 00:00 UTC is 07:00 in Bangkok
  // The day is the local date packed as year, month, day: 2026-03-03 becomes 20260303.
  EXPECT_EQ(c.day, 20260303u);
  ::unsetenv("TZ");
  ::tzset();
}

TEST(Brain, FlagInputsWithinTenSecondsAreDropped) {
  // One gap on each side of the ten-second limit: after 9 s the second flag input is dropped,
  // after 11 s it raises the flag again.
  for (auto gap : {9s, 11s}) {
    SCOPED_TRACE(gap.count());
    Pet pet;
    pet.skip_intro();
    dictate(pet, AGENT);
    pet.after(30s, in::AppActivated{EDITOR});
    pet.tick(in::Flag{Flag::Done});
    ASSERT_TRUE(pet.flag_up);
    // The click takes the first flag down, so a raised flag at the end can only come from the
    // second input.
    pet.tick(in::Click{});
    ASSERT_FALSE(pet.flag_up);
    pet.after(gap, in::Flag{Flag::Done});
    EXPECT_EQ(pet.flag_up.load(), gap > 10s);
  }
}

// A recent paste makes the input count at all. Soon after it, or with the user active in the
// agent, a nod is enough; with the user elsewhere the flag goes up. An old paste or none gives
// neither.
TEST(Brain, NodOrFlagDependsOnWhereTheUserIs) {
  struct Case {
    std::string name;
    bool pasted;
    std::chrono::seconds since_paste;
    std::string front;
    // Time since the last user input when the flag input arrives. It must not exceed since_paste,
    // or the first clock advance would be negative.
    std::chrono::seconds idle;
    bool nod;
    bool flag;
  };
  const std::vector<Case> cases{
      {"20 s after the paste", true, 20s, EDITOR, 20s, true, false},
      {"30 s after, typing in the agent", true, 30s, AGENT, 1s, true, false},
      {"30 s after, the user elsewhere", true, 30s, EDITOR, 1s, false, true},
      {"31 minutes after", true, 31min, EDITOR, 100s, false, false},
      {"no paste in this run", false, 30s, EDITOR, 1s, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pet pet;
    pet.skip_intro();
    if (c.pasted) dictate(pet, AGENT);
    pet.tick(in::AppActivated{c.front});
    // Splits the wait around the user's last input without ticking in between. For 30 s after the
    // paste and 1 s idle, the clock moves 29 s, the input is noted, then 1 s passes. With 20 s and
    // 20 s the input falls at the paste itself.
    pet.clock.advance(c.since_paste - c.idle);
    pet.idle.user_input();
    pet.clock.advance(c.idle);
    pet.tick(in::Flag{Flag::NeedsYou});
    EXPECT_EQ(pet.pose() == Pose::Nod, c.nod);
    EXPECT_EQ(pet.flag_up.load(), c.flag);
    EXPECT_EQ(pet.view().flag.has_value(), c.flag);
    // Holds even in the two cases that show neither nod nor flag: the input is noted for the day
    // before its effect is decided by the paste.
    EXPECT_TRUE(pet.state.daily.hook_seen);
    EXPECT_FALSE(pet.state.agent_app);
  }
}

TEST(Brain, DoneSinceThePasteOutranksNeedsYou) {
  Pet pet;
  pet.skip_intro();
  dictate(pet, AGENT);
  pet.after(30s, in::Flag{Flag::Done});
  // The 11 s put this input beyond the ten-second limit, so Done stays because of its rank and not
  // because NeedsYou was dropped as too early.
  pet.after(11s, in::Flag{Flag::NeedsYou});
  EXPECT_EQ(pet.view().flag, Flag::Done);
  EXPECT_EQ(pet.pose(), Pose::Flag);
}

TEST(Brain, FlagComesDownWhenTheUserReturns) {
  Pet pet;
  pet.skip_intro();
  dictate(pet, AGENT);
  pet.after(30s, in::AppActivated{EDITOR});
  pet.tick(in::Flag{Flag::Done});
  pet.after(2s, in::AppActivated{AGENT});
  // Input is noted directly on the idle source, so the pet learns of it only at the following
  // tick.
  pet.idle.user_input();
  pet.tick();
  EXPECT_TRUE(pet.flag_up) << "not before 3 s";
  // The 3 s count from the raising of the flag, not from the return: the user came back at 2 s and
  // the flag falls one second later.
  pet.after(1s);
  EXPECT_FALSE(pet.flag_up);
  EXPECT_EQ(pet.pose(), Pose::Cheer);
  EXPECT_TRUE(pet.state.tray_due);
}

// The cheer waits for 3 s of quiet after the recording: nothing at 2 s, the cheer at 3 s. A
// dictation whose finish was reported through DictationDone does not earn it.
TEST(Brain, FirstPastedDictationOfTheDayEarnsOneCheer) {
  struct Case {
    std::string name;
    int dictations;
    bool done_seen;
    bool cheer;
  };
  const std::vector<Case> cases{
      {"the first of the day", 1, false, true},
      {"the pipeline reported its finish", 1, true, false},
      {"the second of the day", 2, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pet pet;
    pet.skip_intro();
    for (int i = 0; i < c.dictations; ++i) {
      if (i > 0) pet.after(20min);  // beyond the 600 s between cheers
      dictate(pet, EDITOR, c.done_seen);
      pet.after(2s);
      // Checked for the last dictation only, the one whose cheer the case is about.
      if (i + 1 == c.dictations) {
        EXPECT_NE(pet.pose(), Pose::Cheer) << "still in the quiet time";
      }
      pet.after(1s);
    }
    EXPECT_EQ(pet.pose() == Pose::Cheer, c.cheer);
  }
}

TEST(Brain, CheerOwedTwiceWithinTenMinutesPlaysOnce) {
  Pet pet;
  pet.skip_intro();
  pet.tick(in::Rare{});
  EXPECT_EQ(pet.pose(), Pose::Cheer);
  pet.after(5min, in::Rare{});
  EXPECT_NE(pet.pose(), Pose::Cheer);
  // The second cheer is dropped, not put off, so it can't play later when the ten minutes are
  // over.
  EXPECT_FALSE(pet.state.cheer_pending);
}

TEST(Brain, CallHidesThePetForAMinuteMore) {
  Pet pet;
  pet.skip_intro();
  pet.tick(in::CallActive{true});
  EXPECT_EQ(pet.state.hidden, Hidden::Call);
  pet.after(5min, in::CallActive{false});
  // One second short of the minute after the call; the next tick completes the 60 s and brings the
  // pet back.
  pet.after(59s);
  EXPECT_FALSE(pet.view().shown);
  pet.after(1s);
  EXPECT_TRUE(pet.view().shown);
  EXPECT_FALSE(pet.state.hidden);

  // A second call inside the minute keeps it hidden.
  pet.after(1s, in::CallActive{true});
  pet.after(10s, in::CallActive{false});
  pet.after(30s, in::CallActive{true});
  // Now 75 s have passed since the first of these two calls ended. Still being hidden shows that
  // the new call cancelled the running minute.
  pet.after(45s);
  EXPECT_EQ(pet.state.hidden, Hidden::Call);
  // One for the opening call and one for the two calls after it, which form a single unbroken
  // hide.
  EXPECT_EQ(pet.state.daily.hides_auto, 2u);
}

TEST(Brain, ClicksReachOnlyAVisiblePet) {
  struct Case {
    std::string name;
    // Inputs sent in order at one instant, before the wait and the click. The wait matters only
    // after a call, where 30 s is still inside the extra minute.
    std::vector<Input> before;
    std::chrono::seconds wait;
  };
  const std::vector<Case> cases{
      {"snoozed", {in::Snooze{roam_test::START_UNIX_S * 1000 + 3'600'000}}, 0s},
      {"recording", {in::Recording{true}}, 0s},
      {"in a call", {in::CallActive{true}}, 0s},
      {"just after a call", {in::CallActive{true}, in::CallActive{false}}, 30s},
      {"a full-screen window", {in::Fullscreen{true}}, 0s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pet pet;
    pet.skip_intro();
    for (const Input& i : c.before) pet.tick(i);
    pet.after(c.wait, in::Click{});
    EXPECT_EQ(pet.state.daily.petted, 0u);
    EXPECT_FALSE(std::holds_alternative<act::Posing>(pet.state.act));
  }
}

TEST(Brain, ClickPlaysOrCheersAndHoldsStrollsOff) {
  Pet pet;
  pet.skip_intro();
  pet.tick(in::Click{});
  EXPECT_EQ(pet.pose(), Pose::Play);
  EXPECT_TRUE(pet.view().heart);
  EXPECT_TRUE(pet.view().bubble);
  pet.after(3s);
  EXPECT_EQ(pet.pose(), Pose::Sit);
  pet.tick(in::Activity{2});
  EXPECT_EQ(pet.pose(), Pose::Highfive);
  pet.after(5s, in::Click{});
  EXPECT_EQ(pet.pose(), Pose::Cheer);
  // The click, the known activity and the second click each count as petting.
  EXPECT_EQ(pet.state.daily.petted, 3u);
  // No stroll starts while the 12 s after the last click run.
  for (int i = 0; i < 11; ++i) {
    pet.after(1s);
    EXPECT_FALSE(pet.walking());
  }
  pet.tick(in::Activity{7});
  EXPECT_EQ(pet.state.daily.petted, 3u) << "an unknown activity is dropped";
}

TEST(Brain, SnoozeHonouredOnlyWithin25Hours) {
  const std::uint64_t now_ms = roam_test::START_UNIX_S * 1000;
  Pet pet;
  pet.skip_intro();
  // 26 hours lies past the 25-hour limit, so the pet stays out, yet the request still counts as a
  // manual hide.
  pet.tick(in::Snooze{now_ms + 26 * 3'600'000ull});
  EXPECT_FALSE(pet.state.hidden);
  EXPECT_EQ(pet.state.daily.hides_manual, 1u);
  pet.tick(in::Snooze{now_ms + 3'600'000});
  EXPECT_EQ(pet.state.hidden, Hidden::Tray);
  EXPECT_EQ(pet.state.daily.hides_auto, 0u);
  // A snooze without an end time lifts the running one.
  pet.tick(in::Snooze{std::nullopt});
  EXPECT_FALSE(pet.state.hidden);
}

TEST(Brain, RaisingTheGardenLevelOwesACheer) {
  struct Case {
    std::string name;
    // Empty when no level has been learned yet; the first one is then taken over without a cheer,
    // as there is nothing to compare it with.
    std::optional<std::int64_t> known;
    std::int64_t learned;
    std::int64_t level;
    bool owed;
  };
  const std::vector<Case> cases{
      {"3 to 4", 3, 4, 4, true},
      {"2 after 3 keeps 3", 3, 2, 3, false},
      {"the first level learned", std::nullopt, 5, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pet pet;
    pet.state.level = c.known;
    pet.state.recording = true;  // keeps the owed cheer from playing at once
    pet.tick(in::Level{c.learned});
    // The level never goes down here: learning 2 after 3 leaves 3.
    EXPECT_EQ(pet.state.level, c.level);
    EXPECT_EQ(pet.state.cheer_pending, c.owed);
  }
}

TEST(Brain, DayRollReportsTheFinishedDay) {
  Pet pet;
  pet.skip_intro();
  pet.tick(in::Click{});
  pet.after(3min);
  pet.source.cpu_ms = 10'000;  // 10 s of CPU in about 3 minutes out: above 3 %
  // This tick takes in the new CPU reading while the pet is still out, before the snooze hides it.
  // 10 s of about 181 s is some 5.5 %.
  pet.after(1s);
  pet.tick(in::Snooze{pet.source.sample().unix_ms + 60'000});
  pet.after(24h);
  // The first event is the roaming report from the start, the second the daily summary. ASSERT
  // stops the test before a missing entry could be indexed.
  ASSERT_EQ(pet.events().size(), 2u);
  const telemetry::Stamped daily = pet.events()[1];
  // The summary carries midnight of the day it describes, not the moment it was sent.
  EXPECT_EQ(daily.at, "2026-03-02T00:00:00Z");
  EXPECT_EQ(daily.event, (telemetry::TelemetryEvent{telemetry::PetDaily{
                             telemetry::PetBucket::OneToFive, telemetry::PetBucket::Zero,
                             telemetry::PetBucket::OneToFive, false, telemetry::PetCpuBucket::Gt3}}));

  // A day on which the pet could not roam is not reported; a day with no shown time
  // reports lt1.
  Pet off;
  off.state.off = Off::User;
  off.tick();
  off.after(24h);
  EXPECT_TRUE(off.events().empty());
  Pet hidden;
  // A locked screen hides the pet but leaves roaming on, so the roaming report still comes first
  // and the summary second.
  hidden.tick(in::Locked{true});
  hidden.after(24h);
  ASSERT_EQ(hidden.events().size(), 2u);
  EXPECT_EQ(std::get<telemetry::PetDaily>(hidden.events()[1].event).main_cpu_bucket, telemetry::PetCpuBucket::Lt1);
}

TEST(Brain, ReduceMotionEndsAWalkWhereItIs) {
  Pet pet;
  pet.skip_intro();
  while (!pet.walking()) pet.after(1s);
  // Copied, because the tick below replaces the act that holds the walk.
  const Walk walk = std::get<act::Walk>(pet.state.act).walk;
  // Moves the clock without a tick, so the next tick must account for the elapsed second and the
  // new setting together.
  pet.clock.advance(1s);
  pet.tick(in::ReduceMotion{true});
  EXPECT_FALSE(pet.walking());
  // At 0.167 s a step, 1 s holds 5 whole steps and the begun sixth doesn't count. The sum is
  // signed because a walk to the left may pass below 0, which wrap brings back onto the perimeter.
  EXPECT_EQ(pet.state.pos, roam::place::wrap(*pet.state.perimeter, static_cast<std::int64_t>(walk.from) + 5 * walk.dir))
      << "5 ticks in 1 s";
}

}  // namespace
