#pragma once
// The retry queue of one run: the `queue` folder in the application data folder and the
// in-memory state every queue operation shares (held ids, the folder lock, the in-memory
// back-off, the worker's wake-up signal). Start-up makes the run's queue and hands it to
// the subsystems that use it; tests make a fresh `Queue` with their own folder and clock.
//
// Operations answer success or an I/O error (kind + short English message). Those that
// work in the folder first check it: "queue not initialised" before init, "invalid queue
// directory" when it is not a real folder (a symbolic link to one is refused).
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "chunked/manifest.hpp"
#include "queue/item.hpp"
#include "utils/clock.hpp"
#include "utils/io_error.hpp"
#include "utils/notifier.hpp"
#include "utils/set_once.hpp"
#include "utils/threads.hpp"

namespace queue {

// An attempt's failure as the retry worker reports it.
struct Failure {
  bool operation_limit = false;
  std::optional<std::string> retry_of;
};

// What a resumed item pins: the session to name and the stored chunk plan, or why the
// stored plan could not be used.
struct ResumePlan {
  std::optional<std::string> pin;
  std::optional<chunked::Manifest> manifest;
};
struct PlanFailure {
  bool corrupt = false;  // the stored plan is damaged (invalid data), not merely unreadable
};

// The text an attempt obtained and that has not reached the history yet.
struct StoredResult {
  std::string raw;   // the transcript as recognised
  std::string text;  // the final text
};

// The queue in numbers for the recovery center; never any dictated text.
struct RecoveryStatus {
  std::uint32_t active = 0;   // held: a live recording or pipeline works on them
  std::uint32_t pending = 0;  // not held, whatever their state
  std::uint32_t failed = 0;   // not held, last attempt failed
  std::uint32_t blocked = 0;  // not held, refused for good by the service
  std::optional<std::int64_t> expires_at;  // earliest give-up time of the waiting items, Unix seconds
  bool operator==(const RecoveryStatus&) const = default;
};

class Queue {
 public:
  explicit Queue(utils::Clock& clock);
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  // --- folder and records ---------------------------------------------------------------
  // Creates <app_data>/queue (0700; missing parents 0700), narrows an existing folder to
  // 0700 and remembers the path (a second init is ignored). A link or non-folder in its
  // place is left alone, and its target keeps its mode: operations then fail the folder
  // check. Never fails; problems are logged as "queue dir: …".
  void init(const std::filesystem::path& app_data_dir);
  std::optional<std::filesystem::path> folder() const { return root_.get(); }
  // The folder when it passes the check.
  [[nodiscard]] utils::IoResult<std::filesystem::path> checked_folder() const;
  std::int64_t now_s() const;
  utils::Clock& clock() const { return clock_; }

  // Writes `<id>.json` through `<id>.json.tmp`. Saves are serialised process-wide.
  [[nodiscard]] utils::IoResult<void> save_in(const std::filesystem::path& folder, const QueueItem& item);
  [[nodiscard]] utils::IoResult<void> save(const QueueItem& item);
  // Every readable record, oldest `recorded_at` first (ties in folder order).
  [[nodiscard]] static utils::IoResult<std::vector<QueueItem>> list_in(const std::filesystem::path& folder);
  // list_in on the checked folder; an unusable folder lists as empty.
  std::vector<QueueItem> list() const;
  static std::optional<QueueItem> read_item(const std::filesystem::path& path);

  // --- holds and lifecycle --------------------------------------------------------------
  bool held(const std::string& id) const;
  void hold(const std::string& id);
  void unhold(const std::string& id);
  utils::Notifier& wake() { return wake_; }

  struct EnqueueArgs {
    std::span<const float> samples;  // 16 kHz mono
    std::optional<std::string> retry_of;
    std::string app_bundle_id;
    std::optional<std::int64_t> history_id;
    bool processing = false;  // the live pipeline still works on it: stays held
    std::optional<std::string> operation_id;
    std::optional<std::string> batch_pcm;
  };
  // Audio first, record last, so a listed record always has its audio. A failure leaves
  // no files and no hold.
  [[nodiscard]] utils::IoResult<QueueItem> enqueue(const EnqueueArgs& args);
  void discard(const std::string& id);
  [[nodiscard]] utils::IoResult<void> release_for_retry(const std::string& id, std::optional<std::string> retry_of,
                                                        std::optional<std::int64_t> history_id);
  [[nodiscard]] utils::IoResult<void> bind_unowned_hold(const std::string& session_id,
                                                        const std::optional<std::string>& operation_id);
  [[nodiscard]] utils::IoResult<void> rebind_held_session(const std::string& old_session,
                                                          const std::string& new_session);
  [[nodiscard]] utils::IoResult<void> mark_operation_limit(const std::string& id);
  [[nodiscard]] utils::IoResult<void> delete_files(const std::string& id);
  // Removes every file of the id; never fails.
  void delete_files_in(const std::filesystem::path& folder, const std::string& id);

