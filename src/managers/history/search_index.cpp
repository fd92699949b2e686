#include "managers/history/search_index.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "managers/history/database.hpp"
#include "managers/history/error_codes.hpp"

namespace managers::history {
namespace {

// `backlog`: every row with an id up to it is missing from the index, every row above it
// is in. The triggers leave rows in the backlog alone, so the build never adds a row twice
// and a deletion never takes out what was never put in.
constexpr std::string_view CREATE_STATE =
    "CREATE TABLE history_search_state (\n"
    "id INTEGER PRIMARY KEY CHECK (id = 1),\n"
    "backlog INTEGER NOT NULL,\n"
    "purge_pending INTEGER NOT NULL\n"
    ");";

constexpr std::string_view CREATE_INDEX =
    "CREATE VIRTUAL TABLE history_search USING fts5(transcription_text, post_processed_text, "
    "content='transcription_history', content_rowid='id', tokenize='trigram');";

constexpr std::string_view INDEX_NEW =
    "INSERT INTO history_search (rowid, transcription_text, post_processed_text) "
    "VALUES (new.id, new.transcription_text, new.post_processed_text);";
constexpr std::string_view UNINDEX_OLD =
    "INSERT INTO history_search (history_search, rowid, transcription_text, post_processed_text) "
    "VALUES ('delete', old.id, old.transcription_text, old.post_processed_text);";
constexpr std::string_view IN_INDEX_NEW = "new.id > (SELECT backlog FROM history_search_state)";
constexpr std::string_view IN_INDEX_OLD = "old.id > (SELECT backlog FROM history_search_state)";

constexpr std::string_view TRIGGERS[] = {"history_search_insert", "history_search_delete", "history_search_update"};

// A replaced text leaves its trigrams behind like a deleted one. A text the row still holds
// after the change (a dictation's raw text when its polished text is added) leaves none
// that the row does not hold anyway, nor does a waiting row's empty text: neither asks for
// a purge, which rewrites the whole index.
std::string update_trigger() {
  std::string sql =
      "CREATE TRIGGER history_search_update AFTER UPDATE OF transcription_text, post_processed_text "
      "ON transcription_history WHEN ";
  sql += IN_INDEX_OLD;
  sql += " BEGIN ";
  sql += UNINDEX_OLD;
  sql += " ";
  sql += INDEX_NEW;
  sql +=
      " UPDATE history_search_state SET purge_pending = 1 "
      "WHERE (old.transcription_text != '' AND old.transcription_text IS NOT new.transcription_text) "
      "OR (old.post_processed_text IS NOT NULL AND old.post_processed_text IS NOT new.post_processed_text); END";
  return sql;
}

std::string create_triggers() {
  std::string sql;
  sql += "CREATE TRIGGER history_search_insert AFTER INSERT ON transcription_history WHEN ";
  sql += IN_INDEX_NEW;
  sql += " BEGIN ";
  sql += INDEX_NEW;
  sql += " END;\n";
  sql += "CREATE TRIGGER history_search_delete AFTER DELETE ON transcription_history WHEN ";
  sql += IN_INDEX_OLD;
  sql += " BEGIN ";
  sql += UNINDEX_OLD;
  sql += " UPDATE history_search_state SET purge_pending = 1; END;\n";
  sql += update_trigger();
  sql += ";";
  return sql;
}

// A file whose update trigger an earlier build wrote gets today's; the index itself is
// the same either way.
utils::Result<void> renew_update_trigger(sqlite::Database& db) {
  auto stmt = db.prepare("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = 'history_search_update'");
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (*row && stmt->get_text(0) == update_trigger()) return {};
  return write_transaction(
      db, [&db] { return db.exec("DROP TRIGGER IF EXISTS history_search_update;\n" + update_trigger() + ";"); });
}

// Runs `body` in the transaction begun, commits, and rolls back on a failure.
utils::Result<void> finish_transaction(sqlite::Database& db, const std::function<utils::Result<void>()>& body) {
  auto done = body();
  if (done) done = db.exec("COMMIT");
  if (!done) (void)db.exec("ROLLBACK");
  return done;
}

utils::Result<std::int64_t> count_objects(sqlite::Database& db) {
  return db.query_int(
      "SELECT COUNT(*) FROM sqlite_master WHERE (type = 'table' AND name IN ('history_search', "
      "'history_search_state')) OR (type = 'trigger' AND tbl_name = 'transcription_history' AND name IN "
      "('history_search_insert', 'history_search_delete', 'history_search_update'))");
}

bool index_exists(sqlite::Database& db) {
  auto n = db.query_int("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'history_search'");
  return n && *n > 0;
}

utils::Result<SearchIndexState> read_state(sqlite::Database& db) {
  auto stmt = db.prepare("SELECT backlog, purge_pending FROM history_search_state WHERE id = 1");
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return utils::fail(NO_ROWS, "the search index has no state");
  return SearchIndexState{stmt->get_int(0) > 0, stmt->get_int(1) != 0};
}

utils::Result<void> create_all(sqlite::Database& db) {
  std::string drop;
  for (auto name : TRIGGERS) drop += "DROP TRIGGER IF EXISTS " + std::string(name) + ";\n";
  drop += "DROP TABLE IF EXISTS history_search;\nDROP TABLE IF EXISTS history_search_state;";
  if (auto r = db.exec(drop); !r) return r;
  if (auto r = db.exec(CREATE_STATE); !r) return r;
  if (auto r = db.exec(CREATE_INDEX); !r) return r;
  if (auto r = db.exec(create_triggers()); !r) return r;
  // Rows already there wait for the build; every later one is indexed as it is written.
  return db.exec(
      "INSERT INTO history_search_state (id, backlog, purge_pending) "
      "SELECT 1, COALESCE(MAX(id), 0), 0 FROM transcription_history");
}

}  // namespace

utils::Result<void> write_transaction(sqlite::Database& db, const std::function<utils::Result<void>()>& body) {
  if (auto r = db.exec("BEGIN IMMEDIATE"); !r) return r;
  return finish_transaction(db, body);
}

utils::Result<SearchIndexState> prepare_search_index(sqlite::Database& db) {
  auto present = count_objects(db);
  if (!present) return std::unexpected(present.error());
  if (*present == 2 + std::ssize(TRIGGERS)) {
    if (auto state = read_state(db)) {
      if (auto renewed = renew_update_trigger(db); !renewed) return std::unexpected(renewed.error());
      return state;
    }
  }
  if (auto made = write_transaction(db, [&db] { return create_all(db); }); !made) return std::unexpected(made.error());
  return read_state(db);
}

utils::Result<bool> build_search_batch(sqlite::Database& db) {
  bool more = false;
  auto done = write_transaction(db, [&db, &more]() -> utils::Result<void> {
    auto backlog = db.query_int("SELECT backlog FROM history_search_state WHERE id = 1");
    if (!backlog) return std::unexpected(backlog.error());
    if (*backlog <= 0) return {};
    auto lowest = db.prepare(
        "SELECT MIN(id) FROM (SELECT id FROM transcription_history WHERE id <= ?1 ORDER BY id DESC LIMIT ?2)");
    if (!lowest) return std::unexpected(lowest.error());
    lowest->bind(1, *backlog).bind(2, SEARCH_INDEX_BATCH);
    if (auto row = lowest->step(); !row) return std::unexpected(row.error());
    const std::int64_t from = lowest->is_null(0) ? 0 : lowest->get_int(0);
    if (from > 0) {
      // Ascending inside the batch: FTS5 flushes a segment whenever a rowid goes down.
      auto add = db.prepare(
          "INSERT INTO history_search (rowid, transcription_text, post_processed_text) "
          "SELECT id, transcription_text, post_processed_text FROM transcription_history "
          "WHERE id BETWEEN ?1 AND ?2 ORDER BY id");
      if (!add) return std::unexpected(add.error());
      add->bind(1, from).bind(2, *backlog);
      if (auto r = add->step(); !r) return std::unexpected(r.error());
    }
    more = from > 1;
    // The batches leave the index in many mid-sized segments, which FTS5's own merging
    // then combines a little at every later save, costing some saves tens of milliseconds;
    // the last batch asks for the purge's merge into one segment instead, in the background.
    auto advance =
        db.prepare("UPDATE history_search_state SET backlog = ?1, purge_pending = purge_pending OR ?2 WHERE id = 1");
    if (!advance) return std::unexpected(advance.error());
    advance->bind(1, from > 0 ? from - 1 : 0).bind_bool(2, !more);
    if (auto r = advance->step(); !r) return std::unexpected(r.error());
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return more;
}

utils::Result<bool> purge_search_step(sqlite::Database& db) {
  if (!index_exists(db)) return false;
  // Looked at before taking the write lock: most requests find nothing to do.
  auto pending = db.query_int("SELECT purge_pending FROM history_search_state WHERE id = 1");
  if (!pending) return std::unexpected(pending.error());
  if (*pending == 0) return false;
  constexpr int MERGES = 4;
  const auto merge = fmt::format("INSERT INTO history_search (history_search, rank) VALUES ('merge', {})",
                                 -SEARCH_PURGE_STEP_PAGES / MERGES);
  // The purge yields to the history's own writes instead of queueing with them for the
  // lock (one more writer in the queue starves the others past their time-out): when
  // another connection writes, it gives up and is asked again by the next deletion or
  // retention pass, or the next start.
  if (auto r = db.set_busy_timeout(std::chrono::milliseconds(0)); !r) return std::unexpected(r.error());
  auto begun = db.exec("BEGIN IMMEDIATE");
  if (auto r = db.set_busy_timeout(BUSY_TIMEOUT); !r) {
    if (begun) (void)db.exec("ROLLBACK");
    return std::unexpected(r.error());
  }
  if (!begun) return false;
  bool more = true;
  auto done = finish_transaction(db, [&db, &more, &merge]() -> utils::Result<void> {
    // A negative count merges every segment, as "optimize" does, but only that many pages
    // at a time; a merge that changes fewer than two rows found nothing left to merge.
    for (int i = 0; i < MERGES && more; ++i) {
      const auto before = db.total_changes();
      if (auto r = db.exec(merge); !r) return r;
      more = db.total_changes() - before >= 2;
    }
    if (more) return {};
    return db.exec("UPDATE history_search_state SET purge_pending = 0 WHERE id = 1");
  });
  if (!done) return std::unexpected(done.error());
  return more;
}

utils::Result<void> optimize_search_index(sqlite::Database& db) {
  if (!index_exists(db)) return {};
  return write_transaction(db, [&db]() -> utils::Result<void> {
    if (auto r = db.exec("INSERT INTO history_search (history_search) VALUES ('optimize')"); !r) return r;
    // A missing state row leaves nothing to clear; prepare_search_index rebuilds it.
    return db.exec("UPDATE history_search_state SET purge_pending = 0 WHERE id = 1");
  });
}

bool search_purge_pending(sqlite::Database& db) {
  auto state = read_state(db);
  return !state || state->purge_pending;
}

bool search_index_ready(sqlite::Database& db) {
  auto state = read_state(db);
  return state && !state->build_pending;
}

std::string search_index_query(std::string_view text) {
  std::vector<std::size_t> starts;  // byte offset of every character, and the end
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  starts.push_back(text.size());
  const std::size_t chars = starts.size() - 1;
  std::string out;
  auto add = [&](std::size_t first) {
    if (!out.empty()) out.push_back(' ');
    out.push_back('"');
    for (char c : text.substr(starts[first], starts[first + 3] - starts[first])) {
      if (c == '"') out.push_back('"');
      out.push_back(c);
    }
    out.push_back('"');
  };
  if (chars < 3) return out;
  for (std::size_t first = 0; first + 3 <= chars; first += 3) add(first);
  if (chars % 3 != 0) add(chars - 3);
  return out;
}

}  // namespace managers::history
