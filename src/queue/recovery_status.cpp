// What the recovery center shows of the queue, and the user's "retry now".
#include <limits>

#include "queue/queue.hpp"
#include "queue/texts.hpp"

namespace queue {
namespace {

constexpr std::int64_t GIVE_UP_AFTER_S = 86'400;

// Capped because signed overflow is undefined: 1000 gives 87400, while a time within a day of the
// largest value gives that largest value.
std::int64_t give_up_at(std::int64_t recorded_at) {
  if (recorded_at > std::numeric_limits<std::int64_t>::max() - GIVE_UP_AFTER_S) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return recorded_at + GIVE_UP_AFTER_S;
}

}  // namespace

RecoveryStatus Queue::recovery_status() const {
  const auto items = list();
  RecoveryStatus status;
  // Taken for the whole loop, which therefore reads in_flight_ directly; held() would lock the
  // same mutex again and deadlock.
  std::lock_guard lock(in_flight_mutex_);
  for (const auto& item : items) {
    if (in_flight_.contains(item.id)) {
      ++status.active;
      continue;
    }
    // Failed and blocked items count here too: one held, one failed and one blocked give active 1,
    // pending 2, failed 1, blocked 1.
    ++status.pending;
    if (item.has_state(STATE_FAILED)) ++status.failed;
    if (item.has_state(STATE_OPERATION_LIMIT)) ++status.blocked;
    const std::int64_t at = give_up_at(item.recorded_at);
    if (!status.expires_at || at < *status.expires_at) status.expires_at = at;
  }
  return status;
}

std::expected<void, std::string> Queue::retry_now(std::optional<std::int64_t> history_id) {
  bool matched = false;
  for (auto item : list()) {
    if (history_id && item.history_id != history_id) continue;
    if (held(item.id) || item.has_state(STATE_OPERATION_LIMIT)) continue;
    item.next_at = 0;
    if (!save(item)) return std::unexpected(std::string(RETRY_SAVE_FAILED));
    // due() tests the in-memory back-off before next_at, so a remembered delay would still block
    // the item.
    forget_backoff(item.id);
    matched = true;
  }
  if (history_id && !matched) return std::unexpected(std::string(NOTHING_QUEUED));
  wake_.notify_one();
  return {};
}

}  // namespace queue
