#pragma once
// What the pet and the tray share: the dictation-in-progress flag and the quiet window the
// tray sets, the raised flag and the menu snapshot the pet writes. One per process; any
// thread.
#include <atomic>
#include <cstdint>
#include <mutex>

namespace roam {

struct PetTrayFlags {
  bool out = false;              // the roaming pet is on
  bool hidden = false;           // hidden for a while
  bool display_blocked = false;  // held off the current display
  bool operator==(const PetTrayFlags&) const = default;
};

struct TrayLink {
  std::atomic<bool> RECORDING{false};
  // Process-clock milliseconds until which the pet skips its reactions; only raised.
  std::atomic<std::uint64_t> QUIET_UNTIL_MS{0};
  std::atomic<bool> FLAG_UP{false};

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

TrayLink& tray_link();

}  // namespace roam
