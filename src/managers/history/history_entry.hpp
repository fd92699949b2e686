#pragma once
// One history row as the pages and the other subsystems see it, its title and its JSON.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/value.hpp"
#include "utils/error.hpp"

namespace sqlite {
class Statement;
}

namespace managers::history {

// The prompt value that marks a row holding only partial text; such a row is never
// pasted from the history and never counts as the latest completed one.
inline constexpr std::string_view PARTIAL_PROMPT = "mirn:partial";
// The prompt value of a row that holds a dictation's draft until its final text arrives.
inline constexpr std::string_view RECOVERY_PROMPT = "mirn:recovery";

struct HistoryEntry {
  std::int64_t id = 0;
  std::string file_name;
  std::int64_t timestamp = 0;  // Unix seconds, UTC
  bool saved = false;
  std::string title;
  std::string transcription_text;  // empty while the row waits for the retry queue
  std::optional<std::string> post_processed_text;
  std::optional<std::string> post_process_prompt;
  bool post_process_requested = false;
  bool operator==(const HistoryEntry&) const = default;
};

struct PaginatedHistory {
  std::vector<HistoryEntry> entries;  // newest first by row id
  bool has_more = false;
};

// The JSON object with the fields in declaration order; absent texts are null.
json::OrderedValue to_json(const HistoryEntry& entry);
json::OrderedValue to_json(const PaginatedHistory& page);
json::OrderedValue to_json(const std::vector<HistoryEntry>& entries);

// "%B %e, %Y - %l:%M%p" of the time in the local zone (the process's TZ), English month
// names, formed without the C locale; "Recording <secs>" when no date can be formed.
std::string format_title(std::int64_t unix_seconds);

// Reads the nine columns of the current row by name, in any order. A missing column or
// a value of the wrong type fails with the code "sqlite".
[[nodiscard]] utils::Result<HistoryEntry> map_history_entry(const sqlite::Statement& row);

}  // namespace managers::history
