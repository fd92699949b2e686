#include "managers/history/history_manager.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bridge/typed_events.hpp"
#include "fsutil/corrupt.hpp"
#include "fsutil/os_error.hpp"
#include "fsutil/private_dir.hpp"
#include "fsutil/unique_fd.hpp"
#include "logging/log.hpp"
#include "managers/history/database.hpp"
#include "managers/history/error_codes.hpp"
#include "managers/history/recording_path.hpp"
#include "managers/history/search_index.hpp"
#include "sqlite/error_codes.hpp"
#include "utils/debug_fmt.hpp"
#include "utils/error_codes.hpp"
#include "utils/unicode.hpp"

namespace managers::history {
namespace {

constexpr std::string_view SELECT_ROW =
    "SELECT id, file_name, timestamp, saved, title, transcription_text, post_processed_text, post_process_prompt, "
    "post_process_requested\nFROM transcription_history";
constexpr std::int64_t PAGE_MAX = 100;
// SQLite refuses longer LIKE patterns; the index would answer such a query without ever
// running the LIKE, so it scans and fails as before.
constexpr std::size_t LIKE_PATTERN_MAX = 50'000;

utils::Result<std::vector<HistoryEntry>> read_all(sqlite::Statement& stmt) {
  std::vector<HistoryEntry> rows;
  for (;;) {
    auto row = stmt.step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return rows;
    auto entry = map_history_entry(stmt);
    if (!entry) return std::unexpected(entry.error());
    rows.push_back(std::move(*entry));
  }
}

utils::Result<std::optional<HistoryEntry>> read_one(sqlite::Statement& stmt) {
  auto rows = read_all(stmt);
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return std::nullopt;
  return std::move(rows->front());
}

utils::Result<std::optional<HistoryEntry>> select_by_id(sqlite::Database& db, std::int64_t id) {
  auto stmt = db.prepare(fmt::format("{}\nWHERE id = ?1", SELECT_ROW));
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, id);
  return read_one(*stmt);
}

// The index only proposes rows, newest first (it reads them in rowid order and the limit
// stops it early); the scan's own LIKE decides, so the answer is the scan's. The index
// folds all of Unicode and LIKE only ASCII, so it proposes every row LIKE accepts.
utils::Result<std::vector<HistoryEntry>> search_with_index(sqlite::Database& db, std::string_view text,
                                                           const std::string& pattern, std::int64_t limit) {
  auto stmt = db.prepare(
      "SELECT h.* FROM history_search JOIN transcription_history AS h ON h.id = history_search.rowid\n"
      "WHERE history_search MATCH ?3\n"
      "AND (h.transcription_text LIKE ?1 ESCAPE '\\' OR h.post_processed_text LIKE ?1 ESCAPE '\\')\n"
      "ORDER BY history_search.rowid DESC\nLIMIT ?2");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, pattern).bind(2, limit).bind(3, search_index_query(text));
  return read_all(*stmt);
}

