// The after-paste watcher on a fake clock against a scripted text field.
#include <atomic>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "learn/watcher.hpp"
#include "notes/store_fixture.hpp"
#include "utils/threads.hpp"

namespace {

using namespace std::chrono_literals;
using store_test::get;

// A field whose text changes at given times after the paste; nothing means the field is
// gone (focus moved, secure, unreadable).
class ScriptedField final : public learn::Destination {
 public:
  // Times in the script count from the moment the field is built, so each field has to be created
  // right before its watch.
  ScriptedField(utils::FakeClock& clock, std::vector<std::pair<utils::Clock::Duration, std::optional<std::string>>> script)
      : clock_(clock), start_(clock.now()), script_(std::move(script)) {}
  std::optional<std::string> value() override {
    std::lock_guard lock(mutex_);
    ++reads;
    std::optional<std::string> text;
    // The last entry whose time has come wins, so the script must be in ascending order. An entry
    // without text makes the field unreadable from then on.
    for (const auto& [at, value] : script_) {
      if (clock_.now() - start_ >= at) text = value;
    }
    return text;
  }
  bool ready() override { return still_focused.load(); }
  // Independent of the text, so a field can stay readable while another one has the focus.
  std::atomic<bool> still_focused{true};
  int reads = 0;

 private:
  utils::FakeClock& clock_;
  utils::Clock::Instant start_;
  std::vector<std::pair<utils::Clock::Duration, std::optional<std::string>>> script_;
  std::mutex mutex_;
};

class WatcherTest : public ::testing::Test {
 protected:
  // Runs the watcher to its end, moving the fake clock whenever it sleeps; `during` runs
  // once the clock has passed `at`.
  void watch(const std::string& pasted, ScriptedField& field, utils::Clock::Duration at = utils::Clock::Duration::max(),
             const std::function<void()>& during = nullptr) {
    // Takes the next generation, as a real paste does. Raising the counter again during the run
    // makes this watcher outdated.
    const auto generation = learn::GENERATION.fetch_add(1) + 1;
    const auto start = env.clock.now();
    std::atomic<bool> done{false};
    // The watcher needs a thread of its own because its sleeps end only when this thread moves the
    // fake clock.
    std::thread watcher([&] {
      learn::run_watcher(deps, generation, pasted, field);
      done = true;
    });
    bool ran = false;
    while (!done) {
      // The short timeout leads back to the check of done; without it the loop would hang once the
      // watcher had returned and nothing was left sleeping.
      if (!env.clock.wait_for_pending(1, 20ms)) continue;
      // Jumps straight to the next wake-up, so a minute of watching takes hardly any real time.
      env.clock.advance_to_next();
      // Runs at most once, on this thread, while the watcher is still alive.
      if (!ran && during && env.clock.now() - start >= at) {
        ran = true;
        during();
      }
    }
    watcher.join();
  }
  std::string stored() { return get(env.app_data / "learn.json"); }

