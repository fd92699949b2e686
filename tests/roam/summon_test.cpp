// A summon request on a fake clock with the test as the main thread: each reason it can
// end with, the overlay's receipt, and the receipts that are refused.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "roam/pet.hpp"
#include "roam/summon.hpp"
#include "runtime/async.hpp"
#include "settings/store.hpp"
#include "support/settings_store_fixture.hpp"

namespace {

using namespace std::chrono_literals;
using roam::RoamMsg;
using roam::summon::GENERATION;
using roam::summon::RENDERED;
using Answer = std::expected<roam::summon::PetSummonResult, std::string>;

constexpr const char* ID = "67e55044-10b1-426f-9247-bb680e5fe0c8";
constexpr const char* OVERLAY = "recording_overlay";

// Fixture that plays the main thread by hand. A request runs as a coroutine on the runtime and
// hands each attempt to run_on_main, which only queues it; the test runs it with attempt(), moves
// the fake clock with elapse() and reads the outcome with answer(). Nothing therefore happens on
// the main thread or in time until the test says so.
class Summon : public ::testing::Test {
 protected:
  // The two counters are globals shared by the tests in this process, so they are zeroed to make
  // the first request take generation 1. Roaming starts switched off so that a test can tell
  // whether a summon switched it on or left the setting alone.
  void SetUp() override {
    GENERATION = 0;
    RENDERED = 0;
    std::filesystem::create_directories(env_.folder);
    ends_.emplace(*pet_.channel.take_pet_ends());
    set_status([](roam::PetRoamStatus&) {});
    ASSERT_TRUE(env_.store.update([](settings::AppSettings& s) { s.pet_roam.enabled = false; }).has_value());
  }

  // Builds the status from defaults and replaces the stored one whole, so a hidden or off reason
  // set earlier does not linger.
  void set_status(const std::function<void(roam::PetRoamStatus&)>& change) {
    roam::PetRoamStatus status;
    status.supported = true;
    change(status);
    pet_.status.store(status);
  }

  void start(std::string id) { runtime::spawn(rt_, request(std::move(id)), "summon"); }
  // The id is taken by value so that the coroutine frame owns it across the wait; the caller's
  // string may be gone by then.
  runtime::Task<void> request(std::string id) {
    Answer answer = co_await roam::summon::summon_pet(deps_, id);
    // Locked only after the co_await, so the mutex is not held across a suspension, where the
    // coroutine could resume on another thread.
    std::lock_guard lock(mutex_);
    // Replaces an older answer under the same id, which lets a test send the same id more than
    // once.
    answers_.insert_or_assign(id, std::move(answer));
    cv_.notify_all();
  }

