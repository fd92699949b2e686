// The recording cap on a fake clock: when the countdown event comes and with how many
// seconds, when the recording is stopped, and that a dictation no longer live gets
// neither.
#include "pipeline/recording_cap.hpp"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../managers/history/history_fixture.hpp"
#include "logging/facility.hpp"
#include "runtime/async.hpp"

namespace pipeline {
namespace {

using namespace std::chrono_literals;

struct Observed {
  std::optional<std::chrono::milliseconds> event_at;  // since the start
  std::string payload;
  std::optional<std::chrono::milliseconds> stop_at;
};

struct Harness {
  utils::FakeClock clock;
  runtime::Runtime rt{{.worker_threads = 2}};
  history_test::RecordingSink events;
  LiveState state;
  Flag capped = new_flag();
  std::atomic<int> stops{0};
  utils::Clock::Instant started = clock.now();
  std::optional<utils::OneshotSender<std::uint32_t>> cap_tx;
  runtime::TaskHandle task;

  Harness() {
    state.GEN.store(1);
    state.LIVE = LiveRecord{new_flag(), std::make_shared<KeyUpSlot>(), {}, {}, 1};
    auto [tx, rx] = utils::oneshot<std::uint32_t>();
    cap_tx.emplace(std::move(tx));
    CapDeps deps{&events, [this] { stops.fetch_add(1); }, &clock, &state};
    task = runtime::spawn(rt, cap_recording(deps, 1, started, capped, std::move(rx)), "cap");
  }
  ~Harness() {
    task.abort();
    task.wait();
  }
  std::chrono::milliseconds since_start() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - started);
  }
  // Steps the clock from one pending deadline to the next until `until` after the start,
  // noting when the event and the stop arrive.
  Observed run_until(std::chrono::milliseconds until) {
    Observed seen;
    for (;;) {
      settle();
      if (!seen.event_at && !events.sent.empty()) {
        seen.event_at = since_start();
        seen.payload = events.sent[0];
      }
      if (!seen.stop_at && stops.load() > 0) seen.stop_at = since_start();
      if (task.is_finished() || clock.next_deadline() == utils::Clock::Instant::max()) break;
      if (clock.next_deadline() - started > until) break;
      clock.advance_to_next();
    }
    return seen;
  }
  // Lets the task run until it waits on the clock again or ends. Its wait wakes this at
  // once; its end has no event of its own. The limit only fails a broken test.
  void settle() {
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (!task.is_finished() && !clock.wait_for_pending(1, 5ms) && std::chrono::steady_clock::now() < limit) {
    }
  }
};

TEST(RecordingCap, CountsDownThirtySecondsBeforeTheLimitAndStopsAtIt) {
  struct Case {
    std::string name;
    std::chrono::milliseconds grant_after;  // when the session sends the limit
    std::optional<std::uint32_t> limit;     // none: the session drops the sender
    std::chrono::milliseconds event_at;
    std::string payload;
    std::chrono::milliseconds stop_at;
  };
  const std::vector<Case> cases{
      {"45 s", 0ms, 45, 15s, R"({"remaining_s":30})", 45s},
      {"20 s warns as soon as the limit is known", 1'500ms, 20, 1'500ms, R"({"remaining_s":19})", 20s},
      {"a grant after the warning time", 40s, 60, 40s, R"({"remaining_s":20})", 60s},
      {"a grant after the limit", 70s, 60, 70s, R"({"remaining_s":0})", 70s},
      {"0 s", 0ms, 0, 0ms, R"({"remaining_s":0})", 0ms},
      {"no limit from the session: 600 s", 2s, std::nullopt, 570s, R"({"remaining_s":30})", 600s},
  };
  for (const auto& c : cases) {
    Harness h;
    h.clock.advance(c.grant_after);
    if (c.limit) {
      ASSERT_TRUE(h.cap_tx->send(*c.limit)) << c.name;
    } else {
      h.cap_tx.reset();
    }
    auto seen = h.run_until(700s);
    ASSERT_TRUE(seen.event_at) << c.name;
    EXPECT_EQ(*seen.event_at, c.event_at) << c.name;
    EXPECT_EQ(seen.payload, "recording-limit-event " + c.payload) << c.name;
    ASSERT_TRUE(seen.stop_at) << c.name;
    EXPECT_EQ(*seen.stop_at, c.stop_at) << c.name;
    EXPECT_TRUE(h.capped->load()) << c.name;
    EXPECT_EQ(h.stops.load(), 1) << c.name;
  }
}

TEST(RecordingCap, ADictationNoLongerLiveGetsNoEventAndNoStop) {
  struct Case {
    std::string name;
    std::chrono::milliseconds replaced_at;
    bool event;
  };
  const std::vector<Case> cases{
      {"replaced before the warning", 10s, false},
      {"replaced between the warning and the limit", 40s, true},
  };
  for (const auto& c : cases) {
    Harness h;
    logging::CaptureSink logs;
    ASSERT_TRUE(h.cap_tx->send(60));
    (void)h.run_until(c.replaced_at);
    {
      std::lock_guard lock(h.state.live_mutex);
      h.state.LIVE->gen = 2;  // a newer dictation
    }
    auto seen = h.run_until(700s);
    EXPECT_EQ(!h.events.sent.empty(), c.event) << c.name;
    EXPECT_EQ(h.stops.load(), 0) << c.name;
    EXPECT_FALSE(h.capped->load()) << c.name;
    EXPECT_FALSE(logs.contains("cap: stopping the recording")) << c.name;
    EXPECT_TRUE(h.task.is_finished()) << c.name;
  }
}

TEST(RecordingCap, WithoutACoordinatorTheCapIsStillMarkedAndLogged) {
  utils::FakeClock clock;
  runtime::Runtime rt{{.worker_threads = 2}};
  LiveState state;
  state.LIVE = LiveRecord{new_flag(), std::make_shared<KeyUpSlot>(), {}, {}, 3};
  logging::CaptureSink logs;
  auto [tx, rx] = utils::oneshot<std::uint32_t>();
  ASSERT_TRUE(tx.send(0));
  Flag capped = new_flag();
  runtime::block_on(rt, cap_recording(CapDeps{nullptr, {}, &clock, &state}, 3, clock.now(), capped, std::move(rx)));
  EXPECT_TRUE(capped->load());
  EXPECT_TRUE(logs.contains("0 s cap: stopping the recording"));
}

}  // namespace
}  // namespace pipeline
