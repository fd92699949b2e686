#pragma once
// What the pet and the tray share: the dictation-in-progress flag and the quiet window the
// tray sets, the raised flag and the menu snapshot the pet writes. One per run, owned by
// the run's pet object; any thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "utils/clock.hpp"

namespace roam {

struct PetTrayFlags {
  bool out = false;              // the roaming pet is on
  bool hidden = false;           // hidden for a while
  bool display_blocked = false;  // held off the current display
  bool operator==(const PetTrayFlags&) const = default;
};

inline constexpr std::uint64_t QUIET_AFTER_MS = 2500;

struct TrayLink {
  explicit TrayLink(utils::Clock::Instant start) : start(start) {}

  // The run's clock zero (START_INSTANT); the quiet window counts from it.
  const utils::Clock::Instant start;
  std::atomic<bool> RECORDING{false};
  // Milliseconds since `start` until which the pet skips its reactions; only raised.
  std::atomic<std::uint64_t> QUIET_UNTIL_MS{0};
  std::atomic<bool> FLAG_UP{false};

  std::uint64_t ms_since_start(utils::Clock::Instant now) const {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
    return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
  }
  // Raises the quiet window to `now` + 2500 ms; never lowers it.
  void raise_quiet(utils::Clock::Instant now) {
    const std::uint64_t until = ms_since_start(now) + QUIET_AFTER_MS;
    std::uint64_t current = QUIET_UNTIL_MS.load();
    while (current < until && !QUIET_UNTIL_MS.compare_exchange_weak(current, until)) {
    }
  }
  bool quiet(utils::Clock::Instant now) const { return ms_since_start(now) < QUIET_UNTIL_MS.load(); }
  // A dictation records or the quiet window after one (or after a paste) is open.
  bool busy(utils::Clock::Instant now) const { return RECORDING.load() || quiet(now); }

  PetTrayFlags pet_tray_flags() const {
    std::lock_guard lock(mutex_);
    return PET_TRAY_FLAGS;
  }
  // Answers whether the snapshot changed (the pet then asks the tray to refresh).
  bool set_pet_tray_flags(PetTrayFlags flags) {
    std::lock_guard lock(mutex_);
    bool changed = !(flags == PET_TRAY_FLAGS);
    PET_TRAY_FLAGS = flags;
    return changed;
  }

 private:
  mutable std::mutex mutex_;
  PetTrayFlags PET_TRAY_FLAGS;
};

}  // namespace roam