  // Waits for the condition (checked under the lock) to hold; false after 20 s of real
  // time, so a broken test fails instead of hanging.
  bool until(const std::function<bool()>& condition) {
    // The condition runs with mutex_ already held, so it must not lock it again, for instance by
    // calling answer().
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, 20s, condition);
  }
  // Runs the next attempt handed to the main thread; false when `id` was answered first.
  bool attempt(const std::string& id = ID) {
    // The job is moved out of the queue under the lock but run after the lock is released, because
    // a job that led to another run_on_main would otherwise block on the same mutex.
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      if (!cv_.wait_for(lock, 20s, [&] { return !main_.empty() || answers_.contains(id); })) return false;
      // A queued job wins over an answer: with both present the job still runs, which is how a
      // late attempt can be played after its request has ended.
      if (main_.empty()) return false;
      job = std::move(main_.front());
      main_.pop_front();
    }
    job();
    return true;
  }
  // Lets a pending wait of this length run out once the request is in it. Every new waiter
  // on the clock wakes the look; the limit only fails a broken test.
  void elapse(utils::Clock::Duration wait) {
    // The expected deadline is fixed before looking, and the loop waits until the clock's nearest
    // deadline is exactly that one. Advancing before the request had registered its wait would
    // start that wait from the later time, and it would not run out.
    const auto due = clock_.now() + wait;
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (clock_.next_deadline() != due && std::chrono::steady_clock::now() < limit) {
      (void)clock_.wait_for_pending(clock_.pending() + 1, 5ms);
    }
    clock_.advance(wait);
  }
  // When no answer came, the expectation records the failure and a placeholder error is returned,
  // so at() does not throw on the missing id.
  Answer answer(const std::string& id = ID) {
    EXPECT_TRUE(until([&] { return answers_.contains(id); })) << id;
    std::lock_guard lock(mutex_);
    return answers_.contains(id) ? answers_.at(id) : std::unexpected(std::string("no answer"));
  }
  // A refusal is an ordinary result with shown false and a reason; the error side of Answer is
  // kept for commands that fail, such as a malformed id.
  static roam::summon::PetSummonResult refused(const std::string& id, const std::string& reason) {
    return {id, false, reason};
  }
  // Drains the pet's channel, so each call returns only what was posted since the one before.
  std::vector<RoamMsg::Kind> posted() {
    std::vector<RoamMsg::Kind> out;
    while (auto m = ends_->receiver.try_recv()) out.push_back(m->kind);
    return out;
  }
  std::expected<void, std::string> receipt(std::uint64_t generation, const char* label = OVERLAY) {
    return roam::summon::pet_summon_rendered(pet_, clock_, label, generation);
  }

  settings_test::Env env_;
  utils::FakeClock clock_;
  // Built from clock_.now(), so clock_ has to be declared above it.
  roam::Pet pet_{clock_.now()};
  std::optional<roam::PetEnds> ends_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> main_;
  std::map<std::string, Answer> answers_;
  // When false, run_on_main reports failure before it queues anything.
  bool hand_over = true;
  // The windows as the main thread sees them.
  bool on_stage = true;
  bool overlay_visible = true;
  // The generation passed to each probe, in order, so a test sees both how often the page was
  // asked and for which request.
  std::vector<std::uint64_t> probes;
  int hides = 0;
  // The callbacks capture this and read the flags above when called, so a test can change a flag
  // between two attempts.
  roam::summon::SummonDeps deps_{
      .pet = pet_,
      .clock = clock_,
      .settings = env_.store,
      .run_on_main =
          [this](std::function<void()> job) {
            if (!hand_over) return false;
            std::lock_guard lock(mutex_);
            main_.push_back(std::move(job));
            cv_.notify_all();
            return true;
          },
      .windows = {.pet_on_stage = [this] { return on_stage; },
                  .overlay_visible = [this] { return overlay_visible; },
                  .hide_main = [this] { return ++hides > 0; },
                  .probe = [this](std::uint64_t g) { probes.push_back(g); }},
  };
  // Declared last so that it is destroyed first, while deps_, mutex_ and answers_, which running
  // requests refer to, still exist.
  runtime::Runtime rt_;
};

