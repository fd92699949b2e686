#pragma once
// The virtual clock of the simulated platform: starts at zero and moves only when a test
// (or the control socket) advances it.
#include <atomic>
#include <chrono>

namespace platform::sim {

class SimClock {
 public:
  std::chrono::milliseconds now() const { return std::chrono::milliseconds(ms_.load()); }
  void advance(std::chrono::milliseconds by) { ms_.fetch_add(by.count()); }

 private:
  std::atomic<long long> ms_{0};
};

}  // namespace platform::sim
