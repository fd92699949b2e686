// pet_roam.json: strict reading, the 25-hour rule for snoozes, the exact written form and
// an owner-only atomic save.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "roam/saved/state_file.hpp"
#include "support/temp_dir.hpp"

namespace {

using roam::SavedState;
using roam::SnoozeOrigin;
using roam::SnoozeRecord;
using settings::PetRoamMode;

// A fixed clock, so deadlines are exact and the set-aside file's name, which carries this time in
// seconds, can be spelled out.
constexpr std::uint64_t NOW_MS = 1'780'000'000'000;
constexpr std::uint64_t HOUR_MS = 3'600'000;

// mode is pasted in as raw JSON, quotes included, which lets a case pass an object instead of a
// string.
std::string snooze_json(std::uint64_t started, std::uint64_t until, std::string mode = R"("home")") {
  return R"({"started_at_ms":)" + std::to_string(started) + R"(,"until_ms":)" + std::to_string(until) +
         R"(,"origin":"tray","prior_enabled":true,"prior_mode":)" + mode + "}";
}

// snooze is raw JSON too, so "null" gives a deadline without a record.
std::string with_snooze(std::uint64_t hidden, const std::string& snooze) {
  return R"({"intro_done":true,"hidden_until_ms":)" + std::to_string(hidden) + R"(,"snooze":)" + snooze + "}";
}

// What is left when only a bad member, or the snooze with its deadline, has been dropped.
SavedState intro_only() {
  SavedState s;
  s.intro_done = true;
  return s;
}

SavedState kept_counters() {
  SavedState s = intro_only();
  s.level = 4;
  s.crash_off = true;
  s.crashes = 2;
  return s;
}

// The record that snooze_json(NOW_MS - 1000, until) should read back as; the deadline stands both
// in the state and in the record, and the two have to agree.
SavedState snoozed(std::uint64_t until, PetRoamMode mode = PetRoamMode::Home) {
  SavedState s = intro_only();
  s.hidden_until_ms = until;
  s.snooze = SnoozeRecord{NOW_MS - 1000, until, SnoozeOrigin::Tray, true, mode};
  return s;
}

TEST(StateFile, ReadsStrictly) {
  struct Case {
    std::string name;
    std::string text;
    SavedState expected;
    bool dropped = false;
  };
  const std::uint64_t in_an_hour = NOW_MS + HOUR_MS;
  // Three outcomes are told apart. Text that is empty, not an object or has a key twice gives the
  // default state; a bad plain member falls back to its default alone; a bad snooze or deadline
  // takes both snooze fields with it and sets dropped. The flag stays false in the first two, even
  // where everything was lost.
  const std::vector<Case> cases{
      {"empty file", "", {}},
      {"an array in place of an object", "[]", {}},
      {"negative crashes is dropped alone", R"({"intro_done":true,"crashes":-1})", intro_only()},
      {"a key given twice", R"({"intro_done":true,"intro_done":true})", {}},
      {"a wrong type is dropped alone", R"({"intro_done":true,"displays":"dell"})", intro_only()},
      {"only intro_done", R"({"intro_done":true})", intro_only()},
      {"unknown keys are ignored", R"({"intro_done":true,"colour":"blue"})", intro_only()},
      {"a running snooze", with_snooze(in_an_hour, snooze_json(NOW_MS - 1000, in_an_hour)), snoozed(in_an_hour)},
      {"a mode as a one-key object",
       with_snooze(in_an_hour, snooze_json(NOW_MS - 1000, in_an_hour, R"({"wild":null})")),
       snoozed(in_an_hour, PetRoamMode::Wild)},
      {"a snooze lacking a key goes alone",
       R"({"intro_done":true,"snooze":{"started_at_ms":1,"until_ms":2,"origin":"tray","prior_enabled":true}})",
       intro_only(), true},
      {"a bad snooze takes its deadline and leaves the rest",
       R"({"level":4,"intro_done":true,"crash_off":true,"crashes":2,"hidden_until_ms":)" + std::to_string(in_an_hour) +
           R"(,"snooze":{"started_at_ms":1,"until_ms":"soon","origin":"tray","prior_enabled":true,"prior_mode":"home"}})",
       kept_counters(), true},
      {"26 hours ahead is dropped", with_snooze(NOW_MS + 26 * HOUR_MS, snooze_json(NOW_MS - 1000, NOW_MS + 26 * HOUR_MS)),
       intro_only(), true},
      {"a past deadline is dropped", with_snooze(NOW_MS - 1, "null"), intro_only(), true},
      {"a record that disagrees with the deadline", with_snooze(in_an_hour, snooze_json(NOW_MS - 1000, in_an_hour + 1)),
       intro_only(), true},
      {"a snooze that starts in the future", with_snooze(in_an_hour, snooze_json(NOW_MS + 10, in_an_hour)), intro_only(),
       true},
      {"a snooze record without a deadline", R"({"intro_done":true,"snooze":)" + snooze_json(NOW_MS - 1000, in_an_hour) + "}",
       intro_only(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    roam::LoadedState loaded = roam::read_roam_state(c.text, NOW_MS);
    EXPECT_EQ(loaded.saved, c.expected);
    EXPECT_EQ(loaded.dropped_snooze, c.dropped);
  }
}

// The text is compared byte for byte, so key order, spacing and the nulls written for absent
// values are all part of the format.
TEST(StateFile, WritesNineKeysInOrder) {
  EXPECT_EQ(roam::write_roam_state_json({}),
            R"({"level":null,"intro_done":false,"displays":[],"displays_seeded":false,"hidden_until_ms":null,)"
            R"("snooze":null,"reported":null,"crash_off":false,"crashes":0})");
  // An hour past NOW_MS is 1780003600000, and the start one second before it is 1779999999000, as
  // in the text below.
  SavedState full = snoozed(NOW_MS + HOUR_MS);
  full.level = 4;
  full.displays = {"610-a032-0", "10ac-4123-5"};
  full.displays_seeded = true;
  full.reported = true;
  full.crashes = 2;
  EXPECT_EQ(roam::write_roam_state_json(full),
            R"({"level":4,"intro_done":true,"displays":["610-a032-0","10ac-4123-5"],"displays_seeded":true,)"
            R"("hidden_until_ms":1780003600000,"snooze":{"started_at_ms":1779999999000,"until_ms":1780003600000,)"
            R"("origin":"tray","prior_enabled":true,"prior_mode":"home"},"reported":true,"crash_off":false,"crashes":2})");
  // The round trip holds only because the snooze still runs at NOW_MS; read after its deadline, it
  // would be dropped.
  EXPECT_EQ(roam::read_roam_state(roam::write_roam_state_json(full), NOW_MS).saved, full);
}

// A leftover temporary from an interrupted save is planted first: the save has to cope with it and
// still leave none behind.
TEST(StateFile, SaveIsOwnerOnlyAndLeavesNoTemporary) {
  test_support::TempDir dir;
  auto path = dir.path() / "pet_roam.json";
  { std::ofstream(dir.path() / "pet_roam.json.tmp") << "stale"; }
  SavedState saved = intro_only();
  saved.crashes = 1;
  ASSERT_TRUE(roam::save_roam_state(saved, path));
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask keeps the permission bits only, as st_mode also holds the file type.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "pet_roam.json.tmp"));
  EXPECT_EQ(roam::load_roam_state(path, NOW_MS).saved, saved);
  // A missing file is an ordinary first start and reads as the default state.
  EXPECT_EQ(roam::load_roam_state(dir.path() / "missing.json", NOW_MS).saved, SavedState{});
}

// Loaded at start, a file the pet cannot use is kept aside for the user rather than
// overwritten by the next save; a file it can read, with a bad member, stays in place.
TEST(StateFile, ADamagedFileIsSetAside) {
  test_support::TempDir dir;
  const auto path = dir.path() / "pet_roam.json";
  // The suffix is NOW_MS in whole seconds: 1780000000000 / 1000.
  const auto aside = dir.path() / "pet_roam.corrupt-1780000000.json";
  // Well-formed JSON whose one string is already 1 MiB, so its size is the only thing that can get
  // it refused.
  const std::string too_large = R"({"displays":[")" + std::string(1024 * 1024, 'd') + R"("]})";
  // Cut short, not an object, and too large: each has to read as the default state and be moved
  // away with its bytes unchanged.
  for (const std::string& text : {std::string(R"({"intro_done":true,)"), std::string("[]"), too_large}) {
    SCOPED_TRACE(text.substr(0, 20));
    { std::ofstream(path, std::ios::binary) << text; }
    EXPECT_EQ(roam::load_roam_state(path, NOW_MS).saved, SavedState{});
    EXPECT_FALSE(std::filesystem::exists(path));
    std::ifstream in(aside, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    // Cleared so that the next case can't pass on this one's copy, and so that the last check
    // finds no file unless one was wrongly set aside.
    std::filesystem::remove(aside);
  }
  { std::ofstream(path, std::ios::binary) << R"({"intro_done":true,"crashes":-1})"; }
  EXPECT_EQ(roam::load_roam_state(path, NOW_MS).saved, intro_only());
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(aside));
}

// allow_displays adds only ids not yet listed and keeps the first order, so the second call
// appends just "22-1-0". forget_account clears the level and returns whether there was one to
// clear.
TEST(StateFile, AllowDisplaysAndForgetAccount) {
  SavedState s;
  roam::allow_displays(s, {"610-a032-0", "10ac-4123-5"});
  roam::allow_displays(s, {"10ac-4123-5", "610-a032-0", "22-1-0"});
  EXPECT_EQ(s.displays, (std::vector<std::string>{"610-a032-0", "10ac-4123-5", "22-1-0"}));
  EXPECT_FALSE(roam::forget_account(s));
  s.level = 3;
  EXPECT_TRUE(roam::forget_account(s));
  EXPECT_FALSE(s.level);
}

}  // namespace
