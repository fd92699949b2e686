#pragma once
// The live-dictation values of the process: the generation counter, the one live
// dictation's record, the abort flag of the dictation being finished, and the recovery
// context that tells the capture journal which speech session and history row the
// recording belongs to. The app's pipeline makes one with its core; tests make a fresh
// `LiveState`.
//
// Lock order: RECOVERY_CONTEXT before the stream router's journal slot; LIVE, FINISHING
// and DRAFTS are each taken alone.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runtime/async.hpp"
#include "utils/clock.hpp"
#include "utils/notifier.hpp"

namespace api {
struct Me;
}

namespace pipeline {

struct SharedCheckpoint;

// The key release, shared by the session and the stop task.
struct KeyUp {
  std::string app_bundle_id;  // frontmost application at the release; empty until then
  std::optional<utils::Clock::Instant> released_at;  // absent while the key is held
};

class KeyUpSlot {
 public:
  KeyUpSlot() = default;
  explicit KeyUpSlot(KeyUp value) : value_(std::move(value)) {}
  KeyUp get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  bool released() const {
    std::lock_guard lock(mutex_);
    return value_.released_at.has_value();
  }
  void release(std::string app_bundle_id, utils::Clock::Instant at) {
    std::lock_guard lock(mutex_);
    value_.app_bundle_id = std::move(app_bundle_id);
    value_.released_at = at;
  }

 private:
  mutable std::mutex mutex_;
  KeyUp value_;
};

using Flag = std::shared_ptr<std::atomic<bool>>;
inline Flag new_flag() { return std::make_shared<std::atomic<bool>>(false); }

struct LiveRecord {
  Flag abort;
  std::shared_ptr<KeyUpSlot> key_up;
  runtime::TaskHandle session_task;
  runtime::TaskHandle cap_task;
  std::uint64_t gen = 0;
};

struct RecoveryContext {
  std::string session_id;
  std::optional<std::int64_t> row;
};

// The stop tasks waiting for a session's result, woken at once when a dictation is
// aborted so that a cancel ends their wait without a polling period.
class FinishWaiters {
 public:
  // Keeps `wake` on the list until dropped.
  class Entry {
   public:
    Entry(FinishWaiters& list, std::shared_ptr<utils::Notifier> wake);
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

   private:
    FinishWaiters& list_;
    std::shared_ptr<utils::Notifier> wake_;
  };

  // Any thread.
  void wake_all();
  // Blocks until at least `count` stop tasks wait, or `limit` of real time has passed
  // (false), so that a test cancels only once the wait has begun.
  bool wait_for_waiting(std::size_t count, std::chrono::milliseconds limit) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::shared_ptr<utils::Notifier>> waiting_;
};

struct LiveState {
  std::atomic<std::uint64_t> GEN{0};

  std::mutex live_mutex;
  std::optional<LiveRecord> LIVE;

  std::mutex finishing_mutex;
  Flag FINISHING;
  FinishWaiters finish_waiters;

  std::mutex recovery_mutex;
  std::optional<RecoveryContext> RECOVERY_CONTEXT;

  // The drafts of the dictations under way, recording or being finished (see live_text.hpp).
  std::mutex drafts_mutex;
  std::vector<std::weak_ptr<SharedCheckpoint>> DRAFTS;

  // True while the live record belongs to generation `gen`.
  bool is_live(std::uint64_t gen);
};

// Whole milliseconds from `start` to `later` (0 when it lies before `start`).
std::optional<std::uint64_t> ms_after(std::optional<utils::Clock::Instant> later, utils::Clock::Instant start);
// Whole milliseconds from `earlier` to `now` (0 when it lies after `now`).
std::optional<std::uint64_t> ms_until_now(std::optional<utils::Clock::Instant> earlier, utils::Clock::Instant now);
// The minimum app version of a cached account record; none without a record.
std::optional<std::string> min_version_of(const std::optional<api::Me>& me);

}  // namespace pipeline
