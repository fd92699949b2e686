#pragma once
// Delivery on the simulated desktop: the sim's pasteboard, accessibility tree and key
// synthesiser, a fake clock, and recording neighbours whose main-thread queue the test
// thread runs.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "actions/dictation_state.hpp"
#include "delivery/core.hpp"
#include "delivery/destination.hpp"
#include "platform/sim/sim_platform.hpp"
#include "utils/clock.hpp"

namespace delivery_test {

using namespace std::chrono_literals;

struct Notice {
  std::string notice;
  std::string text;
  bool copyable;
  bool operator==(const Notice&) const = default;
};

class RecordingNeighbours final : public delivery::Neighbours {
 public:
  bool post_to_main(std::function<void()> fn) override {
    {
      std::lock_guard lock(mutex);
      queue.push_back(std::move(fn));
    }
    wake.notify_all();
    return true;
  }
  bool emit(std::string_view event, const std::string& payload) override {
    std::lock_guard lock(mutex);
    events.emplace_back(std::string(event) + " " + payload);
    return emit_works;
  }
  void show_main_window() override { ++main_window_shown; }
  void hide_for_paste() override { ++hidden_for_paste; }
  void show_copy_notice(const std::string& notice, const std::string& text, bool copyable) override {
    std::lock_guard lock(mutex);
    notices.push_back({notice, text, copyable});
  }
  void show_notice(const std::string& notice) override {
    std::lock_guard lock(mutex);
    capsule.push_back("notice " + notice);
  }
  void set_tray_idle() override { ++tray_idle; }
  void telemetry_event(std::string_view name, std::optional<std::string_view> reason) override {
    std::lock_guard lock(mutex);
    telemetry.push_back(std::string(name) + (reason ? " " + std::string(*reason) : ""));
  }
  void telemetry_once(std::string_view key, std::string_view) override {
    std::lock_guard lock(mutex);
    telemetry.push_back("once " + std::string(key));
  }
  void begin_span(telemetry::Span span, utils::Clock::Instant) override {
    std::lock_guard lock(mutex);
    span_fates.push_back("begin " + span.session_id);
  }
  void record_span(telemetry::Span span) override {
    std::lock_guard lock(mutex);
    span_fates.push_back("record " + span.session_id);
  }
  void finish_span(std::optional<utils::Clock::Instant>, bool receipt) override {
    std::lock_guard lock(mutex);
    spans.push_back(receipt);
  }
  void learn_after_paste(const std::string&, std::shared_ptr<const delivery::Destination>) override {}
  void classify_destination_app(const std::string&) override {}
  std::uint64_t input_event_count() override { return event_count; }

  // The test's main thread: runs what is posted, in order, until stopped.
  void run_main_loop() {
    while (true) {
      std::function<void()> fn;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return stop || !queue.empty(); });
        if (queue.empty()) return;
        fn = std::move(queue.front());
        queue.pop_front();
        ++main_busy;
      }
      fn();
      std::lock_guard lock(mutex);
      --main_busy;
    }
  }
  void stop_main_loop() {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    wake.notify_all();
  }
  // Nothing queued for, or running on, the main thread except what waits on the clock.
  int main_load() {
    std::lock_guard lock(mutex);
    return main_busy + (queue.empty() || main_busy ? 0 : 1000);
  }

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> queue;
  int main_busy = 0;
  bool stop = false;
  std::vector<std::string> events;
  std::vector<Notice> notices;
  std::vector<std::string> capsule;
  std::vector<std::string> telemetry;
  std::vector<bool> spans;
  std::vector<std::string> span_fates;  // what became of the given timing records
  std::atomic<int> main_window_shown{0};
  std::atomic<int> hidden_for_paste{0};
  std::atomic<int> tray_idle{0};
  std::atomic<std::uint64_t> event_count{0};
  bool emit_works = true;
};

inline constexpr const char* ORIGINAL = "the user's own copy";

