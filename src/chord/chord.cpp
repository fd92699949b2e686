/*
 * Tells whether the event count has moved since arming. The mutex guards the counter, baseline and
 * armed flag, and is never held while the counter runs.
 */
#include "chord/chord.hpp"

#include <utility>

namespace chord {

Detector::Detector(EventCounter counter) : counter_(std::move(counter)) {}

void Detector::set_counter(EventCounter counter) {
  std::lock_guard lock(mutex_);
  counter_ = std::move(counter);
}

std::uint64_t Detector::event_count() const {
  EventCounter counter;
  {
    std::lock_guard lock(mutex_);
    // Copied so that it can be called after the lock is released, even if set_counter replaces it
    // meanwhile.
    counter = counter_;
  }
  return counter ? counter() : 0;
}

void Detector::arm() {
  // Read outside the lock: the counter source may query the window system.
  const std::uint64_t baseline = event_count();
  std::lock_guard lock(mutex_);
  baseline_ = baseline;
  armed_ = true;
}

bool Detector::interrupted() const {
  const std::uint64_t count = event_count();
  std::lock_guard lock(mutex_);
  return armed_ && count != baseline_;
}

void Detector::reset() {
  std::lock_guard lock(mutex_);
  armed_ = false;
}

}  // namespace chord
