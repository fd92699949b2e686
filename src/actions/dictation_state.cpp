#include "actions/dictation_state.hpp"

#include <utility>

namespace actions {

void AxProbeSlot::put(AxProbe probe) {
  std::lock_guard lock(mutex_);
  slot_ = std::move(probe);
}

std::optional<AxProbe> AxProbeSlot::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(slot_, std::nullopt);
}

void CancelledSlot::replace(std::optional<CancelledRecording> record) {
  std::optional<CancelledRecording> old;
  std::lock_guard lock(mutex_);
  old = std::exchange(slot_, std::move(record));
}

void CancelledSlot::expire(utils::Clock::Instant kept_at) {
  std::optional<CancelledRecording> old;
  std::lock_guard lock(mutex_);
  // A later cancel's record survives the earlier record's timer.
  if (slot_ && slot_->kept_at == kept_at) old = std::exchange(slot_, std::nullopt);
}

std::optional<CancelledRecording> CancelledSlot::take_valid(utils::Clock::Instant now) {
  std::optional<CancelledRecording> record;
  {
    std::lock_guard lock(mutex_);
    record = std::exchange(slot_, std::nullopt);
  }
  if (record && now >= record->kept_at && now - record->kept_at >= CANCELLED_VALID_FOR) return std::nullopt;
  return record;
}

}  // namespace actions
