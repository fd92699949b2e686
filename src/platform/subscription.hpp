/*
 * Holds a cancel callback and runs it at most once: on destruction, on reset, or when another
 * subscription is assigned over it. Moving transfers that duty and leaves the source empty.
 */
#pragma once
// RAII handle of an event subscription: dropping it unsubscribes.
#include <functional>
#include <utility>

namespace platform {

class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  ~Subscription() { reset(); }
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

  void reset() {
    // The callback is taken out of the member before it runs, so a second or re-entrant reset
    // finds nothing to call.
    if (cancel_) std::exchange(cancel_, nullptr)();
  }

 private:
  std::function<void()> cancel_;
};

}  // namespace platform
