#pragma once
// The two background loops of the update checks, on the injected clock: the six-hourly
// check ticker and the once-a-minute restart watcher. They run until this object is
// destroyed, which stops and joins them.
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "utils/clock.hpp"
#include "utils/stop_flag.hpp"

namespace update_checks {

class UpdateChecks;

inline constexpr auto UPDATE_TICK_INTERVAL = std::chrono::hours(6);
inline constexpr auto RESTART_WATCH_INTERVAL = std::chrono::seconds(60);

class UpdateThreads {
 public:
  // Both are borrowed until the destructor has joined the threads.
  UpdateThreads(UpdateChecks& checks, utils::Clock& clock) : checks_(checks), clock_(clock) {}
  ~UpdateThreads();
  UpdateThreads(const UpdateThreads&) = delete;
  UpdateThreads& operator=(const UpdateThreads&) = delete;

  // Each is called once by the set-up step; the first tick comes one interval after it.
  void spawn_update_ticker();
  void spawn_restart_watcher();

 private:
  void spawn(const char* name, utils::Clock::Duration interval, std::function<void()> tick);

  UpdateChecks& checks_;
  utils::Clock& clock_;
  utils::StopFlag stop_;
  std::vector<std::thread> threads_;
};

}  // namespace update_checks
