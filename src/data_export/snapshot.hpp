#pragma once
// What one data export holds: the notes, snippets, the cached dictionary and, on request,
// the newest history rows, gathered read-only with every size limit checked on the way.
// Nothing is locked, repaired, created or set aside; the history database is opened
// read-only. Errors are the short codes the export panel shows.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/answer_codes.hpp"

namespace data_export {

// The export's codes are the commands' own, as the pages know them.
inline constexpr std::string_view DICTIONARY_UNAVAILABLE = bridge::codes::data_export_error::DICTIONARY_UNAVAILABLE;
inline constexpr std::string_view READ = bridge::codes::data_export_error::READ;
inline constexpr std::string_view TOO_LARGE = bridge::codes::data_export_error::TOO_LARGE;

// A value or one of the export's codes.
template <typename T>
using Coded = std::expected<T, std::string>;

struct ArchiveNote {
  std::string id;
  std::string text;
  bool pinned = false;
  double created_at = 0;  // Unix milliseconds
  double updated_at = 0;  // Unix milliseconds
  bool operator==(const ArchiveNote&) const = default;
};

struct ArchiveSnippet {
  std::string trigger;
  std::string text;
  bool operator==(const ArchiveSnippet&) const = default;
};

struct ArchiveWord {
  std::string term;
  std::vector<std::string> heard;
  bool operator==(const ArchiveWord&) const = default;
};

struct ArchiveHistory {
  std::int64_t timestamp = 0;  // Unix seconds
  bool saved = false;
  std::string transcription_text;
  std::optional<std::string> post_processed_text;
  bool post_process_requested = false;
  bool operator==(const ArchiveHistory&) const = default;
};

struct ExportSnapshot {
  std::vector<ArchiveNote> notes;
  std::vector<ArchiveSnippet> snippets;
  std::vector<ArchiveWord> dictionary;
  std::optional<std::vector<ArchiveHistory>> history;  // absent when history was not asked for
  bool history_has_more = false;
};

inline constexpr std::size_t MAX_STORE_BYTES = 12 * 1024 * 1024;
inline constexpr std::size_t MAX_NOTES = 100;
inline constexpr std::size_t MAX_SNIPPETS = 100;
inline constexpr std::size_t MAX_WORDS = 300;
inline constexpr std::size_t MAX_NOTE_ID_CHARS = 128;
inline constexpr std::size_t MAX_NOTE_TEXT_CHARS = 20'000;
inline constexpr std::size_t MAX_TRIGGER_CHARS = 60;
inline constexpr std::size_t MAX_SNIPPET_TEXT_CHARS = 4'000;
inline constexpr std::size_t MAX_TERM_CHARS = 64;
inline constexpr std::size_t MAX_HEARD = 10;
inline constexpr std::size_t MAX_HEARD_CHARS = 64;
inline constexpr std::size_t HISTORY_LIMIT = 100;
inline constexpr std::size_t MAX_HISTORY_TEXT_CHARS = 200'000;
inline constexpr std::size_t MAX_HISTORY_TOTAL_BYTES = 16 * 1024 * 1024;

// Where the data comes from in the running app.
struct ExportSources {
  // A copy of the cached account record's dictionary; nullopt when no record is cached.
  std::function<std::optional<std::vector<ArchiveWord>>()> dictionary;
  // The application data folder; nullopt when it cannot be resolved.
  std::function<std::optional<std::filesystem::path>()> app_data;
};

// Blocking (file and database reads): never on the main thread.
[[nodiscard]] Coded<ExportSnapshot> load_snapshot(const ExportSources& sources, bool include_history);

// The bytes of a regular file looked up without following a link; nullopt when nothing
// is there. A link or any other kind of file is "read"; above 12 MiB "tooLarge".
[[nodiscard]] Coded<std::optional<std::string>> read_capped(const std::filesystem::path& path);

struct HistoryRows {
  std::vector<ArchiveHistory> rows;  // newest first
  bool has_more = false;
};
// The newest rows of `history.db` at `path`, opened read-only with a 500 ms busy
// time-out; no rows when there is no database.
[[nodiscard]] Coded<HistoryRows> load_history(const std::filesystem::path& path);

// "tooLarge" when `text` has more than `limit` Unicode scalar values.
[[nodiscard]] Coded<void> check_chars(std::string_view text, std::size_t limit);

}  // namespace data_export
