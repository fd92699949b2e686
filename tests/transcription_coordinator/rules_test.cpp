// The key-timing rules, run script by script on made-up instants: every turn of the
// coordinator's loop is emulated by firing the earliest deadline before each key event.
#include <atomic>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "chord/chord.hpp"
#include "logging/facility.hpp"
#include "transcription_coordinator/rules.hpp"

namespace {

namespace tc = transcription_coordinator;
using namespace std::chrono_literals;
using settings::ShortcutActivation;

// Until does nothing but let time pass, and FailNextStart only sets a flag for the next Start; the
// other kinds each reach the rules or the detector's counter.
enum class Kind { Press, Release, Chord, Finished, CancelMsg, ForceStop, Widget, FailNextStart, Until };

struct Step {
  Kind kind;
  int t_ms;
  std::string binding = "transcribe";
  std::string shortcut = "option_right";
};

Step press(int t, std::string b = "transcribe", std::string s = "option_right") {
  return {Kind::Press, t, b, s};
}
Step release(int t, std::string b = "transcribe") {
  return {Kind::Release, t, b};
}
Step chord_at(int t) {
  return {Kind::Chord, t};
}
Step finished(int t) {
  return {Kind::Finished, t};
}
Step cancel_msg(int t) {
  return {Kind::CancelMsg, t};
}
Step force_stop(int t) {
  return {Kind::ForceStop, t};
}
Step widget(int t) {
  return {Kind::Widget, t};
}
// Its time of 0 fires no deadline later than that, so it can stand anywhere before the start it
// should spoil.
Step fail_next_start() {
  return {Kind::FailNextStart, 0};
}
// Ends a script by firing what is still due. In press(0), release(500), until(600) the release is
// held back to 550 ms, and without the last step no stop would be recorded.
Step until(int t) {
  return {Kind::Until, t};
}

// One script with everything it must leave behind. Rows fill the fields by position, so a new
// field belongs at the end with a default. Leaving out the later ones means unlocked and no log
// text checked.
struct Row {
  const char* name;
  ShortcutActivation activation;
  std::vector<Step> steps;
  std::vector<std::string> decisions;
  std::string stage;  // "idle", "recording transcribe", "processing"
  bool locked = false;
  std::vector<std::string> logs = {};
  std::vector<std::string> absent_logs = {};
};

const tc::Instant T0{};
tc::Instant at_ms(int ms) {
  return T0 + std::chrono::milliseconds(ms);
}
int ms_of(tc::Instant i) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(i - T0).count());
}

// Text form of a decision, such as "stop transcribe option_right @500". The time is the key-up
// instant, so a release at 500 ms held back to 550 still shows 500. A decision with nothing to do
// gives an empty string, which record() drops.
std::string describe(const tc::Decision& d) {
  if (auto* s = std::get_if<tc::Start>(&d)) return "start " + s->binding_id + " " + s->shortcut;
  if (auto* s = std::get_if<tc::Stop>(&d)) {
    return "stop " + s->binding_id + " " + s->shortcut + " @" + std::to_string(ms_of(s->released_at));
  }
  if (std::holds_alternative<tc::Cancel>(d)) return "cancel";
  return "";
}

// Names the binding only while recording, so a row expecting processing does not check which
// binding is being processed.
std::string describe(const tc::Stage& stage) {
  switch (stage.kind) {
    case tc::StageKind::Idle:
      return "idle";
    case tc::StageKind::Recording:
      return "recording " + stage.binding_id;
    case tc::StageKind::Processing:
      return "processing";
  }
  return "?";
}

// Plays a script the way the coordinator thread would: deadlines due before an event fire
// first, a Start is followed by the start action (which arms the chord detector, as for a
// modifier-only key) and by start_failed when the row says the microphone did not open.
class Harness {
 public:
  explicit Harness(ShortcutActivation activation) : activation_(activation) {}

