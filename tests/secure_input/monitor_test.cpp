// The secure-input monitor as the pages and the log see it: stretches of secure entry,
// when they count as stuck, who held them, and the refusal of key recording.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "logging/facility.hpp"
#include "platform/process_runner.hpp"
#include "platform/secure_input.hpp"
#include "secure_input/culprit.hpp"
#include "secure_input/shortcut_port.hpp"
#include "secure_input_fixture.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using secure_input_test::Fixture;

// Matching messages come back in the order they were logged, so comparing the whole vector checks
// wording, order and number at once. The match is case-sensitive: "SecureInput" takes the ENABLED,
// DISABLED and "held for" lines but not "secure-input monitor started".
std::vector<std::string> lines_starting(const logging::CaptureSink& logs, std::string_view prefix) {
  std::vector<std::string> out;
  for (const auto& r : logs.records()) {
    if (r.message.starts_with(prefix)) out.push_back(r.message);
  }
  return out;
}

// Runs one sample on the test's own thread, with no monitor thread involved. The clock moves
// first, so the first sample after a switch is the edge with 0 s held, and the n-th sample in a
// row finds n - 1 seconds held.
void sample_after_a_second(Fixture& f) {
  f.settings.clock.advance(1s);
  secure_input::sample_once(f.service);
}

// Two samples find secure entry on, at 0 s and 1 s held, which is short of the three seconds that
// count as stuck. The pages hear nothing until the stretch ends, though a direct read already
// gives the holder.
TEST(SecureInputMonitor, AShortStretchIsLoggedAndReportedOnlyWhenItEnds) {
  Fixture f;
  logging::CaptureSink logs;
  f.secure.set_enabled(true);
  sample_after_a_second(f);
  sample_after_a_second(f);
  EXPECT_TRUE(f.statuses().empty());
  auto live = secure_input::read_secure_input_state(f.service);
  EXPECT_TRUE(live.enabled);
  EXPECT_FALSE(live.sustained);
  EXPECT_EQ(live.culprit_pid, 412);
  EXPECT_EQ(live.culprit_name, "Some");

  // The second sample after the switch shows that the end is logged and sent once, not again for
  // each sample that finds entry off.
  f.secure.set_enabled(false);
  sample_after_a_second(f);
  sample_after_a_second(f);
  EXPECT_EQ(lines_starting(logs, "SecureInput"),
            (std::vector<std::string>{"SecureInput ENABLED (held by pid 412 'Some')", "SecureInput DISABLED"}));
  ASSERT_EQ(f.statuses().size(), 1u);
  // The payload is compared as raw text, because parsing it would hide the member order and the
  // difference between a null holder and an absent one.
  EXPECT_EQ(f.emitter.sent()[0].second,
            R"({"enabled":false,"sustained":false,"culprit_pid":null,"culprit_name":null,"fallback_active":false,)"
            R"("covered_bindings":[],"degraded_bindings":[],"uncovered_bindings":[],"recorder_blocked":false})");
  EXPECT_EQ(f.tray_syncs.load(), 1);
  // The list keeps texts even after they are given up, so an empty one proves that no shadow was
  // registered at any moment of the short stretch.
  EXPECT_TRUE(f.shadows->registered().empty());
}

