#include "update_checks/update_threads.hpp"

#include <pthread.h>

#include <exception>

#include "logging/log.hpp"
#include "update_checks/update_checks.hpp"

namespace update_checks {

UpdateThreads::~UpdateThreads() {
  stop_.stop();
  for (auto& thread : threads_) thread.join();
}

void UpdateThreads::spawn_update_ticker() {
  spawn("mirn-upd-tick", UPDATE_TICK_INTERVAL, [this] { checks_.periodic_tick(); });
}

void UpdateThreads::spawn_restart_watcher() {
  spawn("mirn-upd-idle", RESTART_WATCH_INTERVAL, [this] { checks_.restart_watch_tick(); });
}

void UpdateThreads::spawn(const char* name, utils::Clock::Duration interval, std::function<void()> tick) {
  threads_.emplace_back([this, name, interval, tick = std::move(tick)] {
    pthread_setname_np(pthread_self(), name);
    // Measured from the end of the previous tick's work, so a slow tick delays the next.
    while (stop_.sleep_for(clock_, interval)) {
      try {
        tick();
      } catch (const std::exception& e) {
        LOG_ERROR("{} tick failed: {}", name, e.what());
      } catch (...) {
        LOG_ERROR("{} tick failed", name);
      }
    }
  });
}

}  // namespace update_checks
