#pragma once
// The subscriber list every simulated event source keeps: add returns the RAII
// Subscription; callers invoke a snapshot so a callback may unsubscribe safely.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/subscription.hpp"

namespace platform::sim {

template <typename... Args>
class Subscribers {
 public:
  using Fn = std::function<void(Args...)>;

  Subscription add(Fn fn) {
    std::lock_guard lock(state_->mutex);
    int id = state_->next++;
    state_->fns[id] = std::move(fn);
    return Subscription([state = state_, id] {
      std::lock_guard inner(state->mutex);
      state->fns.erase(id);
    });
  }

  void notify(Args... args) const {
    std::vector<Fn> targets;
    {
      std::lock_guard lock(state_->mutex);
      for (const auto& [_, fn] : state_->fns) targets.push_back(fn);
    }
    for (const auto& fn : targets) fn(args...);
  }

 private:
  struct State {
    std::mutex mutex;
    std::map<int, Fn> fns;
    int next = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace platform::sim
