// One simulated day of a pet with a fixed seed: the greeting, strolls, a dictation and a
// coding agent's flag, a call, clicks, a snooze, a low battery, a locked evening and the
// day roll with its summary. The moments the pet's rules fix are checked in the test's own
// table; every other change of what the pet shows is pinned in golden/pet_day.txt
// (MIRN_UPDATE_GOLDEN=1 rewrites it after a deliberate change).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pet_harness.hpp"

namespace {

using namespace roam_test;
using namespace roam::brain;
namespace in = roam::brain::input;

const std::string AGENT = "com.mitchellh.ghostty";
const std::string EDITOR = "com.apple.TextEdit";

std::string clock_text(utils::Clock::Duration since_start) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count() + 9 * 3'600'000;
  return fmt::format("{:02}:{:02}:{:02}.{:03}", ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000);
}

std::string view_text(const View& v) {
  std::string leg = "-";
  if (v.leg) {
    leg = fmt::format("{}+{}@{}{}{}", v.leg->t, v.leg->n, v.leg->from, roam::place::wire_name(v.leg->edge),
                      v.leg->turn ? "/turn" : "");
  }
  return fmt::format("{} pos={} {} seq={}{}{}{}{}{}{} flag={} leg={}", wire_name(v.pose), v.pos,
                     roam::place::wire_name(v.edge), v.seq, v.shown ? "" : " hidden", v.flip ? " flip" : "",
                     v.calm ? " calm" : "", v.heart ? " heart" : "", v.intro ? " intro" : "", v.bubble ? " bubble" : "",
                     v.flag ? wire_name(*v.flag) : "-", leg);
}

std::string event_text(const telemetry::Stamped& e) {
  return fmt::format("event {} {}", e.at, telemetry::debug_string(e.event));
}

class Day {
 public:
  Day() { record("start"); }

  // Ticks every half second until `at` (from 09:00), the user active unless `away`.
  void until(std::chrono::seconds at) {
    while (pet_.clock.now() - start_ < at) {
      pet_.clock.advance(500ms);
      if (!away_) pet_.idle.user_input();
      pet_.tick();
      record("tick");
    }
  }
  void input(Input i, const std::string& what) {
    pet_.tick(std::move(i));
    record(what);
  }
  void away(bool away) { away_ = away; }
  Pet& pet() { return pet_; }
  std::string text() const {
    std::string out = lines_;
    for (const auto& e : pet_.events()) out += event_text(e) + "\n";
    return out;
  }

 private:
  void record(const std::string& why) {
    std::string v = view_text(pet_.view());
    if (v == last_ && why == "tick") return;
    last_ = v;
    lines_ += clock_text(pet_.clock.now() - start_) + " " + (why == "tick" ? "" : "[" + why + "] ") + v + "\n";
  }

  Pet pet_{0x5EEDF00Dull};
  utils::Clock::Instant start_ = pet_.clock.now();
  bool away_ = false;
  std::string last_;
  std::string lines_;
};

std::string golden_path() { return std::string(MIRN_SOURCE_DIR) + "/tests/roam/brain/golden/pet_day.txt"; }