  store_test::Env env;
  // Atomic because a test may switch it off here while the watcher thread reads it.
  std::atomic<bool> learning{true};
  // Filled on the watcher thread and read by the tests only after the join, so it needs no lock.
  std::vector<std::string> notices;
  learn::LearnDeps deps{[this] { return std::optional(env.app_data); }, env.clock, [this] { return learning.load(); },
                        [this](bool on) -> std::expected<void, std::string> {
                          learning = on;
                          return {};
                        },
                        [this](const std::string& text) { notices.push_back(text); }};
};

const std::string PASTED = "I saw the kat today";

TEST_F(WatcherTest, ACorrectionKeptForAMinuteIsRememberedWithANotice) {
  // The paste reaches the field only after 600 ms, and the user passes through "ca" on the way to
  // "cat". Only the text that stands at the end counts, so "ca" is never stored.
  ScriptedField field(env.clock, {{0s, "Note: "}, {600ms, "Note: " + PASTED}, {5s, "Note: I saw the ca today"},
                                  {6s, "Note: I saw the cat today"}});
  watch(PASTED, field);
  EXPECT_EQ(stored(), R"({"pending":[{"wrong":"kat","right":"cat"}],"dismissed":[]})");
  EXPECT_EQ(notices, std::vector<std::string>{"มิรนจำได้ว่าคุณแก้เป็น \"cat\" — เพิ่มลงคำของฉันได้ที่แท็บ คำของฉัน"});
  // Two reads until the paste is found, then sixty during the minute.
  EXPECT_EQ(field.reads, 2 + 60);

  notices.clear();
  // Differs from the stored pair only in letter case, so it has the same key and is not new.
  ScriptedField again(env.clock, {{0s, PASTED}, {2s, "I saw the Cat today"}});
  watch(PASTED, again);
  EXPECT_TRUE(notices.empty());  // already pending: nothing new to say
}

TEST_F(WatcherTest, NothingIsLearnedWhen) {
  struct Case {
    std::string name;
    std::vector<std::pair<utils::Clock::Duration, std::optional<std::string>>> script;
    bool focused_at_the_end = true;
  };
  // Each script breaks one condition. "1" has no letter, so the watch ends there and never sees
  // the valid "cat" a second later. In the last case the 50,000 filler characters plus the 19 of
  // the paste exceed the size limit.
  const std::vector<Case> cases{
      {"the paste shows up after 1.5 seconds", {{0s, ""}, {1500ms, "I saw the cat today"}}},
      {"the paste shows up twice", {{0s, PASTED + " " + PASTED}, {3s, "I saw the cat today " + PASTED}}},
      {"the user changes it back", {{0s, PASTED}, {3s, "I saw the cat today"}, {30s, PASTED}}},
      {"the field goes away", {{0s, PASTED}, {3s, "I saw the cat today"}, {20s, std::nullopt}}},
      {"another field has the focus at the end", {{0s, PASTED}, {3s, "I saw the cat today"}}, false},
      {"an edit outside the paste", {{0s, "x " + PASTED}, {3s, "y I saw the cat today"}}},
      {"an edit that is no correction yet stops the watch",
       {{0s, PASTED}, {3s, "I saw the 1 today"}, {4s, "I saw the cat today"}}},
      {"a field over 50,000 characters", {{0s, std::string(50000, 'x') + PASTED}}},
  };
  for (const auto& c : cases) {
    // Removes what an earlier case might have stored, so a leftover file cannot be blamed on this
    // one.
    std::filesystem::remove_all(env.app_data);
    notices.clear();
    ScriptedField field(env.clock, c.script);
    field.still_focused = c.focused_at_the_end;
    watch(PASTED, field);
    EXPECT_FALSE(std::filesystem::exists(env.app_data / "learn.json")) << c.name;
    EXPECT_TRUE(notices.empty()) << c.name;
  }
}

TEST_F(WatcherTest, SwitchingLearningOffOrANewPasteStopsTheWatcher) {
  ScriptedField field(env.clock, {{0s, PASTED}, {3s, "I saw the cat today"}});
  // The correction is in place from the third second, so only the switch at ten seconds keeps it
  // from being remembered.
  watch(PASTED, field, 10s, [this] { learning = false; });
  // About one read a second for ten seconds, plus the search for the paste; a watch that ran on
  // would need around sixty.
  EXPECT_LE(field.reads, 12);
  learning = true;
  ScriptedField second(env.clock, {{0s, PASTED}, {3s, "I saw the cat today"}});
  // Raising the counter is all a new paste has to do to end the older watcher.
  watch(PASTED, second, 10s, [] { learn::GENERATION.fetch_add(1); });
  EXPECT_LE(second.reads, 12);
  EXPECT_FALSE(std::filesystem::exists(env.app_data / "learn.json"));
  EXPECT_TRUE(notices.empty());
}

TEST_F(WatcherTest, ADismissedCorrectionIsNeverSuggestedAgain) {
  std::filesystem::create_directories(env.app_data);
  store_test::put(env.app_data / "learn.json", R"({"pending":[],"dismissed":["kat\u001fcat"]})");
  // "CAT" gives the same lower-cased key as the dismissed pair, so there is no notice and the file
  // keeps its bytes.
  ScriptedField field(env.clock, {{0s, PASTED}, {3s, "I saw the CAT today"}});
  watch(PASTED, field);
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(stored(), R"({"pending":[],"dismissed":["kat\u001fcat"]})");
}

TEST_F(WatcherTest, AfterPasteStartsNoWatcherWhenLearningIsOffOrTheTextBlank) {
  // The copied callbacks still point at this fixture, so switching learning below reaches the copy
  // too.
  auto shared = std::make_shared<learn::LearnDeps>(deps);
  for (const auto& [on, text] : std::vector<std::pair<bool, std::string>>{{false, PASTED}, {true, " \n\t "}}) {
    learning = on;
    auto field = std::make_shared<ScriptedField>(env.clock, std::vector<std::pair<utils::Clock::Duration,
                                                                               std::optional<std::string>>>{{0s, PASTED}});
    const auto before = learn::GENERATION.load();
    utils::ThreadSet watchers;
    learn::after_paste(shared, text, field, watchers);
    // The counter goes up even when no watcher starts, so a paste ends the previous watch in
    // either case.
    EXPECT_EQ(learn::GENERATION.load(), before + 1);
    // The field already holds the paste, so a watcher started by mistake would soon be sleeping on
    // the clock and show up here.
    EXPECT_FALSE(env.clock.wait_for_pending(1, 100ms)) << text;
  }
}

}  // namespace
