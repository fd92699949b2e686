/*
 * Implements two mutex-guarded hand-over slots whose values leave by exchange, so a stored value
 * is taken at most once. One carries a destination probe, the other a cancelled recording that
 * lapses by timer or by an age check on taking.
 */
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
  // Declared before the lock, so it is destroyed after the unlock and the old audio is freed
  // outside the mutex.
  std::optional<CancelledRecording> old;
  std::lock_guard lock(content_->mutex);
  old = std::exchange(content_->slot, std::move(record));
}

std::function<void()> CancelledSlot::expiry(utils::Clock::Instant kept_at) {
  return [weak = std::weak_ptr<Content>(content_), kept_at] {
    auto content = weak.lock();
    if (!content) return;
    std::optional<CancelledRecording> old;
    std::lock_guard lock(content->mutex);
    // A later cancel's record survives the earlier record's timer.
    if (content->slot && content->slot->kept_at == kept_at) old = std::exchange(content->slot, std::nullopt);
  };
}

std::optional<CancelledRecording> CancelledSlot::take_valid(utils::Clock::Instant now) {
  std::optional<CancelledRecording> record;
  {
    std::lock_guard lock(content_->mutex);
    record = std::exchange(content_->slot, std::nullopt);
  }
  // An age of exactly 15 s is already too old, and the slot is empty by now either way.
  if (record && now >= record->kept_at && now - record->kept_at >= CANCELLED_VALID_FOR) return std::nullopt;
  return record;
}

}  // namespace actions
