/*
 * Collects timing spans and stamped events under one mutex until a drain takes them away in
 * batches. Events and closed spans enter two rings at the back, and take() removes them from the
 * front; put_back() returns a batch to the front. The open span lives apart in current_ until
 * finish_span() or the next begin_span() moves it into its ring. Recording calls decide under the
 * lock whether a wake-up is due and signal flush_ after releasing it, at most once between two
 * calls of take().
 */
#include "telemetry/buffer.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "fsutil/atomic_write.hpp"
#include "logging/log.hpp"

namespace telemetry {

std::uint64_t millis_between(utils::Clock::Instant from, utils::Clock::Instant to) {
  // A negative difference would become a huge number in the cast to unsigned below.
  if (to <= from) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

Buffer::Buffer(utils::Clock& clock) : clock_(clock) {}

void Buffer::event(TelemetryEvent e) {
  record_stamped(UtcStamp::of(clock_.wall_now()), std::move(e));
}

void Buffer::event_at(std::string_view at, TelemetryEvent e) {
  record_stamped(UtcStamp::parse(at), std::move(e));
}

void Buffer::record_stamped(UtcStamp at, TelemetryEvent e) {
  // Has to run before the event is moved into the stamped entry.
  if (logging::wanted(logging::Level::Debug, MIRN_LOG_TARGET)) LOG_DEBUG("telemetry {}", debug_string(e));
  // Declared outside the lock: a dropped oldest entry comes back in it and is freed after.
  Stamped stamped{at, std::move(e)};
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    push_stamped_locked(stamped);
    wake = wake_due_locked();
  }
  if (wake) flush_.notify_one();
}

void Buffer::once(std::string_view key, TelemetryEvent e) {
  auto dir = dir_.get();
  if (!dir) return;
  // Created like every file of the app (private, never through a link) and only when it
  // was not there: the creation itself is the "not recorded yet" test.
  auto made = fsutil::atomic_write(*dir / fmt::format("telemetry.{}", key), "", {.write_once = true});
  // The marker exists before the event is recorded, so a run that ends in between loses the event
  // instead of recording it twice later.
  if (made) event(std::move(e));
}

void Buffer::begin_span(Span span, utils::Clock::Instant released) {
  std::lock_guard lock(mutex_);
  auto previous = std::exchange(current_, Current{std::move(span), released});
  // This span counts towards WAKE_AT, but the signal is left to the next recording that checks.
  if (previous) push_span_locked(std::move(previous->span));
}

void Buffer::finish_span(std::optional<utils::Clock::Instant> landed, bool receipt) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    auto current = std::exchange(current_, std::nullopt);
    if (!current) return;
    Span span = std::move(current->span);
    // Marks already set by the caller are dropped, so only a landing reported here can fill them:
    // released at 1000 ms and landed at 1850 ms gives 850.
    span.e2e_release_ms.reset();
    span.t_receipt.reset();
    if (landed) {
      auto ms = millis_between(current->released, *landed);
      span.e2e_release_ms = ms;
      if (receipt) span.t_receipt = ms;
    }
    push_span_locked(std::move(span));
    wake = wake_due_locked();
  }
  if (wake) flush_.notify_one();
}

void Buffer::record_span(Span span) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    push_span_locked(std::move(span));
    wake = wake_due_locked();
  }
  if (wake) flush_.notify_one();
}

void Buffer::push_span_locked(Span span) {
  spans_.push_back(std::move(span));
  if (spans_.size() > RING_CAP) spans_.pop_front();
}

void Buffer::push_stamped_locked(Stamped& stamped) {
  events_.push_back(std::move(stamped));
  // With the 201st entry the oldest one leaves. `stamped` has been moved from by now, so it can
  // carry that entry out to be destroyed after the caller's lock.
  if (events_.size() > RING_CAP) {
    stamped = std::move(events_.front());
    events_.pop_front();
  }
}

bool Buffer::wake_due_locked() {
  // Both rings count together: 12 spans and 8 events reach the 20.
  if (!wake_armed_ || spans_.size() + events_.size() < WAKE_AT) return false;
  wake_armed_ = false;
  return true;
}

Batch Buffer::take(std::size_t max_each) {
  Batch batch;
  std::lock_guard lock(mutex_);
  wake_armed_ = true;
  // The minimum keeps the iterator arithmetic below inside the ring, also when it is empty.
  auto n_spans = std::min(max_each, spans_.size());
  batch.spans.assign(std::make_move_iterator(spans_.begin()), std::make_move_iterator(spans_.begin() + n_spans));
  spans_.erase(spans_.begin(), spans_.begin() + n_spans);
  auto n_events = std::min(max_each, events_.size());
  batch.events.assign(std::make_move_iterator(events_.begin()), std::make_move_iterator(events_.begin() + n_events));
  events_.erase(events_.begin(), events_.begin() + n_events);
  return batch;
}

void Buffer::put_back(Batch batch) {
  std::lock_guard lock(mutex_);
  // Trimming from the front makes the returned entries go first: 20 put back before 195 newer ones
  // make 215, and the 15 oldest of the batch are dropped.
  spans_.insert(spans_.begin(), std::make_move_iterator(batch.spans.begin()),
                std::make_move_iterator(batch.spans.end()));
  while (spans_.size() > RING_CAP) spans_.pop_front();
  events_.insert(events_.begin(), std::make_move_iterator(batch.events.begin()),
                 std::make_move_iterator(batch.events.end()));
  while (events_.size() > RING_CAP) events_.pop_front();
}

Batch Buffer::snapshot() const {
  std::lock_guard lock(mutex_);
  return Batch{{spans_.begin(), spans_.end()}, {events_.begin(), events_.end()}};
}

std::optional<Span> Buffer::current_span() const {
  std::lock_guard lock(mutex_);
  if (!current_) return std::nullopt;
  return current_->span;
}

}  // namespace telemetry
