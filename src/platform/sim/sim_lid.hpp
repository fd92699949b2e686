#pragma once
// A lid the test opens and shuts; counts the reads.
#include <atomic>

#include "platform/lid.hpp"

namespace platform::sim {

class SimLid final : public Lid {
 public:
  void set(LidState state) { state_.store(state); }
  LidState state() const override {
    reads_.fetch_add(1);
    return state_.load();
  }
  int reads() const { return reads_.load(); }

 private:
  std::atomic<LidState> state_{LidState::Open};
  mutable std::atomic<int> reads_{0};
};

}  // namespace platform::sim
