#pragma once
// Routes as the test says: every probe answers the scripted online state (online at
// first). Records each probe's target.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/reachability.hpp"

namespace platform::sim {

class SimReachability final : public Reachability {
 public:
  void set_online(bool online) { online_.store(online); }
  bool online() const { return online_.load(); }
  bool can_route(const std::string& local, const std::string& target) override {
    (void)local;
    std::lock_guard lock(mutex_);
    probes_.push_back(target);
    return online_.load();
  }
  std::vector<std::string> probes() const {
    std::lock_guard lock(mutex_);
    return probes_;
  }
  void forget_probes() {
    std::lock_guard lock(mutex_);
    probes_.clear();
    probes_.shrink_to_fit();
  }

 private:
  std::atomic<bool> online_{true};
  mutable std::mutex mutex_;
  std::vector<std::string> probes_;
};

}  // namespace platform::sim
