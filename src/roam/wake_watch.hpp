#pragma once
// Whether the pet waits for the user's return and so wants the microphone warm watcher's
// wake ticks. The pet thread writes it after every message; the watcher reads it, and
// sleeps without a timer while it is clear, so a raise rings the watcher at once.
#include <atomic>
#include <functional>
#include <mutex>

#include "platform/subscription.hpp"

namespace roam {

class WakeWatch {
 public:
  bool load() const { return on_.load(); }
  // Pet thread. A raise calls the listener on this thread; it must only post.
  void store(bool on) {
    if (!on || on_.exchange(true)) {
      on_.store(on);
      return;
    }
    std::lock_guard lock(mutex_);
    if (listener_) listener_();
  }
  // One listener at a time; a later one replaces it. Once the subscription is dropped the
  // listener is not called again.
  platform::Subscription listen(std::function<void()> raised) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(raised);
    return platform::Subscription([this] {
      std::lock_guard inner(mutex_);
      listener_ = nullptr;
    });
  }

 private:
  std::atomic<bool> on_{false};
  std::mutex mutex_;
  std::function<void()> listener_;
};

}  // namespace roam
