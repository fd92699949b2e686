#pragma once
// A lid the test opens and shuts; counts the reads. A change tells the watchers on the
// test's thread.
#include <atomic>

#include "platform/lid.hpp"
#include "platform/sim/subscribers.hpp"

namespace platform::sim {

class SimLid final : public Lid {
 public:
  void set(LidState state) {
    if (state_.exchange(state) != state) watchers_.notify();
  }
  std::optional<Subscription> watch(std::function<void()> changed) const override {
    return watchers_.add(std::move(changed));
  }
  LidState state() const override {
    reads_.fetch_add(1);
    return state_.load();
  }
  int reads() const { return reads_.load(); }

 private:
  std::atomic<LidState> state_{LidState::Open};
  mutable Subscribers<> watchers_;
  mutable std::atomic<int> reads_{0};
};

}  // namespace platform::sim
