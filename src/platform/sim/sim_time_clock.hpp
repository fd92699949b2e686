#pragma once
// A clock that runs with real time plus the simulated facilities' clock, so that a
// headless run's virtual time (moved by its test through the control socket) reaches a
// loop that waits on it. An advance of the simulated clock wakes every wait at once.
#include "platform/sim/sim_clock.hpp"
#include "utils/clock.hpp"

namespace platform::sim {

class SimTimeClock final : public utils::Clock {
 public:
  SimTimeClock(utils::Clock& real, const SimClock& sim) : real_(real), sim_(sim) {}
  Instant now() const override { return real_.now() + sim_.now(); }
  WallTime wall_now() const override { return real_.wall_now() + sim_.now(); }
  CallId call_at(Instant deadline, std::function<void()> fn) override;
  bool cancel(CallId id) override { return real_.cancel(id); }

 protected:
  bool wait_once_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Instant deadline) override;

 private:
  utils::Clock& real_;
  const SimClock& sim_;
};

}  // namespace platform::sim