// Takes two attempts: the first probes with generation 1 and hides nothing, the receipt arrives
// during the pause, and the second finds it and ends the request.
TEST_F(Summon, TheOverlaysReceiptForThisRequestShowsThePetAndHidesTheMainWindow) {
  // Snoozed from the menu bar and switched off by the user: both give way to a summon.
  set_status([](roam::PetRoamStatus& s) {
    s.hidden = roam::brain::Hidden::Tray;
    s.off = roam::brain::Off::User;
  });
  start(ID);
  ASSERT_TRUE(attempt());
  EXPECT_EQ(probes, std::vector<std::uint64_t>{1});
  EXPECT_EQ(hides, 0);
  ASSERT_TRUE(receipt(1).has_value());
  elapse(roam::summon::PAUSE);
  ASSERT_TRUE(attempt());
  EXPECT_EQ(answer(), (roam::summon::PetSummonResult{ID, true, std::nullopt}));
  EXPECT_EQ(roam::summon::to_json(*answer()),
            std::string(R"({"request_id":")") + ID + R"(","shown":true,"reason":null})");
  EXPECT_EQ(hides, 1);
  EXPECT_TRUE(env_.store.get_settings().pet_roam.enabled);
  using K = RoamMsg::Kind;
  // The order is checked too: the crash rest, the setting and the snooze are dealt with before the
  // Summon message itself.
  EXPECT_EQ(posted(), (std::vector<K>{K::ClearCrashRest, K::SettingsChanged, K::SnoozeUntil, K::Summon}));
}

TEST_F(Summon, RefusalsAnswerAtOnceWithoutTouchingTheSettingsYetTakeAGeneration) {
  using roam::brain::Hidden;
  struct Case {
    const char* reason;
    std::function<void()> arrange;
  };
  // Some reasons have two sources: recording comes from the flag or from the raised quiet,
  // unsupported from the status flag or the off reason. The save_failed row stays last because its
  // blocked folder is not undone between rows.
  const std::vector<Case> cases = {
      {"recording", [this] { pet_.link.RECORDING = true; }},
      {"recording", [this] { pet_.link.raise_quiet(clock_.now()); }},
      {"unsupported", [this] { set_status([](auto& s) { s.supported = false; }); }},
      {"unsupported", [this] { set_status([](auto& s) { s.off = roam::brain::Off::Unsupported; }); }},
      {"mdm", [this] { set_status([](auto& s) { s.off = roam::brain::Off::Mdm; }); }},
      {"locked", [this] { set_status([](auto& s) { s.hidden = Hidden::Locked; }); }},
      {"mirror", [this] { set_status([](auto& s) { s.hidden = Hidden::Mirror; }); }},
      {"display", [this] { set_status([](auto& s) { s.hidden = Hidden::Display; }); }},
      {"fullscreen", [this] { set_status([](auto& s) { s.hidden = Hidden::Fullscreen; }); }},
      {"call", [this] { set_status([](auto& s) { s.hidden = Hidden::Call; }); }},
      {"save_failed", [this] { env_.block_file("folder", {}); }},
  };
  std::uint64_t generation = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    // Undoes the row before: the flag is lowered, and three seconds outlast the quiet raised by
    // the second row.
    pet_.link.RECORDING = false;
    clock_.advance(3s);
    set_status([](auto&) {});
    c.arrange();
    start(ID);
    EXPECT_EQ(answer(), refused(ID, c.reason));
    // The rows share one id, so without this the next answer() would return at once with the
    // previous row's result.
    answers_.clear();
    // Eleven rows take generations 1 to 11, so even a refused request makes the receipts of
    // earlier ones stale.
    EXPECT_EQ(GENERATION.load(), ++generation);
    EXPECT_EQ(posted(), std::vector<RoamMsg::Kind>{});
    EXPECT_TRUE(main_.empty());
  }
  EXPECT_FALSE(env_.store.get_settings().pet_roam.enabled);
}

TEST_F(Summon, TheFourFormsOfARequestIdAreEchoedAndAnythingElseFailsTheCommand) {
  set_status([](auto& s) { s.supported = false; });
  // Plain hex, upper case, braces and the urn prefix. Each must come back exactly as sent, not
  // rewritten to one form, since the answer is compared with the same string.
  for (const std::string id :
       {"67e5504410b1426f9247bb680e5fe0c8", "67E55044-10B1-426F-9247-BB680E5FE0C8",
        "{67e55044-10b1-426f-9247-bb680e5fe0c8}", "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8"}) {
    start(id);
    EXPECT_EQ(answer(id), refused(id, "unsupported"));
  }
  // Empty, too short, and a valid id with a trailing space, which is not trimmed.
  for (const std::string id : {"", "67e55044", "67e55044-10b1-426f-9247-bb680e5fe0c8 "}) {
    start(id);
    EXPECT_EQ(answer(id), std::unexpected(std::string("invalid_request_id"))) << id;
  }
  EXPECT_EQ(GENERATION.load(), 4u) << "a malformed id takes no generation";
}

TEST_F(Summon, AFailedHandOverToTheMainThreadFailsTheCommand) {
  hand_over = false;
  start(ID);
  EXPECT_EQ(answer(), std::unexpected(std::string("native_unavailable")));
}

// The first request takes generation 1 and probes, then the second takes 2. When the first wakes
// from its pause it no longer holds the current generation and ends as superseded.
TEST_F(Summon, ANewerRequestSupersedesAndOnlyItsReceiptCounts) {
  const std::string second = "00000000-0000-4000-8000-000000000002";
  start(ID);
  ASSERT_TRUE(attempt());
  start(second);
  // The second request has taken its generation once its attempt waits for the main thread;
  // the first request's pause must not run out before then.
  ASSERT_TRUE(until([&] { return !main_.empty(); }));
  elapse(roam::summon::PAUSE);  // the first request's pause
  EXPECT_EQ(answer(), refused(ID, "superseded"));

  ASSERT_TRUE(attempt(second));
  EXPECT_EQ(probes, (std::vector<std::uint64_t>{1, 2}));
  // Generation 1 was really probed, yet its receipt is refused now that 2 is current.
  EXPECT_EQ(receipt(1), std::unexpected(std::string("stale_render_receipt")));
  ASSERT_TRUE(receipt(2).has_value());
  elapse(roam::summon::PAUSE);
  ASSERT_TRUE(attempt(second));
  EXPECT_EQ(answer(second), (roam::summon::PetSummonResult{second, true, std::nullopt}));
}