struct Fixture {
  Fixture() {
    sim.pasteboard.user_copy(ORIGINAL);
  }
  ~Fixture() {
    finish();
    host.stop_main_loop();
    main_thread.join();
  }

  platform::sim::SimPlatform sim{std::nullopt, "/opt/mirn/mirn"};
  platform::sim::SimDesktop& desktop = sim.desktop;
  platform::sim::SimPasteboard& board = sim.pasteboard;
  utils::FakeClock clock;
  RecordingNeighbours host;
  std::mutex settings_mutex;
  settings::AppSettings settings_value = [] {
    settings::AppSettings s;
    s.paste_delay_ms = 60;
    return s;
  }();
  std::thread main_thread{[this] { host.run_main_loop(); }};
  std::shared_ptr<delivery::Core> core = std::make_shared<delivery::Core>(
      sim.desktop.facilities(), sim.clipboard, clock, host,
      [this] {
        std::lock_guard lock(settings_mutex);
        return settings_value;
      },
      "app.mirn.mac");

  void set(const std::function<void(settings::AppSettings&)>& change) {
    std::lock_guard lock(settings_mutex);
    change(settings_value);
  }

  platform::AxElement focus_text(const std::string& bundle = "com.example.notes", int pid = 501,
                                 const std::string& value = "") {
    return desktop.focus({bundle, pid, "AXTextField", "", value});
  }

  // A paste target for what is in front of the user now, as a new delivery makes it.
  delivery::PasteTarget target_now() {
    delivery::PasteTarget target;
    target.bundle_id = delivery::frontmost_bundle_id(desktop.workspace);
    target.destination = std::make_shared<const delivery::Destination>(delivery::focused_now(desktop.accessibility));
    target.state = core->state;
    target.generation = ++core->state->DELIVERY_GEN;
    return target;
  }

  // Waits (in real time, bounded) until every delivery thread and the main thread wait on
  // the fake clock or have nothing to do, so that advancing the clock is deterministic.
  void quiesce() {
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (static_cast<int>(clock.pending()) < core->threads_alive.load() + host.main_load()) {
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "delivery threads did not settle";
      std::this_thread::yield();
    }
  }

  // Moves the clock in small steps, letting every thread react between them.
  void run_for(utils::Clock::Duration total, utils::Clock::Duration step = 5ms) {
    const auto end = clock.now() + total;
    quiesce();
    while (clock.now() < end) {
      clock.advance(std::min<utils::Clock::Duration>(step, end - clock.now()));
      quiesce();
    }
  }

  // Runs `fn` on the main thread and moves the clock until it returned.
  template <typename F>
  auto on_main(F fn) -> decltype(fn()) {
    using R = decltype(fn());
    auto result = std::make_shared<std::optional<R>>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    host.post_to_main([fn, result, done] {
      result->emplace(fn());
      done->store(true);
    });
    for (int i = 0; i < 100'000 && !done->load(); ++i) run_for(5ms);
    EXPECT_TRUE(done->load());
    return std::move(**result);
  }

  // Runs `fn` once the clock has moved on by `delay` (another program acting meanwhile).
  void after(utils::Clock::Duration delay, std::function<void()> fn) {
    delivery::spawn_thread(core, [this, delay, fn] {
      clock.sleep_for(delay);
      fn();
    });
  }

  // Runs until no delivery thread is left.
  void finish() {
    for (int i = 0; i < 20'000 && core->threads_alive.load() > 0; ++i) run_for(5ms);
    quiesce();
  }

  std::string field_value() const {
    auto f = desktop.field();
    return f ? f->value : std::string("<no field>");
  }
  std::vector<platform::PasteboardItem> clipboard() const { return board.peek(); }
};

inline platform::PasteboardItem text_item(const std::string& text) {
  return platform::PasteboardItem{{{platform::PASTEBOARD_TEXT_TYPE, text}}};
}

}  // namespace delivery_test
