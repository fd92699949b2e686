// Intermediate results stored beside the queued audio, so that a retry resumes from the
// last one instead of starting over.
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "json/parse.hpp"
#include "json/write.hpp"
#include "queue/files.hpp"
#include "queue/queue.hpp"

namespace queue {
namespace {

// Any stat failure counts as absent, not just a missing file.
bool record_exists(const std::filesystem::path& folder, const std::string& id) {
  struct stat st {};
  return ::stat((folder / (id + ".json")).c_str(), &st) == 0;
}

std::unexpected<utils::IoError> permission_denied(std::string message) {
  return std::unexpected(utils::IoError::custom(utils::IoErrorKind::PermissionDenied, std::move(message)));
}

// Reads the record under the folder lock's protection; nothing when it is gone.
utils::IoResult<std::optional<QueueItem>> read_record(const std::filesystem::path& folder, const std::string& id,
                                                      std::string_view unreadable) {
  auto bytes = read_private(folder / (id + ".json"), RECORD_LIMIT);
  if (!bytes) {
    // A missing record is an empty success, which the callers turn into false; other read errors
    // are passed on.
    if (bytes.error().kind == utils::IoErrorKind::NotFound) return std::nullopt;
    return std::unexpected(bytes.error());
  }
  auto item = parse_item(*bytes);
  // The parser's own error is replaced by the caller's text, with kind InvalidData.
  if (!item) return invalid_data(std::string(unreadable));
  return std::optional<QueueItem>(std::move(*item));
}

// A stored chunk that is done or stopped must come back unchanged; a pending one may
// take any state.
bool keeps_finished_chunks(const chunked::Manifest& stored, const chunked::Manifest& next) {
  // Compares the indexes both manifests have. Stored {finished, pending} accepts {same finished,
  // finished}, but refuses a next manifest whose first chunk went back to pending.
  std::size_t common = std::min(stored.chunks.size(), next.chunks.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto& before = stored.chunks[i].state;
    if (std::holds_alternative<chunked::Pending>(before)) continue;
    if (before != next.chunks[i].state) return false;
  }
  return true;
}

}  // namespace

// Stores the pair as a two-element JSON array, the shape read_result insists on. The rename
// replaces an earlier result in one step. Neither the folder lock nor a folder sync happens here;
// callers that need them do so themselves.
utils::IoResult<void> Queue::write_result(const std::filesystem::path& folder, const std::string& id,
                                          const std::string& raw, const std::string& text) {
  json::Value pair = json::Value::array({raw, text});
  auto tmp = folder / (id + ".result.json.tmp");
  if (auto w = write_private(tmp, json::dump(pair)); !w) return w;
  if (::rename(tmp.c_str(), (folder / (id + ".result.json")).c_str()) != 0) {
    return std::unexpected(utils::IoError::last_os_error());
  }
  return {};
}

// Updates every held item bound to the session, apart from those still recording. No match is a
// success. The first failure ends the loop, and items handled before it keep their new result.
utils::IoResult<void> Queue::checkpoint_text(const std::string& session_id, const std::string& raw,
                                             const std::string& text, std::optional<std::int64_t> history_id) {
  auto folder = checked_folder();
  if (!folder) return std::unexpected(folder.error());
  for (auto item : list()) {
    if (item.retry_of != session_id || item.has_state(STATE_RECORDING) || !held(item.id)) continue;
    if (auto w = write_result(*folder, item.id, raw, text); !w) return w;
    // The final text's checkpoint finds the row it names already stored: the record would
    // be rewritten byte for byte, so only the result's new name needs the folder's sync.
    if (item.history_id == history_id) {
      if (auto synced = sync_path(*folder); !synced) return synced;
      continue;
    }
    // Assigned even when empty, unlike in checkpoint_retry_raw, where an empty history id keeps
    // the stored one. The result is already in place by now, so the record never names a row ahead
    // of its text.
    item.history_id = history_id;
    if (auto saved = save_in(*folder, item); !saved) return saved;
  }
  return {};
}

// Returns false when the item has no record, and then writes nothing, so a removed item does not
// gain a stray result file.
utils::IoResult<bool> Queue::checkpoint_result(const std::string& id, const std::string& raw, const std::string& text,
                                               std::optional<std::int64_t> history_id) {
  if (!valid_id(id)) return other_error("invalid queue id");
  auto folder = checked_folder();
  if (!folder) return std::unexpected(folder.error());
  if (!record_exists(*folder, id)) return false;
  if (auto w = write_result(*folder, id, raw, text); !w) return std::unexpected(w.error());
  // Comes after the result is written, so whoever picks up the released item can find the text. If
  // the release fails, the result file remains.
  if (auto released = release_for_retry(id, std::nullopt, history_id); !released) {
    return std::unexpected(released.error());
  }
  return true;
}

// Saves a retry's raw text and binds the item to the session that produced it. False means the
// record is gone; an item with a different operation is refused before anything is written.
utils::IoResult<bool> Queue::checkpoint_retry_raw(const std::string& id, const std::optional<std::string>& operation_id,
                                                  const std::string& session_id, const std::string& raw,
                                                  std::optional<std::int64_t> history_id) {
  auto folder = checked_folder();
  if (!folder) return std::unexpected(folder.error());
  if (!valid_id(id)) return other_error("invalid queue id");
  // Held from reading the record to saving it, so another holder of the lock cannot change the
  // record between the ownership check and the write.
  std::lock_guard lock(dir_lock_);
  auto item = read_record(*folder, id, "invalid queued item");
  if (!item) return std::unexpected(item.error());
  if (!*item) return false;
  // Without an operation id the item's own id is the expected key. The id inside the record must
  // also agree with the file name it was read from.
  if ((*item)->id != id || (*item)->key() != operation_id.value_or(id)) {
    return permission_denied("queue operation does not own this item");
  }
  // The raw text fills both slots, so read_result has a usable final text even if no later step
  // replaces it. The result precedes the record, so a record with the new binding has its text
  // beside it.
  if (auto w = write_result(*folder, id, raw, raw); !w) return std::unexpected(w.error());
  (void)sync_path(*folder);
  (*item)->retry_of = session_id;
  if (history_id) (*item)->history_id = history_id;
  if (auto saved = save_in(*folder, **item); !saved) return std::unexpected(saved.error());
  (void)sync_path(*folder);
  return true;
}

// Replaces the stored chunk manifest only if it belongs to this record and loses no finished work.
// The lock spans the read, the comparison and the write, since a manifest written in between would
// escape the comparison.
utils::IoResult<bool> Queue::checkpoint_chunks(const std::string& id, const chunked::Manifest& manifest) {
  auto folder = checked_folder();
  if (!folder) return std::unexpected(folder.error());
  if (!valid_id(id) || !manifest.valid()) return other_error("invalid chunk manifest");
  std::lock_guard lock(dir_lock_);
  auto item = read_record(*folder, id, "invalid item");
  if (!item) return std::unexpected(item.error());
  if (!*item) return false;
  const QueueItem& record = **item;
  // The manifest must name the record's key as its parent and carry the same recording time, so
  // chunks of one recording cannot be attached to another.
  if (record.id != id || manifest.parent != record.key() || manifest.recorded_at != record.recorded_at) {
    return permission_denied("chunk identity");
  }
  auto stored = read_manifest(*folder, id);
  if (!stored) return std::unexpected(stored.error());
  // With no stored manifest there is nothing to compare and the first one is accepted. An
  // unreadable stored manifest has already returned its error above and is not overwritten.
  if (*stored && (!(*stored)->same_identity(manifest) || !keeps_finished_chunks(**stored, manifest))) {
    return permission_denied("chunk identity");
  }
  if (auto w = write_private(*folder / (id + ".chunks.json"), chunked::manifest_json(manifest)); !w) {
    return std::unexpected(w.error());
  }
  (void)sync_path(*folder);
  return true;
}

// Several items can share an operation key, and each gets its own copy. If one write fails,
// repeating the call with the same bytes is fine for the copies already stored, because
// write_batch_pcm accepts identical content. False means no item matched.
utils::IoResult<bool> Queue::checkpoint_batch_pcm(const std::string& operation_id, const std::string& pcm) {
  auto folder = checked_folder();
  if (!folder) return std::unexpected(folder.error());
  if (!valid_batch_length(pcm.size())) return invalid_data("invalid queued PCM length");
  auto items = list_in(*folder);
  if (!items) return std::unexpected(items.error());
  bool matched = false;
  for (const auto& item : *items) {
    if (item.key() != operation_id) continue;
    if (auto w = write_batch_pcm(*folder, item.id, pcm); !w) return std::unexpected(w.error());
    matched = true;
  }
  return matched;
}

// Does not look for a record and does not sync the folder; it only checks the id and the folder.
utils::IoResult<void> Queue::store_result(const std::string& id, const StoredResult& result) {
  if (!valid_id(id)) return other_error("invalid queue id");
  auto folder = checked_folder();
  if (!folder) return std::unexpected(folder.error());
  return write_result(*folder, id, result.raw, result.text);
}

utils::IoResult<std::optional<StoredResult>> Queue::read_result(const std::string& id) const {
  if (!valid_id(id)) return other_error("invalid queue id");
  auto folder = checked_folder();
  if (!folder) return std::unexpected(folder.error());
  auto bytes = read_private(*folder / (id + ".result.json"), RESULT_LIMIT);
  if (!bytes) {
    if (bytes.error().kind == utils::IoErrorKind::NotFound) return std::nullopt;
    return std::unexpected(bytes.error());
  }
  auto value = json::parse(*bytes);
  // Size and types are checked before the get calls below, which would throw on a value that is
  // not a string.
  if (!value || !value->is_array() || value->size() != 2 || !(*value)[0].is_string() || !(*value)[1].is_string()) {
    return invalid_data("invalid queued result");
  }
  return StoredResult{(*value)[0].get<std::string>(), (*value)[1].get<std::string>()};
}

utils::IoResult<std::optional<chunked::Manifest>> Queue::read_manifest(const std::filesystem::path& folder,
                                                                       const std::string& id) {
  if (!valid_id(id)) return other_error("invalid queue id");
  auto bytes = read_private(folder / (id + ".chunks.json"), MANIFEST_LIMIT);
  if (!bytes) {
    if (bytes.error().kind == utils::IoErrorKind::NotFound) return std::nullopt;
    return std::unexpected(bytes.error());
  }
  auto manifest = chunked::parse_manifest(*bytes);
  // Bad JSON and a manifest that breaks its own rules both become InvalidData, the kind
  // pinned_plan looks for.
  if (!manifest || !manifest->valid()) return invalid_data("invalid manifest");
  return std::optional<chunked::Manifest>(std::move(*manifest));
}

// Chooses the session a retry continues. A stored manifest decides it and comes along in the plan;
// without one the item's retry_of is used.
std::expected<ResumePlan, PlanFailure> Queue::pinned_plan(
    const QueueItem& item, const utils::IoResult<std::optional<chunked::Manifest>>& manifest) {
  // The flag is true for damaged content and false for other failures. A manifest over
  // MANIFEST_LIMIT gives false, because read_private reports it with kind Other.
  if (!manifest) return std::unexpected(PlanFailure{manifest.error().kind == utils::IoErrorKind::InvalidData});
  if (*manifest) return ResumePlan{(*manifest)->retry_of, *manifest};
  return ResumePlan{item.retry_of, std::nullopt};
}

}  // namespace queue