  // --- scheduling -----------------------------------------------------------------------
  void remember_backoff(const QueueItem& item);
  void forget_backoff(const std::string& id);
  // Drops the back-off entries of ids that are not in `items`.
  void prune_backoff(const std::vector<QueueItem>& items);
  void count_attempt(QueueItem& item) const;
  void after_failure(QueueItem& item, const Failure& failure, std::int64_t now) const;
  [[nodiscard]] utils::IoResult<void> mark_failed_with_backoff(QueueItem& item, std::int64_t now);
  bool due(const QueueItem& item, std::int64_t now, bool offline, bool just_back_online) const;
  // Removes files that belong to no item: after 60 s, or after 24 h next to a record that
  // does not read. A damaged record is set aside with its audio instead of removed.
  void purge_orphans(const std::vector<QueueItem>& items);
  std::vector<std::string> retry_ofs() const;
  // Stores the worker's reachability verdict and answers the previous one.
  bool swap_offline(bool offline) { return offline_.exchange(offline); }

  // --- recovery status and commands -----------------------------------------------------
  // Counted under one look at the held set, so the answer is consistent.
  RecoveryStatus recovery_status() const;
  // Makes the waiting items due now: all of them, or those filling history row
  // `history_id`. Held and blocked items are skipped. Errors are the Thai texts shown to
  // the user; without a row every call succeeds unless a save fails.
  [[nodiscard]] std::expected<void, std::string> retry_now(std::optional<std::int64_t> history_id);

  // --- checkpoints ----------------------------------------------------------------------
  [[nodiscard]] utils::IoResult<void> checkpoint_text(const std::string& session_id, const std::string& raw,
                                                      const std::string& text, std::optional<std::int64_t> history_id);
  [[nodiscard]] utils::IoResult<bool> checkpoint_result(const std::string& id, const std::string& raw,
                                                        const std::string& text,
                                                        std::optional<std::int64_t> history_id);
  [[nodiscard]] utils::IoResult<bool> checkpoint_retry_raw(const std::string& id,
                                                           const std::optional<std::string>& operation_id,
                                                           const std::string& session_id, const std::string& raw,
                                                           std::optional<std::int64_t> history_id);
  [[nodiscard]] utils::IoResult<bool> checkpoint_chunks(const std::string& id, const chunked::Manifest& manifest);
  [[nodiscard]] utils::IoResult<bool> checkpoint_batch_pcm(const std::string& operation_id, const std::string& pcm);
  // `<id>.result.json`: the stored text, nothing when there is none, or "invalid queued
  // result" (invalid data) when the file is no pair of texts.
  [[nodiscard]] utils::IoResult<std::optional<StoredResult>> read_result(const std::string& id) const;
  [[nodiscard]] utils::IoResult<void> store_result(const std::string& id, const StoredResult& result);
  // The stored plan, nothing when there is none, or "invalid manifest" (invalid data).
  [[nodiscard]] static utils::IoResult<std::optional<chunked::Manifest>> read_manifest(
      const std::filesystem::path& folder, const std::string& id);
  static std::expected<ResumePlan, PlanFailure> pinned_plan(
      const QueueItem& item, const utils::IoResult<std::optional<chunked::Manifest>>& manifest);

  // Taken by the whole-item operations that read, test and rewrite several files.
  std::mutex& dir_lock() { return dir_lock_; }

  // --- recording journals ---------------------------------------------------------------
  // Runs a recording's journal on a thread the queue waits for at exit; `close` asks the
  // journal to end, keeping what it wrote. False when no thread started: after
  // end_journals(), or the system refused one.
  bool spawn_journal(std::string name, std::function<void()> body, std::function<void()> close);
  // At exit: asks every running journal to close and waits until all have ended, so none
  // writes into a queue that is gone.
  void end_journals();

 private:
  void set_aside_damaged(const std::filesystem::path& folder, const std::set<std::string>& listed);
  utils::IoResult<void> write_result(const std::filesystem::path& folder, const std::string& id,
                                     const std::string& raw, const std::string& text);

  utils::Clock& clock_;
  utils::SetOnce<std::filesystem::path> root_;
  mutable std::mutex in_flight_mutex_;
  std::set<std::string> in_flight_;
  std::mutex dir_lock_;
  mutable std::mutex backoff_mutex_;
  std::map<std::string, std::pair<std::uint32_t, std::int64_t>> local_backoff_;
  utils::Notifier wake_;
  std::atomic<bool> offline_{false};
  // Two saves of one item would otherwise interleave their two renames and lose one.
  std::mutex save_mutex_;
  std::mutex journals_mutex_;
  std::map<std::uint64_t, std::function<void()>> journal_closers_;
  std::uint64_t next_journal_ = 0;
  utils::ThreadSet journals_;
};

// Back-off after `attempts` counted attempts: 5, 30, 120, then 600 seconds.
std::int64_t backoff_delay_s(std::uint32_t attempts);

}  // namespace queue
