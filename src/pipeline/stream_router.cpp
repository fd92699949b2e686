/*
 * Hands each pushed frame to two consumers: a copy through a channel to the live session, and the
 * span itself to the journal. `begin` installs a fresh sender before it sets `open_`, and `close`
 * clears `open_` before it removes the sender. A closed router gates the journal too, although the
 * handle stays in its slot until it is taken or replaced.
 */
#include "pipeline/stream_router.hpp"

#include <utility>

#include "logging/log.hpp"
#include "utils/uuid.hpp"

namespace pipeline {

utils::Receiver<Frame> StreamRouter::begin() {
  {
    std::lock_guard lock(capture_id_mutex_);
    auto id = utils::uuid_v4();
    if (id) {
      capture_id_ = id->to_string();
    } else {
      // Without an id the recording still works; only its operation id is missing.
      LOG_ERROR("capture id unavailable: {}", id.error().detail);
      // Otherwise `capture_id` would still answer the previous dictation's id for this one.
      capture_id_.reset();
    }
  }
  auto [tx, rx] = utils::channel<Frame>();
  std::optional<utils::Sender<Frame>> old;
  {
    std::lock_guard lock(live_mutex_);
    old = std::exchange(live_, std::move(tx));
  }
  // Dropped outside the lock: the previous session's receiver sees its channel end.
  old.reset();
  {
    std::lock_guard lock(first_frame_mutex_);
    first_frame_.reset();
  }
  open_.store(true);
  return std::move(rx);
}

void StreamRouter::close() {
  open_.store(false);
  std::optional<utils::Sender<Frame>> old;
  {
    std::lock_guard lock(live_mutex_);
    old = std::exchange(live_, std::nullopt);
  }
  closes_.fetch_add(1);
}

void StreamRouter::push(std::span<const float> frame) {
  // Counted before the open test, so dropped frames are included.
  frames_pushed_.fetch_add(1, std::memory_order_relaxed);
  if (!open_.load()) return;
  {
    // A `close` may land between the test above and this lock; `live_` is then empty and the frame
    // goes to the journal alone.
    std::lock_guard lock(live_mutex_);
    if (live_) {
      // A session that has gone drops the copy; the journal still gets the frame.
      (void)live_->send(Frame(frame.begin(), frame.end()));
      std::lock_guard first(first_frame_mutex_);
      if (!first_frame_) first_frame_ = clock_.now();
    }
  }
  std::lock_guard lock(journal_mutex_);
  if (journal_) journal_->push(frame);
}

std::optional<std::string> StreamRouter::capture_id() const {
  std::lock_guard lock(capture_id_mutex_);
  return capture_id_;
}

std::optional<utils::Clock::Instant> StreamRouter::first_frame_at() const {
  std::lock_guard lock(first_frame_mutex_);
  return first_frame_;
}

void StreamRouter::put_journal(queue::capture::Capture journal) {
  // Declared outside the lock's scope, so the replaced handle is destroyed without holding up a
  // `push`.
  std::optional<queue::capture::Capture> old;
  {
    std::lock_guard lock(journal_mutex_);
    old = std::exchange(journal_, std::move(journal));
  }
}

std::optional<queue::capture::Capture> StreamRouter::take_journal() {
  std::lock_guard lock(journal_mutex_);
  return std::exchange(journal_, std::nullopt);
}

void StreamRouter::with_journal(const std::function<void(queue::capture::Capture*)>& fn) {
  std::lock_guard lock(journal_mutex_);
  // A `push` waits at the journal until `fn` returns.
  fn(journal_ ? &*journal_ : nullptr);
}

}  // namespace pipeline