// One row's DELETE in its own transaction; answers the rows it removed (0 or 1).
utils::Result<std::int64_t> delete_row(sqlite::Database& db, std::int64_t id) {
  std::int64_t changed = 0;
  auto done = write_transaction(db, [&]() -> utils::Result<void> {
    auto stmt = db.prepare("DELETE FROM transcription_history WHERE id = ?1");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, id);
    if (auto r = stmt->step(); !r) return std::unexpected(r.error());
    changed = db.changes();
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return changed;
}

// Backslash first, so the escapes added for "%" and "_" are not doubled again.
std::string escape_like(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '%' || c == '_') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Removes the row's audio file when the name is valid and something is there.
void remove_audio(const std::filesystem::path& folder, const std::string& file_name, bool log_success,
                  std::string_view failure_format) {
  auto path = recording_path(folder, file_name);
  if (!path) return;
  struct stat st {};
  if (::stat(path->c_str(), &st) != 0) return;
  std::error_code ec;
  if (!std::filesystem::remove(*path, ec) || ec) {
    LOG_ERROR("{}", fmt::format(fmt::runtime(failure_format), file_name, ec.message()));
  } else if (log_success) {
    LOG_DEBUG("Deleted old WAV file: {}", file_name);
  }
}

// SQLite's own files beside a database, named by suffix: they belong to the file they
// lie beside, and move with it.
constexpr std::string_view DB_COMPANION_SUFFIXES[] = {"-journal", "-wal", "-shm"};
constexpr std::span<const std::string_view> DB_COMPANIONS{DB_COMPANION_SUFFIXES};

bool is_plain_file_or_nothing(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

// Every database file starts with SQLite's header; an empty file is a new one. What cannot
// be read here is left for the open to report.
bool holds_database_or_nothing(const std::filesystem::path& path) {
  constexpr char HEADER[] = "SQLite format 3";  // with its terminating NUL: 16 bytes
  fsutil::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return true;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return true;
  char head[sizeof(HEADER)] = {};
  const ssize_t n = ::pread(fd.get(), head, sizeof(head), 0);
  if (n < 0) return true;
  return static_cast<std::size_t>(n) == sizeof(HEADER) && std::memcmp(head, HEADER, sizeof(HEADER)) == 0;
}

// A link to a folder is the user's own arrangement and is used as it is.
bool is_folder_link_or_nothing(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode);
}

std::optional<std::int64_t> age_limit(settings::RecordingRetentionPeriod period) {
  using P = settings::RecordingRetentionPeriod;
  switch (period) {
    case P::Day1:
      return 86'400;
    case P::Days3:
      return 259'200;
    case P::Days7:
      return 604'800;
    case P::Weeks2:
      return 1'209'600;
    case P::Months3:
      return 7'776'000;
    case P::Never:
    case P::PreserveLimit:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

HistoryManager::HistoryManager(std::filesystem::path app_data, HistoryDeps deps)
    : app_data_(std::move(app_data)), deps_(std::move(deps)) {
  if (!app_data_.empty()) {
    recordings_ = app_data_ / RECORDINGS_DIR;
    db_path_ = app_data_ / DB_FILE;
    upkeep_ = std::make_shared<IndexUpkeep>(db_path_, deps_.spawn_blocking);
  }
}

utils::Result<std::shared_ptr<HistoryManager>> HistoryManager::create(
    const std::optional<std::filesystem::path>& app_data, HistoryDeps deps) {
  // Without a data folder the run goes on without history files (start-up skips the
  // other folder steps too); every operation then fails to open the database. Said once
  // here, and the main window tells the user, rather than each failing call alone.
  if (!app_data) {
    LOG_WARN("No application data folder: dictations are not kept in history this run");
    return std::make_shared<HistoryManager>(std::filesystem::path(), std::move(deps));
  }
  // The folder holds dictated text and audio: ours alone, also when an older build
  // created it wider open.
  if (auto made = fsutil::ensure_private_dir(*app_data); !made) return std::unexpected(made.error());
  auto manager = std::make_shared<HistoryManager>(*app_data, std::move(deps));
  if (auto r = manager->initialise(); !r) return std::unexpected(r.error());
  return manager;
}

utils::Result<void> HistoryManager::initialise() {
  if (auto ready = prepare_recordings(); !ready) return ready;
  LOG_INFO("Initializing database at {}", utils::debug_path(db_path_.string()));
  // All of this is looked at before SQLite opens anything: it would follow a link or wait
  // on a pipe, and play a journal into a file that is no database, changing the bytes kept.
  if (!is_plain_file_or_nothing(db_path_)) {
    // A link, folder or pipe in the file's place is never opened, and never followed.
    if (auto fresh = start_afresh("not a plain file"); !fresh) return fresh;
  } else if (!holds_database_or_nothing(db_path_)) {
    if (auto fresh = start_afresh("not a database"); !fresh) return fresh;
  }
  if (auto odd = set_aside_odd_companions(); !odd) return odd;
  if (auto checked = check_reported_damage(); !checked) return checked;
  auto ready = prepare_database();
  if (ready || ready.error().code != sqlite::DAMAGED) return ready;
  // The connection is closed: the file and its journal move together, and the new file
  // starts without either.
  if (auto fresh = start_afresh(ready.error().detail); !fresh) return fresh;
  return prepare_database();
}

utils::Result<void> HistoryManager::start_afresh(std::string_view why) {
  auto kept = set_aside(db_path_, why, DB_COMPANIONS);
  if (!kept) return std::unexpected(kept.error());
  // Damage reported in use spoke of the file now set aside.
  forget_reported_damage();
  if (deps_.set_aside) deps_.set_aside(*kept);
  return {};
}

utils::Result<void> HistoryManager::set_aside_odd_companions() {
  for (auto suffix : DB_COMPANIONS) {
    const std::filesystem::path at(db_path_.string() + std::string(suffix));
    if (is_plain_file_or_nothing(at)) continue;
    // SQLite never makes one: the history beside it is kept, only the entry moves.
    if (auto kept = set_aside(at, "not a plain file", {}); !kept) return std::unexpected(kept.error());
  }
  return {};
}

utils::Result<void> HistoryManager::check_reported_damage() {
  struct stat st {};
  if (::lstat(damage_marker(db_path_).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  auto whole = reads_whole(db_path_);
  // A lock or a full disk may pass: the start ends, and the next one checks again.
  if (!whole) return std::unexpected(whole.error());
  if (!*whole) return start_afresh("damaged in use");
  // SQLite's report is not confirmed by the whole file: every row stays where it is.
  LOG_WARN("history file reported damaged earlier reads whole; kept");
  forget_reported_damage();
  return {};
}

void HistoryManager::forget_reported_damage() {
  const auto marker = damage_marker(db_path_);
  if (::unlink(marker.c_str()) != 0 && errno != ENOENT) {
    LOG_ERROR("history damage marker not removed: {}", fsutil::os_error(errno, "unlink", marker).detail);
  }
}

utils::Result<void> HistoryManager::prepare_recordings() {
  // A file, pipe or socket in the folder's place holds no recording we could ever find.
  if (!is_folder_link_or_nothing(recordings_)) {
    if (auto kept = set_aside(recordings_, "not a folder", {}); !kept) return std::unexpected(kept.error());
  }
  struct stat st {};
  if (::stat(recordings_.c_str(), &st) != 0) {
    if (auto made = fsutil::create_private_dirs(recordings_); !made) return made;
    LOG_DEBUG("Created recordings directory: {}", utils::debug_path(recordings_.string()));
  }
  return fsutil::ensure_private_dir(recordings_);
}

utils::Result<void> HistoryManager::prepare_database() {
  auto db = open_db(db_path_);
  if (!db) return std::unexpected(db.error());
  if (auto r = convert_legacy_bookkeeping(*db); !r) return r;
  if (auto r = run_migrations(*db); !r) return r;
  auto marker = db_path_;
  marker.replace_extension("privacy-v1");
  if (auto purged = purge_legacy_pages(*db, marker); !purged) {
    if (purged.error().code == sqlite::DAMAGED) return purged;
    LOG_WARN("History legacy-page cleanup deferred; will retry next launch");
  }
  // Searches scan until the index is complete, so neither its creation failing nor its
  // build keeps the app from starting.
  auto index = prepare_search_index(*db);
  if (!index) {
    if (index.error().code == sqlite::DAMAGED) return std::unexpected(index.error());
    LOG_WARN("history search index unavailable, searches scan the table: {}", index.error().detail);
    return {};
  }
  if (index->purge_pending) upkeep_->request_purge();
  if (index->build_pending) upkeep_->request_build();
  return {};
}

utils::Result<std::filesystem::path> HistoryManager::set_aside(const std::filesystem::path& path, std::string_view why,
                                                               std::span<const std::string_view> companions) {
  const auto wall = deps_.clock != nullptr ? deps_.clock->wall_now() : utils::real_clock().wall_now();
  auto kept = fsutil::set_aside_damaged(path, wall, companions);
  if (!kept) {
    LOG_ERROR("{} unreadable ({}); could not be set aside: {}", path.string(), why, kept.error().detail);
    return kept;
  }
  LOG_WARN("{} unreadable ({}); kept as {}, starting afresh", path.string(), why, kept->string());
  return kept;
}

void HistoryManager::request_purge() {
  if (upkeep_) upkeep_->request_purge();
}

std::int64_t HistoryManager::now_secs() const {
  const auto wall = deps_.clock != nullptr ? deps_.clock->wall_now() : utils::real_clock().wall_now();
  return std::chrono::duration_cast<std::chrono::seconds>(wall.time_since_epoch()).count();
}

void HistoryManager::announce(const char* action, const HistoryEntry& entry) {
  if (deps_.events == nullptr) return;
  auto json = to_json(entry);
  auto sent = std::string_view(action) == "added" ? bridge::HistoryUpdatePayload::added(*deps_.events, json)
                                                  : bridge::HistoryUpdatePayload::updated(*deps_.events, json);
  if (!sent) LOG_ERROR("Failed to emit history-updated event: {}", sent.error().detail);
}

void HistoryManager::announce(const char* action, std::int64_t id) {
  if (deps_.events == nullptr) return;
  auto sent = std::string_view(action) == "deleted" ? bridge::HistoryUpdatePayload::deleted(*deps_.events, id)
                                                    : bridge::HistoryUpdatePayload::toggled(*deps_.events, id);
  if (!sent) LOG_ERROR("Failed to emit history-updated event: {}", sent.error().detail);
}

utils::Result<HistoryEntry> HistoryManager::save_entry(const std::string& file_name,
                                                       const std::string& transcription_text,
                                                       bool post_process_requested,
                                                       const std::optional<std::string>& post_processed_text,
                                                       const std::optional<std::string>& post_process_prompt) {
  HistoryEntry entry;
  entry.timestamp = now_secs();
  entry.title = format_title(entry.timestamp);
  {
    auto db = open_db(db_path_);
    if (!db) return std::unexpected(db.error());
    auto inserted = write_transaction(*db, [&]() -> utils::Result<void> {
      auto stmt = db->prepare(
          "INSERT INTO transcription_history (file_name, timestamp, saved, title, transcription_text, "
          "post_processed_text, post_process_prompt, post_process_requested) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
      if (!stmt) return std::unexpected(stmt.error());
      stmt->bind(1, std::string_view(file_name))
          .bind(2, entry.timestamp)
          .bind_bool(3, false)
          .bind(4, std::string_view(entry.title))
          .bind(5, std::string_view(transcription_text))
          .bind_optional(6, post_processed_text)
          .bind_optional(7, post_process_prompt)
          .bind_bool(8, post_process_requested);
      if (auto done = stmt->step(); !done) return std::unexpected(done.error());
      entry.id = db->last_insert_rowid();
      return {};
    });
    if (!inserted) return std::unexpected(inserted.error());
  }
  entry.file_name = file_name;
  entry.transcription_text = transcription_text;
  entry.post_processed_text = post_processed_text;
  entry.post_process_prompt = post_process_prompt;
  entry.post_process_requested = post_process_requested;
  LOG_DEBUG("Saved history entry with id {}", entry.id);
  if (auto cleaned = cleanup_old_entries(); !cleaned) {
    LOG_ERROR("History saved, but retention cleanup failed: {}", cleaned.error().detail);
  }
  announce("added", entry);
  return entry;
}

utils::Result<HistoryEntry> HistoryManager::update_transcription(
    std::int64_t id, const std::string& transcription_text, const std::optional<std::string>& post_processed_text,
    const std::optional<std::string>& post_process_prompt) {
  auto db = open_db(db_path_);
  if (!db) return std::unexpected(db.error());
  std::int64_t changed = 0;
  auto updated = write_transaction(*db, [&]() -> utils::Result<void> {
    auto stmt = db->prepare(
        "UPDATE transcription_history\nSET transcription_text = ?1,\npost_processed_text = ?2,\n"
        "post_process_prompt = ?3\nWHERE id = ?4");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, std::string_view(transcription_text))
        .bind_optional(2, post_processed_text)
        .bind_optional(3, post_process_prompt)
        .bind(4, id);
    if (auto done = stmt->step(); !done) return std::unexpected(done.error());
    changed = db->changes();
    return {};
  });
  if (!updated) return std::unexpected(updated.error());
  if (changed == 0) return utils::fail(utils::NOT_FOUND, fmt::format("History entry {} not found", id));
  // Most updates keep the row's text (a dictation adds its polished text): asked here, the
  // flag spares the purge's own open of the file, on another thread, beside the paste.
  if (search_purge_pending(*db)) request_purge();
  auto row = select_by_id(*db, id);
  if (!row) return std::unexpected(row.error());
  if (!*row) return utils::fail(std::string(sqlite::SQLITE_ERROR_CODE), std::string(sqlite::NO_ROWS));
  LOG_DEBUG("Updated transcription for history entry {}", id);
  announce("updated", **row);
  return std::move(**row);
}

utils::Result<std::optional<HistoryEntry>> HistoryManager::get_entry_by_id(std::int64_t id) {
  auto db = open_db(db_path_);
  if (!db) return std::unexpected(db.error());
  return select_by_id(*db, id);
}

utils::Result<std::optional<HistoryEntry>> HistoryManager::get_latest_completed_entry() {
  auto db = open_db(db_path_);
  if (!db) return std::unexpected(db.error());
  std::string live;
  {
    std::lock_guard lock(live_mutex_);
    for (std::int64_t id : live_drafts_) live += (live.empty() ? "" : ",") + std::to_string(id);
  }
  auto stmt = db->prepare(fmt::format(
      "{}\nWHERE transcription_text != ''\nAND post_process_prompt IS NOT 'mirn:partial'\n{}ORDER BY timestamp DESC\n"
      "LIMIT 1",
      SELECT_ROW, live.empty() ? std::string() : fmt::format("AND id NOT IN ({})\n", live)));
  if (!stmt) return std::unexpected(stmt.error());
  return read_one(*stmt);
}

void HistoryManager::hold_live_draft(std::int64_t id) {
  std::lock_guard lock(live_mutex_);
  live_drafts_.insert(id);
}

void HistoryManager::release_live_draft(std::int64_t id) {
  std::lock_guard lock(live_mutex_);
  if (auto it = live_drafts_.find(id); it != live_drafts_.end()) live_drafts_.erase(it);
}

utils::Result<std::vector<HistoryEntry>> HistoryManager::search_entries(const std::string& query, std::int64_t limit) {
  auto db = open_db(db_path_);
  if (!db) return std::unexpected(db.error());
  auto trimmed = utils::trim(query);
  if (trimmed.empty()) return std::vector<HistoryEntry>{};
  if (trimmed.find('\0') != std::string_view::npos) {
    return utils::fail(INVALID_QUERY, "Search text must not contain a NUL character");
  }
  const auto pattern = fmt::format("%{}%", escape_like(trimmed));
  if (utils::count_scalars(trimmed) >= SEARCH_INDEX_MIN_QUERY && pattern.size() <= LIKE_PATTERN_MAX &&
      search_index_ready(*db)) {
    auto found = search_with_index(*db, trimmed, pattern, limit);
    if (found) return found;
    LOG_WARN("history search index failed, scanning the table: {}", found.error().detail);
  }
  auto stmt = db->prepare(
      fmt::format("{}\nWHERE transcription_text LIKE ?1 ESCAPE '\\'\nOR post_processed_text LIKE ?1 ESCAPE '\\'\n"
                  "ORDER BY id DESC\nLIMIT ?2",
                  SELECT_ROW));
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, pattern).bind(2, limit);
  return read_all(*stmt);
}

utils::Result<PaginatedHistory> HistoryManager::get_entries_page(std::optional<std::int64_t> cursor,
                                                                 std::optional<std::uint64_t> limit) {
  auto db = open_db(db_path_);
  if (!db) return std::unexpected(db.error());
  const auto n = limit ? static_cast<std::int64_t>(std::min<std::uint64_t>(*limit, PAGE_MAX)) : 0;
  std::string sql;
  if (limit && cursor) {
    sql = fmt::format("{}\nWHERE id < ?1\nORDER BY id DESC\nLIMIT ?2", SELECT_ROW);
  } else if (limit) {
    sql = fmt::format("{}\nORDER BY id DESC\nLIMIT ?1", SELECT_ROW);
  } else {
    sql = fmt::format("{}\nORDER BY id DESC", SELECT_ROW);
  }
  auto stmt = db->prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  if (limit && cursor) {
    stmt->bind(1, *cursor).bind(2, n + 1);
  } else if (limit) {
    stmt->bind(1, n + 1);
  }
  auto rows = read_all(*stmt);
  if (!rows) return std::unexpected(rows.error());
  PaginatedHistory page{std::move(*rows), false};
  if (limit && static_cast<std::int64_t>(page.entries.size()) > n) {
    page.entries.resize(static_cast<std::size_t>(n));
    page.has_more = true;
  }
  return page;
}

utils::Result<void> HistoryManager::toggle_saved(std::int64_t id) {
  auto db = open_db(db_path_);
  if (!db) return std::unexpected(db.error());
  // One statement, so two toggles that overlap both take effect.
  auto stmt = db->prepare("UPDATE transcription_history SET saved = NOT saved WHERE id = ?1 RETURNING saved");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, id);
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return utils::fail(NO_ROWS, std::string(sqlite::NO_ROWS));
  const bool saved = stmt->get_int(0) != 0;
  if (auto done = stmt->step(); !done) return std::unexpected(done.error());
  LOG_DEBUG("Toggled saved status for entry {}: {}", id, saved);
  announce("toggled", id);
  return {};
}

utils::Result<void> HistoryManager::clear_finished() {
  std::vector<RowRef> rows;
  {
    auto db = open_db(db_path_);
    if (!db) return std::unexpected(db.error());
    auto stmt = db->prepare("SELECT id, file_name FROM transcription_history WHERE transcription_text != ''");
    if (!stmt) return std::unexpected(stmt.error());
    for (;;) {
      auto row = stmt->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) break;
      rows.push_back({stmt->get_int(0), stmt->get_text(1)});
    }
  }
  auto removed = delete_rows(rows);
  if (!removed) return std::unexpected(removed.error());
  return {};
}

utils::Result<void> HistoryManager::delete_entry(std::int64_t id) {
  auto db = open_db(db_path_);
  if (!db) return std::unexpected(db.error());
  auto row = select_by_id(*db, id);
  if (!row) return std::unexpected(row.error());
  if (*row) remove_audio(recordings_, (*row)->file_name, false, "Failed to delete audio file {}: {}");
  auto done = delete_row(*db, id);
  request_purge();
  if (!done) return std::unexpected(done.error());
  LOG_DEBUG("Deleted history entry with id: {}", id);
  announce("deleted", id);
  return {};
}

utils::Result<std::size_t> HistoryManager::delete_rows(const std::vector<RowRef>& rows) {
  if (rows.empty()) return 0;
  auto db = open_db(db_path_);
  if (!db) return std::unexpected(db.error());
  std::size_t count = 0;
  for (const auto& row : rows) {
    auto done = delete_row(*db, row.id);
    if (!done) {
      // The rows before this one are gone: what they left in the index goes too.
      if (count > 0) request_purge();
      return std::unexpected(done.error());
    }
    count += static_cast<std::size_t>(*done);
    remove_audio(recordings_, row.file_name, true, "Failed to delete WAV file {}: {}");
  }
  if (count > 0) request_purge();
  return count;
}

utils::Result<void> HistoryManager::cleanup_old_entries() {
  const auto s = deps_.settings ? deps_.settings() : settings::AppSettings{};
  const auto period = s.recording_retention_period;
  if (period == settings::RecordingRetentionPeriod::Never) return {};
  std::vector<RowRef> doomed;
  {
    auto db = open_db(db_path_);
    if (!db) return std::unexpected(db.error());
    const auto limit = age_limit(period);
    auto stmt = limit ? db->prepare(
                            "SELECT id, file_name FROM transcription_history WHERE saved = 0 AND timestamp < ?1 "
                            "ORDER BY timestamp DESC")
                      : db->prepare(
                            "SELECT id, file_name FROM transcription_history WHERE saved = 0 "
                            "ORDER BY timestamp DESC");
    if (!stmt) return std::unexpected(stmt.error());
    if (limit) stmt->bind(1, now_secs() - *limit);
    // Audio still waiting in the retry queue keeps its row in every mode, so the text it
    // brings later has a row to land in.
    auto held = deps_.queue_holds ? deps_.queue_holds() : std::nullopt;
    if (limit && !held) return {};
    std::vector<std::int64_t> keep = held.value_or(std::vector<std::int64_t>{});
    std::sort(keep.begin(), keep.end());
    std::uint64_t kept = 0;
    for (;;) {
      auto row = stmt->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) break;
      const auto id = stmt->get_int(0);
      if (std::binary_search(keep.begin(), keep.end(), id)) continue;
      if (!limit && kept < s.history_limit) {
        ++kept;
        continue;
      }
      doomed.push_back({id, stmt->get_text(1)});
    }
  }
  auto removed = delete_rows(doomed);
  if (!removed) return std::unexpected(removed.error());
  if (*removed > 0) {
    if (age_limit(period)) {
      LOG_DEBUG("Cleaned up {} old history entries based on retention period", *removed);
    } else {
      LOG_DEBUG("Cleaned up {} old history entries by count", *removed);
    }
  }
  return {};
}

void history_cleanup_loop(HistoryManager& manager, utils::Clock& clock, utils::StopFlag& stop) {
  while (stop.sleep_for(clock, FIRST_CLEANUP_DELAY)) {
    if (auto cleaned = manager.cleanup_old_entries(); !cleaned) {
      LOG_WARN("history retention cleanup failed: {}", cleaned.error().detail);
    }
    if (!stop.sleep_for(clock, CLEANUP_REST)) return;
  }
}

}  // namespace managers::history
