// Creating, holding, releasing, binding and deleting queue items.
#include <unistd.h>

#include "queue/files.hpp"
#include "queue/folder_list.hpp"
#include "queue/queue.hpp"

namespace queue {
namespace {

// Added to the current time for a new item and again when one is released to retry: at 1000 s,
// next_at becomes 1005.
constexpr std::int64_t FIRST_ATTEMPT_DELAY_S = 5;

// The suffixes of one item's files, audio before record, so a crash part-way through a
// deletion leaves at most a record without audio, never audio without its record.
constexpr std::string_view ITEM_SUFFIXES[] = {"pcm",  "pcm.tmp",  "batch.pcm",   "batch.pcm.tmp",  "json",
                                              "json.tmp", "result.json", "result.json.tmp", "chunks.json"};

// Hands back a copy, so a caller's changes reach the disk only once it saves the item.
std::optional<QueueItem> find(const std::vector<QueueItem>& items, const std::string& id) {
  for (const auto& item : items) {
    if (item.id == id) return item;
  }
  return std::nullopt;
}

}  // namespace

// The item is held before its first file is written, because due() refuses held items and so no
// attempt can start on a half-stored one. With args.processing the hold outlives this call and
// ends through release_for_retry or discard.
utils::IoResult<QueueItem> Queue::enqueue(const EnqueueArgs& args) {
  auto id = new_id();
  if (!id) return other_error("no random queue id");
  std::int64_t now = now_s();
  // Filled by position in the order QueueItem declares its fields, so a field added or moved there
  // must be matched here.
  QueueItem item{*id,   args.operation_id, args.retry_of, args.app_bundle_id, now, 0, now + FIRST_ATTEMPT_DELAY_S,
                 args.history_id, args.processing ? std::optional<std::string>(STATE_PROCESSING) : std::nullopt};
  std::string pcm = to_pcm(args.samples);
  hold(item.id);
  auto stored = [&]() -> utils::IoResult<void> {
    auto folder = checked_folder();
    if (!folder) return std::unexpected(folder.error());
    if (auto w = write_private(*folder / (item.id + ".pcm"), pcm); !w) return w;
    if (args.batch_pcm) {
      if (auto w = write_batch_pcm(*folder, item.id, *args.batch_pcm); !w) return w;
    }
    if (auto w = save_in(*folder, item); !w) return w;
    // The folder sync counts as part of storing: if it fails, the files just written are removed
    // again.
    return sync_path(*folder);
  }();
  if (!stored) {
    unhold(item.id);
    (void)delete_files(item.id);
    return std::unexpected(stored.error());
  }
  if (!args.processing) unhold(item.id);
  wake_.notify_one();
  return item;
}

void Queue::discard(const std::string& id) {
  unhold(id);
  (void)delete_files(id);
}

// A given retry_of replaces the stored one, while history_id only fills an empty slot: a stored
// row 7 stays 7 when 9 is passed. The hold is dropped after the save, so the worker cannot pick up
// the item with its old state.
utils::IoResult<void> Queue::release_for_retry(const std::string& id, std::optional<std::string> retry_of,
                                               std::optional<std::int64_t> history_id) {
  if (auto item = find(list(), id)) {
    if (retry_of) item->retry_of = std::move(retry_of);
    if (!item->history_id) item->history_id = history_id;
    item->last_error = std::string(STATE_FAILED);
    item->next_at = now_s() + FIRST_ATTEMPT_DELAY_S;
    if (auto saved = save(*item); !saved) return saved;
    if (auto folder = checked_folder()) (void)sync_path(*folder);
  } else {
    (void)delete_files(id);
  }
  unhold(id);
  wake_.notify_one();
  return {};
}

// Names the session on held items of the operation that have none yet; a session already stored
// wins. A failed save ends the loop, leaving earlier items bound.
utils::IoResult<void> Queue::bind_unowned_hold(const std::string& session_id,
                                               const std::optional<std::string>& operation_id) {
  if (!operation_id) return {};
  for (auto item : list()) {
    if (item.key() != *operation_id || item.retry_of || item.has_state(STATE_RECORDING) || !held(item.id)) continue;
    item.retry_of = session_id;
    if (auto saved = save(item); !saved) return saved;
  }
  return {};
}

utils::IoResult<void> Queue::rebind_held_session(const std::string& old_session, const std::string& new_session) {
  for (auto item : list()) {
    // A running journal owns its record; its finish carries the new session.
    if (item.retry_of != old_session || item.has_state(STATE_RECORDING) || !held(item.id)) continue;
    item.retry_of = new_session;
    if (auto saved = save(item); !saved) return saved;
  }
  return {};
}

// After this due() refuses the item and retry_now skips it. An id with no listed record counts as
// success.
utils::IoResult<void> Queue::mark_operation_limit(const std::string& id) {
  auto item = find(list(), id);
  if (!item) return {};
  item->last_error = std::string(STATE_OPERATION_LIMIT);
  if (auto saved = save(*item); !saved) return saved;
  if (auto folder = checked_folder()) (void)sync_path(*folder);
  return {};
}

utils::IoResult<void> Queue::delete_files(const std::string& id) {
  if (!valid_id(id)) return {};
  // Done ahead of the folder check, so the in-memory entry goes even when the folder is unusable.
  forget_backoff(id);
  auto folder = checked_folder();
  if (!folder) return std::unexpected(folder.error());
  delete_files_in(*folder, id);
  return {};
}

void Queue::delete_files_in(const std::filesystem::path& folder, const std::string& id) {
  if (!valid_id(id)) return;
  // This mutex is not recursive: a caller that already holds dir_lock() would deadlock here.
  std::lock_guard lock(dir_lock_);
  for (auto suffix : ITEM_SUFFIXES) ::unlink((folder / (id + "." + std::string(suffix))).c_str());
  auto names = folder_names(folder);
  if (!names) return;
  // Catches temporary files with an extra part in the name, such as "<id>.batch.pcm.7.tmp", which
  // the fixed suffixes cannot list.
  std::string prefix = id + ".batch.pcm.";
  for (const auto& name : *names) {
    if (name.starts_with(prefix) && name.ends_with(".tmp")) ::unlink((folder / name).c_str());
  }
}

}  // namespace queue