// The attempt is queued but not run within ATTEMPT_WAIT. The request then moves the generation
// from 1 to 2, so neither the late attempt nor a late receipt for 1 has an effect.
TEST_F(Summon, AMainThreadThatDoesNotAnswerEndsTheRequestAndRetiresItsGeneration) {
  start(ID);
  ASSERT_TRUE(until([&] { return !main_.empty(); }));
  elapse(roam::summon::ATTEMPT_WAIT);
  EXPECT_EQ(answer(), refused(ID, "timeout"));
  EXPECT_EQ(GENERATION.load(), 2u);
  ASSERT_TRUE(attempt());  // the late attempt finds its generation gone
  EXPECT_TRUE(probes.empty());
  EXPECT_EQ(receipt(1), std::unexpected(std::string("stale_render_receipt")));
}

TEST_F(Summon, APageThatNeverConfirmsIsProbedUntilTheDeadline) {
  struct Case {
    std::optional<roam::brain::Off> off;
    const char* reason;
  };
  // NoRoom does not refuse at once as Mdm does: the request keeps trying, and the reason only
  // replaces timeout at the end.
  for (const Case& c : {Case{std::nullopt, "timeout"}, Case{roam::brain::Off::NoRoom, "no_room"}}) {
    SCOPED_TRACE(c.reason);
    probes.clear();
    set_status([&c](auto& s) { s.off = c.off; });
    start(ID);
    int attempts = 0;
    // Ends when attempt() finds the request answered and no job queued. Forty attempts, each
    // followed by one PAUSE, use up the deadline.
    while (attempt()) {
      ++attempts;
      elapse(roam::summon::PAUSE);
    }
    EXPECT_EQ(answer(), refused(ID, c.reason));
    answers_.clear();
    EXPECT_EQ(attempts, 40);
    EXPECT_EQ(probes.size(), 40u);
  }
}

TEST_F(Summon, WhileTheCapsuleHasThePanelNothingIsProbedOrConfirmed) {
  start(ID);
  ASSERT_TRUE(attempt());
  ASSERT_TRUE(receipt(1).has_value());
  // The receipt is already in, but the panel is taken away during the pause, so the later attempts
  // neither accept it nor probe again and the request runs into its deadline.
  on_stage = false;
  elapse(roam::summon::PAUSE);
  while (attempt()) elapse(roam::summon::PAUSE);
  EXPECT_EQ(answer(), refused(ID, "timeout"));
  EXPECT_EQ(probes, std::vector<std::uint64_t>{1});
  EXPECT_EQ(hides, 0);
}

TEST_F(Summon, ReceiptsCountOnlyFromTheOverlayForTheCurrentGenerationOutsideTheQuietRule) {
  const std::string stale = "stale_render_receipt";
  // Both counters are 0 here, so a plain comparison would match; generation 0 must still be
  // refused.
  EXPECT_EQ(receipt(0), std::unexpected(stale)) << "no request yet";
  // Set directly, as receipts need only the counter and not a running request.
  GENERATION = 8;
  EXPECT_EQ(receipt(7), std::unexpected(stale));
  EXPECT_EQ(receipt(8, "main"), std::unexpected(stale));
  pet_.link.RECORDING = true;
  EXPECT_EQ(receipt(8), std::unexpected(stale));
  pet_.link.RECORDING = false;
  pet_.link.raise_quiet(clock_.now());
  EXPECT_EQ(receipt(8), std::unexpected(stale));
  clock_.advance(2500ms);
  // The refused receipts left no mark; only the accepted one below moves RENDERED to 8.
  EXPECT_EQ(RENDERED.load(), 0u);
  EXPECT_TRUE(receipt(8).has_value());
  EXPECT_EQ(RENDERED.load(), 8u);
}

}  // namespace
