// One whole delivery into a focused field: the checks, publishing the promise, the
// chord, the target's read, the waiter's decision and the restore of the user's
// clipboard. The specified waits (modifier hold, read-receipt polls, quiet interval)
// are skipped by a clock that jumps over every sleep, so what remains is delivery's own
// work. Reports the 99th percentile of the main thread's time per delivery as "p99_us"
// (target: under 2000), with p50_us, and the first and last 200 deliveries' medians
// (first200_p50_us, last200_p50_us), which stay equal while a delivery's cost does not grow
// with the number of deliveries before it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "actions/dictation_state.hpp"
#include "delivery/core.hpp"
#include "delivery/deliver.hpp"
#include "platform/sim/sim_platform.hpp"

namespace {

using namespace std::chrono_literals;

// Real time plus every sleep anyone took: a sleep returns at once and moves time on.
class SkippingClock final : public utils::Clock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now() + Duration(skipped_.load()); }
  WallTime wall_now() const override { return std::chrono::system_clock::now(); }
  CallId call_at(Instant, std::function<void()> fn) override {
    fn();
    return CallId{1};
  }
  bool cancel(CallId) override { return false; }

 protected:
  bool wait_once_until(std::unique_lock<std::mutex>&, std::condition_variable&, Instant deadline) override {
    const auto ahead = deadline - now();
    if (ahead.count() > 0) skipped_ += ahead.count();
    return false;
  }

 private:
  std::atomic<Duration::rep> skipped_{0};
};

class QueueNeighbours final : public delivery::Neighbours {
 public:
  bool post_to_main(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
    return true;
  }
  bool emit(std::string_view, const std::string&) override { return true; }
  void show_main_window() override {}
  void hide_for_paste() override {}
  void show_copy_notice(const std::string&, const std::string&, bool) override { ++notices; }
  void show_notice(const std::string&) override {}
  void set_tray_idle() override {}
  void telemetry_event(std::string_view, std::optional<std::string_view>) override {}
  void telemetry_once(std::string_view, std::string_view) override {}
  void begin_span(telemetry::Span, utils::Clock::Instant) override {}
  void record_span(telemetry::Span) override {}
  void finish_span(std::optional<utils::Clock::Instant>, bool) override {}
  void learn_after_paste(const std::string&, std::shared_ptr<const delivery::Destination>) override {}
  void classify_destination_app(const std::string&) override {}
  std::uint64_t input_event_count() override { return 0; }

  // Runs what was posted; false when nothing was.
  bool pump() {
    std::deque<std::function<void()>> jobs;
    {
      std::lock_guard lock(mutex_);
      jobs.swap(queue_);
    }
    for (auto& job : jobs) job();
    return !jobs.empty();
  }
  std::atomic<int> notices{0};

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

void BM_DeliverIntoFocusedField(benchmark::State& state) {
  platform::sim::SimPlatform sim{std::nullopt, "/opt/mirn/mirn"};
  SkippingClock clock;
  QueueNeighbours host;
  auto core = std::make_shared<delivery::Core>(sim.desktop.facilities(), sim.clipboard, clock, host,
                                               [] { return settings::AppSettings{}; }, "app.mirn.mac");
  std::vector<double> micros;
  for (auto _ : state) {
    // Each delivery lands in an empty field of its own, as a dictation usually does, so
    // that no delivery pays for the text of the ones before it.
    sim.desktop.focus({"com.example.notes", 501, "AXTextField", "", ""});
    sim.pasteboard.user_copy("the user's clipboard");
    // The main thread's share: the decision with the publication and the chord, then the
    // settle step; the waiter's polling in between is waiting, not work.
    auto start = std::chrono::steady_clock::now();
    (void)delivery::deliver(core, {"ข้อความที่พูด dictated text", "com.example.notes", false, nullptr, std::nullopt});
    auto spent = std::chrono::steady_clock::now() - start;
    while (true) {
      start = std::chrono::steady_clock::now();
      const bool ran = host.pump();
      if (ran) spent += std::chrono::steady_clock::now() - start;
      std::lock_guard lock(core->pending_mutex);
      if (!core->pending) break;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(spent).count());
  }
  while (core->threads_alive.load() > 0) std::this_thread::yield();
  auto median_of = [](std::vector<double> part) {
    if (part.empty()) return 0.0;
    std::nth_element(part.begin(), part.begin() + static_cast<std::ptrdiff_t>(part.size() / 2), part.end());
    return part[part.size() / 2];
  };
  const auto edge = static_cast<std::ptrdiff_t>(std::min<std::size_t>(200, micros.size()));
  state.counters["first200_p50_us"] = median_of({micros.begin(), micros.begin() + edge});
  state.counters["last200_p50_us"] = median_of({micros.end() - edge, micros.end()});
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    state.counters["p50_us"] = micros[micros.size() / 2];
  }
  if (host.notices.load() > 0) state.SkipWithError("a delivery was refused");
}
BENCHMARK(BM_DeliverIntoFocusedField)->Iterations(2000)->UseRealTime();

}  // namespace
