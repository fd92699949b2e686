/*
 * Turns a history row into its in-memory form, its title text and its JSON. A statement standing
 * on a row goes through map_history_entry, which checks each column's type before reading it; the
 * to_json overloads then build on one another, from page to list to entry. The functions share no
 * mutable state of their own, but format_title depends on the local time zone.
 */
#include "managers/history/history_entry.hpp"

#include <ctime>

#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "sqlite/database.hpp"

namespace managers::history {
namespace {

constexpr std::array<const char*, 12> MONTHS = {"January", "February", "March",     "April",   "May",      "June",
                                                "July",    "August",   "September", "October", "November", "December"};

json::OrderedValue optional_text(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  return *text;
}

// The text names the column and the reason, as in "column saved: not an integer".
std::unexpected<utils::Error> column_error(std::string_view name, std::string_view why) {
  return utils::fail(std::string(sqlite::SQLITE_ERROR_CODE), fmt::format("column {}: {}", name, why));
}

}  // namespace

json::OrderedValue to_json(const HistoryEntry& entry) {
  json::OrderedValue v = json::OrderedValue::object();
  v["id"] = entry.id;
  v["file_name"] = entry.file_name;
  v["timestamp"] = entry.timestamp;
  v["saved"] = entry.saved;
  v["title"] = entry.title;
  v["transcription_text"] = entry.transcription_text;
  v["post_processed_text"] = optional_text(entry.post_processed_text);
  v["post_process_prompt"] = optional_text(entry.post_process_prompt);
  v["post_process_requested"] = entry.post_process_requested;
  return v;
}

// Starting from array() makes an empty list [] and not null.
json::OrderedValue to_json(const std::vector<HistoryEntry>& entries) {
  json::OrderedValue list = json::OrderedValue::array();
  for (const auto& entry : entries) list.push_back(to_json(entry));
  return list;
}

json::OrderedValue to_json(const PaginatedHistory& page) {
  json::OrderedValue v = json::OrderedValue::object();
  v["entries"] = to_json(page.entries);
  v["has_more"] = page.has_more;
  return v;
}

std::string format_title(std::int64_t unix_seconds) {
  const auto secs = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  // The cast back catches a time_t too narrow for the value; localtime_r gives null when the year
  // does not fit its field.
  if (static_cast<std::int64_t>(secs) != unix_seconds || localtime_r(&secs, &tm) == nullptr || tm.tm_mon < 0 ||
      tm.tm_mon > 11) {
    return fmt::format("Recording {}", unix_seconds);
  }
  // Hours 0 and 12 both show as 12: 0 gives 12AM, 12 gives 12PM and 13 gives 1PM.
  const int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
  // Day and hour are padded with a space, so 00:07 on 5 March 2024 gives "March  5, 2024 -
  // 12:07AM". The year is widened before 1900 is added, as the sum could overflow an int.
  return fmt::format("{} {:>2}, {} - {:>2}:{:02}{}", MONTHS[static_cast<std::size_t>(tm.tm_mon)], tm.tm_mday,
                     static_cast<std::int64_t>(tm.tm_year) + 1900, hour12, tm.tm_min, tm.tm_hour < 12 ? "AM" : "PM");
}

utils::Result<HistoryEntry> map_history_entry(const sqlite::Statement& row) {
  HistoryEntry e;
  auto integer = [&](std::string_view name, std::int64_t& out) -> utils::Result<void> {
    auto col = row.column(name);
    if (!col) return column_error(name, "no such column");
    if (!row.is_integer(*col)) return column_error(name, "not an integer");
    out = row.get_int(*col);
    return {};
  };
  auto boolean = [&](std::string_view name, bool& out) -> utils::Result<void> {
    std::int64_t v = 0;
    if (auto r = integer(name, v); !r) return r;
    out = v != 0;
    return {};
  };
  auto text = [&](std::string_view name, std::string& out) -> utils::Result<void> {
    auto col = row.column(name);
    if (!col) return column_error(name, "no such column");
    if (!row.is_text(*col)) return column_error(name, "not text");
    out = row.get_text(*col);
    return {};
  };
  // NULL leaves the field without a value, while an empty text is kept as an empty string.
  auto optional = [&](std::string_view name, std::optional<std::string>& out) -> utils::Result<void> {
    auto col = row.column(name);
    if (!col) return column_error(name, "no such column");
    if (row.is_null(*col)) return {};
    if (!row.is_text(*col)) return column_error(name, "not text");
    out = row.get_text(*col);
    return {};
  };
  // The braces run all nine reads, left to right, before the loop looks at a result; the first
  // failure in that order is returned and the half-filled entry dropped.
  for (auto r :
       {integer("id", e.id), text("file_name", e.file_name), integer("timestamp", e.timestamp),
        boolean("saved", e.saved), text("title", e.title), text("transcription_text", e.transcription_text),
        optional("post_processed_text", e.post_processed_text), optional("post_process_prompt", e.post_process_prompt),
        boolean("post_process_requested", e.post_process_requested)}) {
    if (!r) return std::unexpected(r.error());
  }
  return e;
}

}  // namespace managers::history