TEST(SecureInputMonitor, ThreeWholeSecondsMakeAStretchStuckAndItsEndUndoesIt) {
  Fixture f;
  // The store takes a whole record, so the current one is read, changed in one member and handed
  // back. It must happen before the stretch is stuck, or there would be no open_notes binding for
  // the fallback to cover.
  f.settings.store.write_settings([&] {
    auto s = f.settings.store.get_settings();
    s.notes_hotkey_enabled = true;  // ctrl+command+n, a keyed binding
    return s;
  }());
  logging::CaptureSink logs;
  f.secure.set_enabled(true);
  for (int i = 0; i < 3; ++i) sample_after_a_second(f);  // the edge, then 1 s and 2 s held
  EXPECT_TRUE(f.statuses().empty());
  // Held time counts from the edge and not from the number of samples: three samples reach just 2
  // s, and this fourth one reaches 3 s. The fifth, at 4 s, shows that the log line and the status
  // are not repeated.
  sample_after_a_second(f);  // 3 s held
  sample_after_a_second(f);
  EXPECT_EQ(lines_starting(logs, "SecureInput held for"),
            (std::vector<std::string>{"SecureInput held for 3s — keyed shortcuts are blocked; activating fallback"}));
  ASSERT_EQ(f.statuses().size(), 1u);
  auto stuck = f.statuses()[0];
  EXPECT_EQ(stuck["enabled"], true);
  EXPECT_EQ(stuck["sustained"], true);
  EXPECT_EQ(stuck["culprit_pid"], 412);
  EXPECT_EQ(stuck["fallback_active"], true);
  EXPECT_EQ(stuck["covered_bindings"], json::array({"open_notes"}));
  // This asks the simulated facility itself, so the status cannot claim a covered binding that was
  // never registered.
  EXPECT_TRUE(f.holds("ctrl+command+n"));

  f.secure.set_enabled(false);
  // One sample that finds entry off is enough to end a stuck stretch: it sends the second status
  // and gives the shadow up.
  sample_after_a_second(f);
  ASSERT_EQ(f.statuses().size(), 2u);
  auto ended = f.statuses()[1];
  EXPECT_EQ(ended["enabled"], false);
  EXPECT_EQ(ended["sustained"], false);
  EXPECT_EQ(ended["fallback_active"], false);
  EXPECT_EQ(ended["culprit_pid"], nullptr);
  EXPECT_EQ(ended["covered_bindings"], json::array());
  EXPECT_FALSE(f.holds("ctrl+command+n"));
}

// Each row scripts what the two tools print and lists the commands that must have run. ps is asked
// only once a pid has been read, so rows without a usable pid list ioreg alone. 3000000000 is
// above 2147483647, the largest signed 32-bit number, and so gives no holder rather than a wrapped
// pid.
TEST(SecureInputMonitor, TheHolderIsNamedFromTheSystemTools) {
  const std::string with_pid = "| \"kCGSSessionSecureInputPID\"=412,\"kCGSSessionOnConsoleKey\"=Yes\n";
  struct Case {
    std::string name;
    std::optional<std::string> ioreg;  // none: the tool cannot run
    std::optional<std::string> ps;
    std::optional<secure_input::Culprit> expected;
    std::vector<std::string> commands;
  } cases[] = {
      {"app bundle executable", with_pid, "/Applications/Some.app/Contents/MacOS/Some\n", secure_input::Culprit{"Some", 412},
       {"/usr/sbin/ioreg -l -w 0", "/bin/ps -o comm= -p 412"}},
      {"plain name with blanks", with_pid, "  loginwindow \n", secure_input::Culprit{"loginwindow", 412},
       {"/usr/sbin/ioreg -l -w 0", "/bin/ps -o comm= -p 412"}},
      {"holder gone before ps", with_pid, "", secure_input::Culprit{"(process no longer running)", 412},
       {"/usr/sbin/ioreg -l -w 0", "/bin/ps -o comm= -p 412"}},
      {"ps cannot run", with_pid, std::nullopt, secure_input::Culprit{"(process no longer running)", 412},
       {"/usr/sbin/ioreg -l -w 0", "/bin/ps -o comm= -p 412"}},
      {"no holder line", "+-o Root\n| \"IOConsoleUsers\" = ()\n", "x", std::nullopt, {"/usr/sbin/ioreg -l -w 0"}},
      {"key without digits", "\"kCGSSessionSecureInputPID\"=Yes\n", "x", std::nullopt, {"/usr/sbin/ioreg -l -w 0"}},
      {"pid beyond 32 bits", "\"kCGSSessionSecureInputPID\"=3000000000\n", "x", std::nullopt,
       {"/usr/sbin/ioreg -l -w 0"}},
      {"first line decides", "\"kCGSSessionSecureInputPID\"=7\n\"kCGSSessionSecureInputPID\"=8\n", "/bin/zsh",
       secure_input::Culprit{"zsh", 7}, {"/usr/sbin/ioreg -l -w 0", "/bin/ps -o comm= -p 7"}},
      {"ioreg cannot run", std::nullopt, "x", std::nullopt, {"/usr/sbin/ioreg -l -w 0"}},
  };
  // A new fixture for each row keeps the recorded commands of one row out of the next. Its
  // constructor scripts both tools with a normal answer, which the row's own script has to
  // replace.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    if (c.ioreg) {
      f.processes.script("/usr/sbin/ioreg", {*c.ioreg, 0, std::nullopt});
    } else {
      f.processes.script_missing("/usr/sbin/ioreg");
    }
    if (c.ps) {
      f.processes.script("/bin/ps", {*c.ps, 0, std::nullopt});
    } else {
      // A ps that cannot run ends like one that prints nothing: the pid is kept and the name
      // becomes "(process no longer running)". An ioreg that cannot run leaves no pid, hence no
      // holder at all.
      f.processes.script_missing("/bin/ps");
    }
    EXPECT_EQ(secure_input::lookup_culprit(f.processes), c.expected);
    // The order and the arguments count too: with pids 7 and 8 on two lines, the sole ps call must
    // be for 7.
    EXPECT_EQ(f.recorder.details("process.run"), c.commands);
  }
}

