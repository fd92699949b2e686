/*
 * Gathers the export's data into one snapshot, or stops at the first problem with a short code.
 * load_snapshot takes the dictionary first, then reads the two JSON stores, checks counts and text
 * lengths, and turns to the history database last and only on request. A store that does not exist
 * counts as empty, while one that exists but cannot be read or parsed ends the export, so a
 * damaged file never passes for an empty one. No partial snapshot is returned.
 */
#include "data_export/snapshot.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "fsutil/os_error.hpp"
#include "fsutil/private_read.hpp"
#include "json/parse.hpp"
#include "notes/notes.hpp"
#include "snippets/snippet_json.hpp"
#include "sqlite/database.hpp"
#include "utils/error_codes.hpp"
#include "utils/unicode.hpp"

namespace data_export {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view NOTES_FILE = "notes.json";
constexpr std::string_view SNIPPETS_FILE = "snippets.json";
constexpr std::string_view HISTORY_FILE = "history.db";
constexpr std::chrono::milliseconds HISTORY_BUSY_TIMEOUT{500};
// read_row reads these columns by position, 0 for timestamp up to 4 for post_process_requested, so
// a change of order here needs the same change there. Descending ids put the newest rows first,
// which makes the limit drop the oldest.
constexpr std::string_view HISTORY_QUERY =
    "SELECT timestamp, saved, transcription_text, post_processed_text, post_process_requested\n"
    "         FROM transcription_history ORDER BY id DESC LIMIT ?1";

std::string code(std::string_view c) { return std::string(c); }

// The parsed root of a store file, or nullopt when there is no file.
Coded<std::optional<json::Value>> read_store(const fs::path& path) {
  auto bytes = read_capped(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // The outer value tells whether the read worked, the inner one whether a file was there. A file
  // of zero bytes is not a missing one: it goes on to the parser.
  if (!*bytes) return std::optional<json::Value>();
  auto parsed = json::parse_strict(**bytes);
  if (!parsed) return std::unexpected(code(READ));
  return std::optional<json::Value>(std::move(*parsed));
}

Coded<std::vector<ArchiveNote>> load_notes(const fs::path& path) {
  auto root = read_store(path);
  if (!root) return std::unexpected(std::move(root.error()));
  if (!*root) return std::vector<ArchiveNote>();
  auto notes = notes::read_root(**root);
  if (!notes) return std::unexpected(code(READ));
  std::vector<ArchiveNote> out;
  for (auto& note : *notes) {
    out.push_back({std::move(note.id), std::move(note.text), note.pinned, note.created_at, note.updated_at});
  }
  return out;
}

Coded<std::vector<ArchiveSnippet>> load_snippets(const fs::path& path) {
  auto root = read_store(path);
  if (!root) return std::unexpected(std::move(root.error()));
  if (!*root) return std::vector<ArchiveSnippet>();
  auto snippets = snippets::read_root(**root);
  if (!snippets) return std::unexpected(code(READ));
  std::vector<ArchiveSnippet> out;
  for (auto& snippet : *snippets) out.push_back({std::move(snippet.trigger), std::move(snippet.text)});
  return out;
}

Coded<void> check_notes(const std::vector<ArchiveNote>& notes) {
  for (const auto& note : notes) {
    if (auto ok = check_chars(note.id, MAX_NOTE_ID_CHARS); !ok) return ok;
    if (auto ok = check_chars(note.text, MAX_NOTE_TEXT_CHARS); !ok) return ok;
    // JSON has no number for NaN or infinity, so such a time is refused.
    if (!std::isfinite(note.created_at) || !std::isfinite(note.updated_at)) return std::unexpected(code(READ));
  }
  return {};
}

Coded<void> check_snippets(const std::vector<ArchiveSnippet>& snippets) {
  for (const auto& snippet : snippets) {
    if (auto ok = check_chars(snippet.trigger, MAX_TRIGGER_CHARS); !ok) return ok;
    if (auto ok = check_chars(snippet.text, MAX_SNIPPET_TEXT_CHARS); !ok) return ok;
  }
  return {};
}

Coded<void> check_dictionary(const std::vector<ArchiveWord>& words) {
  for (const auto& word : words) {
    if (auto ok = check_chars(word.term, MAX_TERM_CHARS); !ok) return ok;
    // The number of heard forms is checked before their lengths: 10 pass, 11 end the export. A
    // word with none is fine.
    if (word.heard.size() > MAX_HEARD) return std::unexpected(code(TOO_LARGE));
    for (const auto& heard : word.heard) {
      if (auto ok = check_chars(heard, MAX_HEARD_CHARS); !ok) return ok;
    }
  }
  return {};
}

// One row in the order the limits are checked: texts first, then the scalar columns.
Coded<ArchiveHistory> read_row(const sqlite::Statement& row, std::size_t& total_bytes) {
  ArchiveHistory out;
  // An SQLite column can hold a value of another type than declared, so the stored type is tested
  // before the value is taken. Only the post-processed text may be null, and it then stays absent
  // instead of becoming an empty string.
  if (!row.is_text(2) || !(row.is_text(3) || row.is_null(3))) return std::unexpected(code(READ));
  out.transcription_text = row.get_text(2);
  if (row.is_text(3)) out.post_processed_text = row.get_text(3);
  if (auto ok = check_chars(out.transcription_text, MAX_HISTORY_TEXT_CHARS); !ok) return std::unexpected(ok.error());
  if (out.post_processed_text) {
    if (auto ok = check_chars(*out.post_processed_text, MAX_HISTORY_TEXT_CHARS); !ok) {
      return std::unexpected(ok.error());
    }
  }
  // The sum runs over all rows through the caller's variable and counts bytes, unlike the limit
  // per text, which counts characters. It is needed as well: 100 rows with two texts of 200,000
  // four-byte characters would pass that limit and still come to 160,000,000 bytes.
  total_bytes += out.transcription_text.size() + out.post_processed_text.value_or("").size();
  if (total_bytes > MAX_HISTORY_TOTAL_BYTES) return std::unexpected(code(TOO_LARGE));
  if (!row.is_integer(0) || !row.is_integer(1) || !row.is_integer(4)) return std::unexpected(code(READ));
  out.timestamp = row.get_int(0);
  out.saved = row.get_int(1) != 0;
  out.post_process_requested = row.get_int(4) != 0;
  return out;
}

}  // namespace

Coded<void> check_chars(std::string_view text, std::size_t limit) {
  // Counts characters, not bytes: "é" stored as two UTF-8 bytes counts once. A text of exactly the
  // limit passes.
  if (utils::count_scalars(text) > limit) return std::unexpected(code(TOO_LARGE));
  return {};
}

Coded<std::optional<std::string>> read_capped(const fs::path& path) {
  auto bytes = fsutil::read_private(path, MAX_STORE_BYTES);
  if (bytes) return std::optional<std::string>(std::move(*bytes));
  // Absence is sorted out before the other errors, since it is a normal state for a new user and
  // not a failure.
  if (fsutil::is_missing(bytes.error())) return std::optional<std::string>();
  if (bytes.error().code == utils::TOO_LARGE) return std::unexpected(code(TOO_LARGE));
  return std::unexpected(code(READ));
}

Coded<HistoryRows> load_history(const fs::path& path) {
  struct stat st {};
  // lstat describes a link itself and not what it points to, so a link at this path fails the
  // regular-file test below.
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return HistoryRows{};
    return std::unexpected(code(READ));
  }
  if (!S_ISREG(st.st_mode)) return std::unexpected(code(READ));
  sqlite::OpenOptions options;
  options.create = false;
  options.read_only = true;
  // Passes on the device and inode just examined, to tie the open to that same file should the
  // path be replaced in between.
  options.expect = sqlite::FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  auto db = sqlite::Database::open(path, options);
  if (!db || !db->set_busy_timeout(HISTORY_BUSY_TIMEOUT)) return std::unexpected(code(READ));
  auto query = db->prepare(HISTORY_QUERY);
  if (!query) return std::unexpected(code(READ));
  // Asks for 101 rows to keep 100: the extra one shows that older rows exist without a second
  // counting query.
  query->bind(1, static_cast<std::int64_t>(HISTORY_LIMIT + 1));
  HistoryRows out;
  std::size_t total_bytes = 0;
  while (true) {
    auto more = query->step();
    if (!more) return std::unexpected(code(READ));
    if (!*more) break;
    // This test stands before read_row, so the 101st row is neither checked nor added to the byte
    // total. A bad or huge row beyond the limit therefore cannot fail the export.
    if (out.rows.size() == HISTORY_LIMIT) {
      out.has_more = true;
      break;
    }
    auto row = read_row(*query, total_bytes);
    if (!row) return std::unexpected(std::move(row.error()));
    out.rows.push_back(std::move(*row));
  }
  return out;
}

