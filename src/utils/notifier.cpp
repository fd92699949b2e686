/*
 * Keeps one permit and at most one waker under a single mutex. Notifying sets the permit, and
 * whichever blocking wait or try_take locks first consumes it; a waker is only a hint to try.
 */
#include "utils/notifier.hpp"

#include <utility>

namespace utils {

void Notifier::notify_one() {
  std::function<void()> waker;
  {
    std::lock_guard lock(mutex_);
    permit_ = true;
    // The waker is taken out under the lock but called after it is released, since it may call
    // try_take, which locks the same non-recursive mutex.
    waker = std::exchange(waker_, nullptr);
  }
  cv_.notify_one();
  if (waker) waker();
}

void Notifier::wait() {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return permit_; });
  permit_ = false;
}

bool Notifier::wait_until(Clock& clock, Clock::Instant deadline) {
  std::unique_lock lock(mutex_);
  // On timeout the permit is left untouched, so a later notification still counts.
  if (!clock.wait_until(lock, cv_, deadline, [&] { return permit_; })) return false;
  permit_ = false;
  return true;
}

bool Notifier::try_take() {
  std::lock_guard lock(mutex_);
  return std::exchange(permit_, false);
}

void Notifier::set_waker(std::function<void()> waker) {
  std::unique_lock lock(mutex_);
  if (permit_) {
    // Unlocked first for the same reason as in notify_one; the permit stays for the woken task to
    // take.
    lock.unlock();
    waker();
    return;
  }
  waker_ = std::move(waker);
}

void Notifier::clear_waker() {
  // Declared before the lock so that it is destroyed after the unlock; destroying captured objects
  // may run code that calls back in here.
  std::function<void()> old;
  std::lock_guard lock(mutex_);
  old = std::exchange(waker_, nullptr);
}

}  // namespace utils