TEST(Scenario, OneDayOfThePet) {
  Day day;
  day.pet().state.mode = Mode::Office;
  day.input(in::Tick{}, "first step");
  day.until(10min);

  // A dictation into the coding agent; the user moves to the editor; the agent finishes.
  day.input(in::AppActivated{AGENT}, "agent in front");
  day.input(in::Recording{true}, "recording");
  day.until(10min + 5s);
  day.input(in::Pasted{true, AGENT}, "pasted");
  day.input(in::Recording{false}, "recording over");
  day.until(10min + 20s);
  day.input(in::AppActivated{EDITOR}, "editor in front");
  day.until(11min);
  day.input(in::Flag{Flag::Done}, "agent done");
  day.until(12min);
  day.input(in::AppActivated{AGENT}, "back at the agent");
  day.until(13min);

  // A call, and the minute after it.
  day.input(in::CallActive{true}, "call");
  day.until(20min);
  day.input(in::CallActive{false}, "call over");
  day.until(22min);

  // Clicks and a high five.
  day.input(in::Click{}, "click");
  day.until(22min + 4s);
  day.input(in::Activity{2}, "highfive");
  day.until(22min + 6s);
  day.input(in::Click{}, "click in the highfive");
  day.until(25min);

  // A 15-minute snooze from the tray.
  std::uint64_t snooze_end = roam_test::START_UNIX_S * 1000 + (25 * 60 + 15 * 60) * 1000;
  day.input(in::Snooze{snooze_end}, "snooze");
  day.until(41min);

  // A low battery, then the user walks away and the pet falls asleep.
  day.input(in::LowBattery{true}, "low battery");
  day.until(43min);
  day.input(in::LowBattery{false}, "charged");
  day.away(true);
  day.until(50min);
  day.away(false);
  day.until(52min);

  // The screen locks for the evening; the next morning the day rolls.
  day.input(in::Locked{true}, "locked");
  day.until(std::chrono::hours{15} + 5min);
  day.input(in::Locked{false}, "unlocked");
  day.until(std::chrono::hours{15} + 6min);

  std::string text = day.text();

  // What the pet shows at the moments its rules fix, whatever else the day brings.
  struct Moment {
    const char* at;
    const char* why;
    std::function<bool(const std::string& line)> shows;
  };
  // The pose follows the time and the input's name in brackets, if any.
  auto pose = [](const std::string& p) {
    return [p](const std::string& line) {
      std::string rest = line.size() > 13 ? line.substr(13) : std::string();
      if (rest.starts_with("[")) rest = rest.substr(rest.find("] ") + 2);
      return rest.starts_with(p + " ");
    };
  };
  auto has = [](const std::string& what) {
    return [what](const std::string& line) { return line.find(what) != std::string::npos; };
  };
  auto lacks = [](const std::string& what) {
    return [what](const std::string& line) { return line.find(what) == std::string::npos; };
  };
  const Moment moments[] = {
      {"09:10:07.499", "the quiet after a dictation holds the cheer", lacks("cheer")},
      {"09:10:07.500", "2.5 s after the day's first pasted dictation: a cheer", pose("cheer")},
      {"09:11:00.000", "a done signal 55 s after the paste, the user elsewhere: the flag", has("flag=done")},
      {"09:12:00.000", "back at the agent: the flag comes down", has("flag=-")},
      {"09:13:00.000", "a call hides the pet", has(" hidden")},
      {"09:20:59.999", "and for a minute after it", has(" hidden")},
      {"09:21:00.000", "then the pet is back", lacks(" hidden")},
      {"09:22:00.000", "a click plays, with a heart", [&](const std::string& l) { return pose("play")(l) && has(" heart")(l); }},
      {"09:22:02.999", "for 3 s", pose("play")},
      {"09:22:03.000", "and no longer", lacks("play")},
      {"09:22:06.000", "a click in the high five cheers", pose("cheer")},
      {"09:22:09.000", "for 3 s", lacks("cheer")},
      {"09:25:00.000", "a 15-minute snooze hides the pet", has(" hidden")},
      {"09:39:59.999", "until its end", has(" hidden")},
      {"09:40:00.000", "and no longer", lacks(" hidden")},
      {"09:47:59.999", "awake until 300 s without input in the day", lacks("sleep")},
      {"09:48:00.000", "then asleep", pose("sleep")},
      {"09:52:00.000", "a locked screen hides the pet", has(" hidden")},
      {"24:05:00.000", "until it is unlocked", lacks(" hidden")},
  };
  for (const auto& m : moments) {
    // The last line at or before the moment is what the pet shows then.
    std::string shown;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line) && !line.starts_with("event ");) {
      if (line.substr(0, 12) <= m.at) shown = line;
    }
    EXPECT_TRUE(m.shows(shown)) << m.at << ", " << m.why << ": " << shown;
  }
  EXPECT_NE(text.find("PetDaily { petted: 1-5, hides_auto: 1-5, hides_manual: 1-5, hook_seen: true"), std::string::npos)
      << "the day roll reports the finished day";

  if (std::getenv("MIRN_UPDATE_GOLDEN")) {
    std::ofstream(golden_path()) << text;
    GTEST_SKIP() << "golden file rewritten";
  }
  std::ifstream file(golden_path());
  std::stringstream golden;
  golden << file.rdbuf();
  std::istringstream want(golden.str());
  std::istringstream got(text);
  std::string w;
  std::string g;
  for (int line = 1;; ++line) {
    bool more_w = static_cast<bool>(std::getline(want, w));
    bool more_g = static_cast<bool>(std::getline(got, g));
    if (!more_w && !more_g) break;
    ASSERT_EQ(more_g ? g : "<end>", more_w ? w : "<end>") << "first difference at line " << line;
  }
}

}  // namespace
