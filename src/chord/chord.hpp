#pragma once
// The chord detector: was the dictation key really a modifier for another key or a
// click? Armed when a modifier-only dictation starts, it compares the session's count
// of key and mouse presses with the count at arming. Consulted by the coordinator, the
// start action, the dictation session and delivery; the dictation's state owns the one
// detector of a run (chord::STATE).
#include <cstdint>
#include <functional>
#include <mutex>

namespace chord {

// Sum of the session's key-down, left, right and other mouse-down counters, as 64 bits.
using EventCounter = std::function<std::uint64_t()>;

class Detector {
 public:
  explicit Detector(EventCounter counter);
  Detector(const Detector&) = delete;
  Detector& operator=(const Detector&) = delete;

  // Installs the platform's counter source (start-up); thread-safe.
  void set_counter(EventCounter counter);

  std::uint64_t event_count() const;
  void arm();
  // Armed and the count moved since arming; does not disarm.
  bool interrupted() const;
  void reset();

 private:
  mutable std::mutex mutex_;
  EventCounter counter_;
  bool armed_ = false;
  std::uint64_t baseline_ = 0;
};

}  // namespace chord