Coded<ExportSnapshot> load_snapshot(const ExportSources& sources, bool include_history) {
  // Calling an empty std::function throws, so a source that was not set is treated like one that
  // returned nothing.
  auto dictionary = sources.dictionary ? sources.dictionary() : std::nullopt;
  if (!dictionary) return std::unexpected(code(DICTIONARY_UNAVAILABLE));
  auto app_data = sources.app_data ? sources.app_data() : std::nullopt;
  if (!app_data) return std::unexpected(code(READ));
  auto notes = load_notes(*app_data / NOTES_FILE);
  if (!notes) return std::unexpected(std::move(notes.error()));
  auto snippets = load_snippets(*app_data / SNIPPETS_FILE);
  if (!snippets) return std::unexpected(std::move(snippets.error()));
  // Counts come before the text checks, so the loops below run over bounded lists.
  if (notes->size() > MAX_NOTES || snippets->size() > MAX_SNIPPETS || dictionary->size() > MAX_WORDS) {
    return std::unexpected(code(TOO_LARGE));
  }
  if (auto ok = check_notes(*notes); !ok) return std::unexpected(std::move(ok.error()));
  if (auto ok = check_snippets(*snippets); !ok) return std::unexpected(std::move(ok.error()));
  if (auto ok = check_dictionary(*dictionary); !ok) return std::unexpected(std::move(ok.error()));
  // The values are given by position and must follow the field order of ExportSnapshot. The three
  // lists are moved from here on, so their checks have to stay above.
  ExportSnapshot out{std::move(*notes), std::move(*snippets), std::move(*dictionary), std::nullopt, false};
  if (include_history) {
    auto history = load_history(*app_data / HISTORY_FILE);
    if (!history) return std::unexpected(std::move(history.error()));
    // Once asked for, history is present even when it has no rows; it stays absent only when it
    // was not requested.
    out.history = std::move(history->rows);
    out.history_has_more = history->has_more;
  }
  return out;
}

}  // namespace data_export
