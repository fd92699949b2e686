#pragma once
// The pet window's simulated main-loop facilities: repeating timers on an injected clock,
// whose ticks are posted to the simulated main loop, and a mouse monitor a test presses.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/app_loop.hpp"
#include "platform/compositing.hpp"
#include "platform/main_loop_timer.hpp"
#include "platform/mouse_monitor.hpp"
#include "platform/sim/recorder.hpp"
#include "platform/sim/subscribers.hpp"
#include "utils/clock.hpp"

namespace platform::sim {

class SimMainLoopTimers final : public MainLoopTimers {
 public:
  // Ticks fall due on `clock` (a fake clock in tests) and run through `loop`, inline when
  // the clock is advanced on the main thread.
  SimMainLoopTimers(Recorder& recorder, AppLoop& loop, utils::Clock& clock)
      : recorder_(recorder), loop_(loop), clock_(clock) {}
  ~SimMainLoopTimers() override;

  Subscription repeat(std::chrono::milliseconds interval, std::chrono::milliseconds tolerance,
                      std::function<bool()> tick) override;

  // Timers running now.
  std::size_t running() const;

  struct Timer;

 private:
  void arm(const std::shared_ptr<Timer>& timer);
  void fire(std::uint64_t id);
  void stop(std::uint64_t id);

  Recorder& recorder_;
  AppLoop& loop_;
  utils::Clock& clock_;
  mutable std::mutex mutex_;
  std::uint64_t next_id_ = 0;
  std::map<std::uint64_t, std::shared_ptr<Timer>> timers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class SimMouseMonitor final : public MouseMonitor {
 public:
  explicit SimMouseMonitor(Recorder& recorder) : recorder_(recorder) {}
  std::optional<Subscription> watch(std::function<void(const MousePress&)> fn) override;

  // Test control, main thread: a press in another application.
  void press(MousePress press);
  // Later watches fail (no monitor on this desktop).
  void refuse(bool refuse) { refuse_ = refuse; }
  std::size_t watchers() const;

 private:
  Recorder& recorder_;
  bool refuse_ = false;
  mutable std::mutex mutex_;
  std::uint64_t next_id_ = 0;
  std::map<std::uint64_t, std::function<void(const MousePress&)>> watchers_;
};

class SimCompositing final : public Compositing {
 public:
  bool composited() const override { return composited_.load(); }
  Subscription subscribe(std::function<void()> fn) override { return changed_.add(std::move(fn)); }
  // Test control: notifies the subscribers on the calling thread when the answer changes.
  void set_composited(bool on) {
    if (composited_.exchange(on) != on) changed_.notify();
  }

 private:
  std::atomic<bool> composited_{true};
  Subscribers<> changed_;
};

}  // namespace platform::sim