  // Deadlines come before the step at the same instant. A chord at 100 ms with until(300)
  // therefore cancels, because the hold deadline of 300 ms fires when the script reaches 300.
  void play(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      fire_timers_until(at_ms(step.t_ms));
      apply(step);
    }
  }

  std::vector<std::string> decisions;
  std::atomic<std::uint64_t> events{0};
  // The lambda keeps a pointer to this harness, which cannot be copied or moved because of its
  // atomic member. The order matters too: the detector reads events, and rules is built with the
  // detector.
  chord::Detector detector{[this] { return events.load(); }};
  tc::Rules rules{detector};

 private:
  // Fires deadlines one by one in time order, each at its own instant rather than at t, so a late
  // step does not lengthen a hold. The rules are asked again each time round, which picks up any
  // deadline set by the last one.
  void fire_timers_until(tc::Instant t) {
    while (auto deadline = rules.next_deadline()) {
      if (*deadline > t) break;
      // The deadline does not tell which timer is due, so both handlers get the instant, and the
      // one whose time has not come must return a decision without effect. The loop counts on a
      // fired deadline not being offered again.
      record(rules.on_release_deadline(*deadline));
      record(rules.on_hold_deadline(*deadline));
    }
  }

  void apply(const Step& step) {
    const tc::Instant now = at_ms(step.t_ms);
    switch (step.kind) {
      case Kind::Press:
      case Kind::Release: {
        // Every script uses a 300 ms threshold. The key's instant and the handling instant are the
        // same here, so queue delay plays no part.
        tc::Input input{step.binding, step.shortcut, 300ms, step.kind == Kind::Press, false, activation_, now};
        record(rules.handle_input(input, now));
        break;
      }
      case Kind::Chord:
        // A chord is only a change of the counter and gives no decision by itself. The rules
        // notice it later: with a chord at 50 and a release at 120, the cancel comes with the
        // release, not at 50.
        ++events;
        break;
      case Kind::Finished:
        // May give a Start for a press remembered while busy. Pressed at 700 and released at 800,
        // a 100 ms tap is kept and starts locked at 1000; released at 1100, the 400 ms hold is
        // forgotten and the stage goes idle.
        record(rules.processing_finished());
        break;
      case Kind::CancelMsg:
        // Nothing is recorded here, so the effect shows only in the stage: after a chord cancel
        // the rules stay in recording until this notice, and while processing it drops the
        // remembered press but keeps the stage.
        rules.notify_cancel(true);
        break;
      case Kind::ForceStop:
        record(rules.force_stop(now));
        break;
      case Kind::Widget:
        record(rules.start_from_widget(now));
        break;
      case Kind::FailNextStart:
        fail_next_start_ = true;
        break;
      case Kind::Until:
        break;
    }
  }

  void record(const tc::Decision& d) {
    std::string text = describe(d);
    if (text.empty()) return;
    // Recorded before the failure below, so a start whose microphone did not open still appears in
    // the list.
    decisions.push_back(text);
    if (auto* start = std::get_if<tc::Start>(&d)) {
      detector.arm();
      // The flag is cleared as it is read, so one start fails and the next succeeds: press(0)
      // fails, press(300) records.
      if (std::exchange(fail_next_start_, false)) rules.start_failed(start->binding_id);
    }
  }

  ShortcutActivation activation_;
  bool fail_next_start_ = false;
};

constexpr auto HOLD = ShortcutActivation::HoldOrToggle;
constexpr auto TOGGLE = ShortcutActivation::Toggle;
constexpr auto PTT = ShortcutActivation::PushToTalk;

