#pragma once
// One queued dictation's record (`<id>.json`) and the id form every queue file name is
// built from.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/answer_codes.hpp"
#include "utils/error.hpp"

namespace queue {

// Values of QueueItem::last_error, as the pages read them in the queue's answer.
inline constexpr std::string_view STATE_RECORDING = bridge::codes::queue_state_code::RECORDING;
inline constexpr std::string_view STATE_PROCESSING = bridge::codes::queue_state_code::PROCESSING;
inline constexpr std::string_view STATE_FAILED = bridge::codes::queue_state_code::FAILED;
inline constexpr std::string_view STATE_OPERATION_LIMIT = bridge::codes::queue_state_code::OPERATION_LIMIT;

struct QueueItem {
  std::string id;
  std::optional<std::string> operation_id;  // absent in records older than operation ids
  std::optional<std::string> retry_of;      // speech session to name on the next attempt
  std::string app_bundle_id;
  std::int64_t recorded_at = 0;  // Unix seconds
  std::uint32_t attempts = 0;
  std::int64_t next_at = 0;  // Unix seconds of the next automatic attempt
  std::optional<std::int64_t> history_id;
  std::optional<std::string> last_error;  // null or one of the STATE_* texts

  // The operation this item belongs to: its operation id, else its own id.
  const std::string& key() const { return operation_id ? *operation_id : id; }
  bool has_state(std::string_view state) const { return last_error && *last_error == state; }
  bool operator==(const QueueItem&) const = default;
};

// True only for the canonical text of a UUID: 36 characters, lower-case hex digits in
// groups 8-4-4-4-12. Every file name built from an id is tested with this first.
bool valid_id(std::string_view text);
// A fresh random version-4 id; fails only when the random source cannot be seeded.
[[nodiscard]] utils::Result<std::string> new_id();

// The record's file form: compact, keys in field order, `operation_id` left out when
// absent, the other optional values written as null.
std::string item_json(const QueueItem& item);
// The payload of "retry-queue-event": {"items":[record, …]} with each record in its file form.
std::string queue_event_json(const std::vector<QueueItem>& items);
// The records as one JSON array in their file form.
std::string items_json(const std::vector<QueueItem>& items);
// Reads the file form (or the nine values as an array in field order). `id`,
// `recorded_at`, `attempts` and `next_at` are required; unknown keys are skipped.
[[nodiscard]] utils::Result<QueueItem> parse_item(std::string_view text);

}  // namespace queue