TEST(SecureInputMonitor, AStretchWithoutAVisibleHolderSaysSo) {
  Fixture f;
  // Replaces the fixture's answer with one that has no pid line. The stretch still starts and is
  // logged; just the holder stays empty, in the log as well as in the state.
  f.processes.script("/usr/sbin/ioreg", {"+-o Root\n", 0, std::nullopt});
  logging::CaptureSink logs;
  f.secure.set_enabled(true);
  sample_after_a_second(f);
  EXPECT_EQ(lines_starting(logs, "SecureInput"), (std::vector<std::string>{"SecureInput ENABLED (no visible holder)"}));
  auto status = secure_input::read_secure_input_state(f.service);
  EXPECT_EQ(status.culprit_pid, std::nullopt);
  EXPECT_EQ(status.culprit_name, std::nullopt);
}

// The key recorder refuses while secure entry is on and marks it (Shortcuts::start_recording);
// the monitor clears the mark with the first sample that finds secure entry off.
TEST(SecureInputMonitor, ARefusedRecordingIsClearedWhenSecureEntryIsOff) {
  Fixture f;
  // The port wants a shared_ptr, but the service is a member of the fixture, so the deleter does
  // nothing. The fixture is declared first and therefore outlives the port.
  auto recorder_side = secure_input::shortcut_port(std::shared_ptr<secure_input::SecureInputService>(
      &f.service, [](secure_input::SecureInputService*) {}));
  f.secure.set_enabled(true);
  EXPECT_TRUE(recorder_side->enabled());
  // The first call sets the mark and answers false, the second answers true because the mark was
  // already there.
  EXPECT_FALSE(recorder_side->block_recorder());
  recorder_side->emit_changed();
  EXPECT_TRUE(recorder_side->block_recorder());
  // Marking sends nothing by itself; the one status comes from emit_changed. It says enabled
  // although no sample has run yet, so the flag is read at that moment.
  ASSERT_EQ(f.statuses().size(), 1u);
  EXPECT_EQ(f.statuses()[0]["recorder_blocked"], true);
  EXPECT_EQ(f.statuses()[0]["enabled"], true);

  // The monitor never saw it on: the first sample that finds it off clears the mark and
  // tells the pages; later samples say nothing.
  f.secure.set_enabled(false);
  sample_after_a_second(f);
  sample_after_a_second(f);
  ASSERT_EQ(f.statuses().size(), 2u);
  EXPECT_EQ(f.statuses()[1]["recorder_blocked"], false);
  EXPECT_EQ(f.tray_syncs.load(), 1);
}

// A platform that cannot tell of changes: the monitor samples on its own timer.
TEST(SecureInputMonitor, StartsOneThreadThatSamplesEverySecondUntilStopped) {
  // A second service is built on the fixture's parts, with its own flag that cannot announce
  // changes. Starting it twice must leave one thread, which the single "started" line at the end
  // confirms.
  Fixture f;
  platform::sim::SimSecureInput secure{platform::sim::SimSecureInput::Tells::No};
  secure_input::SecureInputService service{secure_input::Host{
      secure, f.processes, f.settings.clock, f.emitter, nullptr, f.settings.store, f.shadows, nullptr}};
  logging::CaptureSink logs;
  service.start_monitor();
  service.start_monitor();
  // The clock may move only once the thread sleeps on it; an earlier advance would pass before the
  // sleep began and wake nobody.
  ASSERT_TRUE(f.settings.clock.wait_for_pending(1));
  secure.set_enabled(true);
  f.settings.clock.advance(999ms);
  EXPECT_FALSE(logs.contains("SecureInput ENABLED"));
  f.settings.clock.advance(1ms);
  // The thread going back to sleep means its sample is finished, so the log can be read without a
  // race.
  ASSERT_TRUE(f.settings.clock.wait_for_pending(1));
  EXPECT_TRUE(logs.contains("SecureInput ENABLED (held by pid 412 'Some')"));
  service.stop_monitor();
  EXPECT_EQ(logs.count("secure-input monitor started"), 1u);
}

