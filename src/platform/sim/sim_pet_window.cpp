/*
 * Runs repeating timers on an injected clock and hands mouse presses to watchers. A timer cycles
 * through arm, which schedules one clock call, and fire, which the loop runs to tick and arm
 * again, until stop removes it from the map. Being in the map is what makes a timer live: late
 * calls look up their id and do nothing if it is gone.
 */
#include "platform/sim/sim_pet_window.hpp"

#include <fmt/format.h>

namespace platform::sim {

struct SimMainLoopTimers::Timer {
  std::uint64_t id = 0;
  utils::Clock::Duration interval;
  utils::Clock::Instant due;
  std::function<bool()> tick;
  // The pending clock call, empty once it has fired, so that stop does not cancel a spent one.
  std::optional<utils::Clock::CallId> call;
};

SimMainLoopTimers::~SimMainLoopTimers() {
  *alive_ = false;
  std::lock_guard lock(mutex_);
  for (auto& [id, timer] : timers_) {
    if (timer->call) clock_.cancel(*timer->call);
  }
}

Subscription SimMainLoopTimers::repeat(std::chrono::milliseconds interval, std::chrono::milliseconds tolerance,
                                       std::function<bool()> tick) {
  auto timer = std::make_shared<Timer>();
  // At least 1 ms, since an interval of 0 would keep the catch-up loop in fire from ever ending.
  // The record shows the interval as requested.
  timer->interval = std::max<utils::Clock::Duration>(interval, std::chrono::milliseconds(1));
  timer->due = clock_.now() + timer->interval;
  timer->tick = std::move(tick);
  {
    std::lock_guard lock(mutex_);
    timer->id = ++next_id_;
    // Registered before arm, because the clock may fire at once and fire finds the timer by id.
    timers_[timer->id] = timer;
  }
  (void)recorder_.record("timers.repeat", fmt::format("{} {}ms ±{}ms", timer->id, interval.count(), tolerance.count()));
  arm(timer);
  return Subscription([this, alive = std::weak_ptr<bool>(alive_), id = timer->id] {
    if (alive.lock()) stop(id);
  });
}

void SimMainLoopTimers::arm(const std::shared_ptr<Timer>& timer) {
  // The clock may run the call at once (a due already passed): no lock is held here.
  auto call = clock_.call_at(timer->due, [this, alive = std::weak_ptr<bool>(alive_), id = timer->id] {
    if (!alive.lock()) return;
    (void)loop_.post([this, alive, id] {
      // Checked again because the timers may be destroyed between posting and running.
      if (alive.lock()) fire(id);
    });
  });
  std::lock_guard lock(mutex_);
  if (timers_.contains(timer->id)) timer->call = call;
}

void SimMainLoopTimers::fire(std::uint64_t id) {
  std::shared_ptr<Timer> timer;
  {
    std::lock_guard lock(mutex_);
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    // This copy keeps the timer and its tick function alive if the tick stops its own timer.
    timer = it->second;
    timer->call.reset();
  }
  (void)recorder_.record("timers.tick", std::to_string(id));
  if (!timer->tick()) {
    stop(id);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (!timers_.contains(id)) return;  // the tick itself stopped it
  }
  // The next due keeps the grid; ticks that fell behind are merged into one.
  const auto now = clock_.now();
  while (timer->due <= now) timer->due += timer->interval;
  // With an interval of 100, a due of 100 and a clock at 350, due moves to 400: the ticks for 200
  // and 300 are dropped and the grid is kept.
  arm(timer);
}

void SimMainLoopTimers::stop(std::uint64_t id) {
  std::shared_ptr<Timer> timer;
  {
    std::lock_guard lock(mutex_);
    auto it = timers_.find(id);
    // Stopping twice is harmless and recorded once.
    if (it == timers_.end()) return;
    timer = it->second;
    timers_.erase(it);
  }
  if (timer->call) clock_.cancel(*timer->call);
  (void)recorder_.record("timers.stop", std::to_string(id));
}

std::size_t SimMainLoopTimers::running() const {
  std::lock_guard lock(mutex_);
  return timers_.size();
}

std::optional<Subscription> SimMouseMonitor::watch(std::function<void(const MousePress&)> fn) {
  if (auto error = recorder_.record("mouse.watch", ""); error || refuse_) return std::nullopt;
  std::lock_guard lock(mutex_);
  const auto id = ++next_id_;
  watchers_[id] = std::move(fn);
  // The cleanup uses this monitor directly, so the monitor must outlive the Subscription.
  return Subscription([this, id] {
    std::lock_guard lock(mutex_);
    watchers_.erase(id);
  });
}

void SimMouseMonitor::press(MousePress press) {
  (void)recorder_.record("mouse.press", press.x ? fmt::format("{} x={}", press.right ? "right" : "left", *press.x)
                                                : std::string(press.right ? "right" : "left"));
  std::map<std::uint64_t, std::function<void(const MousePress&)>> watchers;
  {
    std::lock_guard lock(mutex_);
    // Calling from a copy lets a callback add or remove watchers without deadlock. One removed
    // during a press still receives that press.
    watchers = watchers_;
  }
  for (auto& [id, fn] : watchers) fn(press);
}

std::size_t SimMouseMonitor::watchers() const {
  std::lock_guard lock(mutex_);
  return watchers_.size();
}

}  // namespace platform::sim