// The table fixes the limits of the timing rules. A release at 299 ms is a tap and locks, while
// one at 300 ms is a hold and stops. A new press at 540 takes back the release at 500, being
// within 50 ms of it, while a press 20 ms after another is dropped, being under 30 ms.
TEST(CoordinatorRules, WholeRuleTable) {
  // In toggle mode the stop keeps the recording's binding but takes the shortcut of the key that
  // ended it: transcribe_2 on ctrl+space at 500 ms gives "stop transcribe ctrl+space @500". In
  // hold mode another dictation key is ignored instead, and in toggle mode the command key is.
  const std::vector<Row> rows = {
      {"hold past the threshold stops at the release",
       HOLD,
       {press(0), release(500), until(600)},
       {"start transcribe option_right", "stop transcribe option_right @500"},
       "processing"},
      {"release exactly at the threshold is a hold",
       HOLD,
       {press(0), release(300), until(400)},
       {"start transcribe option_right", "stop transcribe option_right @300"},
       "processing"},
      {"release just under the threshold is a tap that locks on",
       HOLD,
       {press(0), release(299), until(400)},
       {"start transcribe option_right"},
       "recording transcribe",
       true,
       {"Tap (299ms) for 'transcribe': recording locked on until the next press"}},
      {"a tap locks on and the next press stops",
       HOLD,
       {press(0), release(120), press(1000), release(1100), until(2000)},
       {"start transcribe option_right", "stop transcribe option_right @1000"},
       "processing"},
      {"release chatter inside 50 ms: the key counts as held",
       HOLD,
       {press(0), release(500), press(540), until(800)},
       {"start transcribe option_right"},
       "recording transcribe",
       false,
       {},
       {"Debounced", "Ignoring"}},
      {"after chatter the real release stops",
       HOLD,
       {press(0), release(500), press(540), release(900), until(1000)},
       {"start transcribe option_right", "stop transcribe option_right @900"},
       "processing"},
      {"two presses under 30 ms apart: the second is dropped",
       TOGGLE,
       {press(0), press(20), until(100)},
       {"start transcribe option_right"},
       "recording transcribe",
       true,
       {"Debounced press for 'transcribe'"}},
      {"toggle: release ignored, next press stops",
       TOGGLE,
       {press(0), release(50), press(500)},
       {"start transcribe option_right", "stop transcribe option_right @500"},
       "processing"},
      {"toggle: another dictation key stops the recording",
       TOGGLE,
       {press(0), press(500, "transcribe_2", "ctrl+space")},
       {"start transcribe option_right", "stop transcribe ctrl+space @500"},
       "processing"},
      {"toggle: the command key does not stop a dictation",
       TOGGLE,
       {press(0), press(500, "command", "ctrl+k")},
       {"start transcribe option_right"},
       "recording transcribe",
       true,
       {"Ignoring press for 'command': another binding is recording"}},
      {"hold: another dictation key is ignored while held",
       HOLD,
       {press(0), press(100, "transcribe_2")},
       {"start transcribe option_right"},
       "recording transcribe",
       false,
       {"Ignoring press for 'transcribe_2': another binding is recording"}},
      {"push to talk: every release stops, however short",
       PTT,
       {press(0), release(20), until(100)},
       {"start transcribe option_right", "stop transcribe option_right @20"},
       "processing"},
      {"push to talk: a second press while held is ignored",
       PTT,
       {press(0), press(100)},
       {"start transcribe option_right"},
       "recording transcribe",
       false,
       {"Ignoring press for 'transcribe': key is held"}},
      {"chord during a tap cancels",
       HOLD,
       {press(0), chord_at(50), release(120), until(200)},
       {"start transcribe option_right", "cancel"},
       "recording transcribe",
       false,
       {"Chord during tap for 'transcribe': cancelling"}},
      {"chord inside the hold threshold cancels at the threshold",
       HOLD,
       {press(0), chord_at(100), until(300)},
       {"start transcribe option_right", "cancel"},
       "recording transcribe",
       false,
       {"Chord inside the hold threshold: cancelling"}},
      {"the cancel notice returns the chord-cancelled recording to idle",
       HOLD,
       {press(0), chord_at(100), until(300), cancel_msg(310)},
       {"start transcribe option_right", "cancel"},
       "idle"},
      {"a click after the threshold does not cancel",
       HOLD,
       {press(0), chord_at(400), release(600), until(700)},
       {"start transcribe option_right", "stop transcribe option_right @600"},
       "processing"},
      {"toggle never cancels on a chord",
       TOGGLE,
       {press(0), chord_at(50), press(500)},
       {"start transcribe option_right", "stop transcribe option_right @500"},
       "processing"},
      {"push to talk never cancels on a chord",
       PTT,
       {press(0), chord_at(50), release(120), until(200)},
       {"start transcribe option_right", "stop transcribe option_right @120"},
       "processing"},
      {"tap while draining starts locked on when the pipeline drains",
       HOLD,
       {press(0), release(500), press(700), release(800), until(900), finished(1000)},
       {"start transcribe option_right", "stop transcribe option_right @500", "start transcribe option_right"},
       "recording transcribe",
       true,
       {"Remembering press for 'transcribe': pipeline busy",
        "Tap (100ms) for 'transcribe' while busy: will start locked on when the pipeline drains",
        "Pipeline drained; starting remembered press for 'transcribe'"}},
      {"long hold while draining is forgotten",
       HOLD,
       {press(0), release(500), press(700), release(1100), until(1200), finished(1300)},
       {"start transcribe option_right", "stop transcribe option_right @500"},
       "idle",
       false,
       {"Forgetting remembered press for 'transcribe': released after a 400ms hold while busy"}},
      {"a press after a tap while busy withdraws it",
       HOLD,
       {press(0), release(500), press(700), release(800), press(900), finished(1000)},
       {"start transcribe option_right", "stop transcribe option_right @500"},
       "idle",
       false,
       {"Forgetting remembered press for 'transcribe'"}},
      {"toggle: a second press while busy withdraws the queued start",
       TOGGLE,
       {press(0), press(500), press(600), press(700), finished(800)},
       {"start transcribe option_right", "stop transcribe option_right @500"},
       "idle",
       false,
       {"Forgetting remembered press for 'transcribe'"}},
      {"toggle: a press while busy starts locked on afterwards",
       TOGGLE,
       {press(0), press(500), press(600), finished(800)},
       {"start transcribe option_right", "stop transcribe option_right @500", "start transcribe option_right"},
       "recording transcribe",
       true},
      {"push to talk: still held when processing ends, its release stops",
       PTT,
       {press(0), release(100), press(200), finished(300), release(400), until(500)},
       {"start transcribe option_right", "stop transcribe option_right @100", "start transcribe option_right",
        "stop transcribe option_right @400"},
       "processing"},
      {"push to talk: released while busy is forgotten",
       PTT,
       {press(0), release(100), press(200), release(250), until(400), finished(500)},
       {"start transcribe option_right", "stop transcribe option_right @100"},
       "idle"},
      {"while busy another key is ignored when one is already pending",
       HOLD,
       {press(0), release(500), press(700), press(800, "transcribe_2")},
       {"start transcribe option_right", "stop transcribe option_right @500"},
       "processing",
       false,
       {"Ignoring input for 'transcribe_2': 'transcribe' is already pending"}},
      {"a release while busy with nothing remembered is ignored",
       TOGGLE,
       {press(0), press(500), release(600)},
       {"start transcribe option_right", "stop transcribe option_right @500"},
       "processing",
       false,
       {"Ignoring input for 'transcribe': pipeline busy"}},
      {"force stop while recording carries max_duration",
       HOLD,
       {press(0), force_stop(900)},
       {"start transcribe option_right", "stop transcribe max_duration @900"},
       "processing"},
      {"force stop while idle or processing does nothing",
       TOGGLE,
       {force_stop(10), press(100), press(500), force_stop(600)},
       {"start transcribe option_right", "stop transcribe option_right @500"},
       "processing"},
      {"widget start is locked on and a widget start while recording is ignored",
       HOLD,
       {widget(0), widget(10), until(1000)},
       {"start transcribe pet-widget"},
       "recording transcribe",
       true},
      {"widget start right after a press is never debounced",
       HOLD,
       {fail_next_start(), press(0), widget(10)},
       {"start transcribe option_right", "start transcribe pet-widget"},
       "recording transcribe",
       true},
      {"a start without a recording returns to idle and the next press starts again",
       HOLD,
       {fail_next_start(), press(0), release(100), until(200), press(300)},
       {"start transcribe option_right", "start transcribe option_right"},
       "recording transcribe"},
      {"a cancel while processing keeps processing and forgets the remembered press",
       HOLD,
       {press(0), release(500), press(700), cancel_msg(750), finished(800)},
       {"start transcribe option_right", "stop transcribe option_right @500"},
       "idle"},
      {"a release while idle is ignored", HOLD, {release(0), until(100)}, {}, "idle"},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new sink and harness for each row keep state and log lines apart; the absent texts could
    // otherwise match lines of earlier rows.
    logging::CaptureSink logs;
    Harness h(row.activation);
    h.play(row.steps);
    EXPECT_EQ(h.decisions, row.decisions);
    EXPECT_EQ(describe(h.rules.state().stage), row.stage);
    EXPECT_EQ(h.rules.locked_now(), row.locked);
    for (const std::string& text : row.logs) EXPECT_TRUE(logs.contains(text)) << text;
    // Part of a line is enough to match, which is why the chatter row can name just "Debounced"
    // and "Ignoring".
    for (const std::string& text : row.absent_logs) EXPECT_FALSE(logs.contains(text)) << text;
  }
}

TEST(CoordinatorRules, ResetClearsPendingAndRemembered) {
  Harness h(HOLD);
  // The first recording stops at the 550 ms deadline and leaves the rules processing. The press at
  // 700 is then remembered and its release at 720 held back until 770; the script ends before
  // that, so both are still there to be cleared.
  h.play({press(0), release(500), until(600), press(700), release(720)});
  // Without these two checks the test would pass on rules that never held anything.
  ASSERT_TRUE(h.rules.state().remembered);
  ASSERT_TRUE(h.rules.state().pending_release);
  h.rules.reset();
  EXPECT_EQ(describe(h.rules.state().stage), "idle");
  EXPECT_FALSE(h.rules.state().remembered);
  EXPECT_FALSE(h.rules.state().pending_release);
  // A deadline left behind would later fire for a key press that the reset has thrown away.
  EXPECT_FALSE(h.rules.next_deadline());
}

}  // namespace