// Secure entry from a platform that says when it changes.
class TellingSecureInput final : public platform::SecureInput {
 public:
  // Takes no lock, so the callback can read the flag while set() holds the mutex.
  bool enabled() const override { return on_.load(); }
  // There is room for one watcher: a second call would replace the first callback. The
  // subscription points back at this object, which must outlive it, so the tests declare it before
  // the service.
  std::optional<platform::Subscription> watch(std::function<void()> changed) override {
    std::lock_guard lock(mutex_);
    tell_ = std::move(changed);
    watched_.notify_all();
    return platform::Subscription([this] {
      std::lock_guard inner(mutex_);
      tell_ = nullptr;
    });
  }
  // The predicate also covers a watch made before this call. There is no time limit, so a monitor
  // that never watches would hang the test.
  void wait_watched() {
    std::unique_lock lock(mutex_);
    watched_.wait(lock, [this] { return tell_ != nullptr; });
  }
  // The flag changes before the word goes out, so whoever is told reads the new value. The
  // callback runs under the mutex and must not call watch() or end its subscription, which would
  // deadlock. With no watcher just the flag changes.
  void set(bool on) {
    on_ = on;
    std::lock_guard lock(mutex_);
    if (tell_) tell_();
  }

 private:
  std::atomic<bool> on_{false};
  std::mutex mutex_;
  std::condition_variable watched_;
  std::function<void()> tell_;
};

TEST(SecureInputMonitor, WithAPlatformThatTellsItSamplesOnTheWordAndEverySecondOnlyWhileOn) {
  Fixture f;
  TellingSecureInput secure;
  secure_input::SecureInputService service{secure_input::Host{
      secure, f.processes, f.settings.clock, f.emitter, nullptr, f.settings.store, f.shadows, nullptr}};
  logging::CaptureSink logs;
  service.start_monitor();
  // A change made before the monitor watches would bring no word, so the test waits for the watch
  // first.
  secure.wait_watched();
  // Off: nothing sleeps on the clock, so nothing wakes while nothing changes.
  EXPECT_EQ(f.settings.clock.pending(), 0u);

  secure.set(true);
  // The word itself brings the sample at 0 s held; each round then waits for the sleep and adds
  // one second, so the last advance reaches SUSTAIN_SECS.
  for (int second = 0; second < secure_input::SUSTAIN_SECS; ++second) {
    ASSERT_TRUE(f.settings.clock.wait_for_pending(1));
    f.settings.clock.advance(1s);
  }
  // Asleep again: the last sample has run.
  ASSERT_TRUE(f.settings.clock.wait_for_pending(1));
  service.stop_monitor();
  EXPECT_TRUE(logs.contains("SecureInput ENABLED"));
  EXPECT_TRUE(logs.contains("activating fallback"));
}

// Entry already on when the monitor starts brings no word of a change: the stretch is
// still timed from the first sample.
TEST(SecureInputMonitor, WithAPlatformThatTellsEntryOnAtStartIsSampledWithoutAWord) {
  Fixture f;
  TellingSecureInput secure;
  // Set before any watcher exists, so no callback runs.
  secure.set(true);
  secure_input::SecureInputService service{secure_input::Host{
      secure, f.processes, f.settings.clock, f.emitter, nullptr, f.settings.store, f.shadows, nullptr}};
  logging::CaptureSink logs;
  service.start_monitor();
  // While entry is off nothing is pending on the clock, so a sleeper here shows that the monitor
  // looked at the flag on starting.
  ASSERT_TRUE(f.settings.clock.wait_for_pending(1));
  f.settings.clock.advance(1s);
  ASSERT_TRUE(f.settings.clock.wait_for_pending(1));
  service.stop_monitor();
  EXPECT_TRUE(logs.contains("SecureInput ENABLED (held by pid 412 'Some')"));
}

}  // namespace
