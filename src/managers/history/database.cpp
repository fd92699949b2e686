/*
 * Opens the history's SQLite file under strict checks and brings its schema and pages up to date.
 * At start-up open_db comes first, then convert_legacy_bookkeeping, run_migrations and
 * purge_legacy_pages on that one connection, in this order: the conversion supplies the version
 * the migrations start from. Two files beside the database carry state across runs: the damage
 * marker, written through the callback open_db installs and answered by reads_whole at the next
 * start, and the purge marker, which keeps the rewrite from running again.
 */
#include "managers/history/database.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fmt/format.h>

#include "fsutil/os_error.hpp"
#include "fsutil/private_dir.hpp"
#include "fsutil/unique_fd.hpp"
#include "logging/log.hpp"
#include "managers/history/error_codes.hpp"
#include "managers/history/search_index.hpp"
#include "sqlite/error_codes.hpp"
#include "utils/error_codes.hpp"

namespace managers::history {
namespace {

// The index is the version a step starts from: STEPS[0] takes a file from 0 to 1, and a file at 2
// runs STEPS[2] and STEPS[3] to reach 4. Applied steps do not run again, so a schema change needs
// a new entry at the end and a higher SCHEMA_VERSION, not an edit of an old entry.
constexpr std::string_view STEPS[SCHEMA_VERSION] = {
    "CREATE TABLE IF NOT EXISTS transcription_history (\n"
    "id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "file_name TEXT NOT NULL,\n"
    "timestamp INTEGER NOT NULL,\n"
    "saved BOOLEAN NOT NULL DEFAULT 0,\n"
    "title TEXT NOT NULL,\n"
    "transcription_text TEXT NOT NULL\n"
    ");",
    "ALTER TABLE transcription_history ADD COLUMN post_processed_text TEXT;",
    "ALTER TABLE transcription_history ADD COLUMN post_process_prompt TEXT;",
    "ALTER TABLE transcription_history ADD COLUMN post_process_requested BOOLEAN NOT NULL DEFAULT 0;",
};

utils::Result<int> user_version(sqlite::Database& db) {
  auto v = db.query_int("PRAGMA user_version");
  if (!v) return std::unexpected(v.error());
  return static_cast<int>(*v);
}

utils::Result<void> set_user_version(sqlite::Database& db, int v) {
  return db.exec(fmt::format("PRAGMA user_version = {}", v));
}

// Resolves the folder only; the file name is joined afterwards, unresolved, so that the no-follow
// open still sees a link there. A missing folder fails here.
utils::Result<std::filesystem::path> canonical_dir(const std::filesystem::path& dir) {
  char resolved[PATH_MAX];
  if (::realpath(dir.c_str(), resolved) == nullptr) return std::unexpected(fsutil::os_error(errno, "realpath", dir));
  return std::filesystem::path(resolved);
}

// Needs the caller's open transaction, so that steps and version commit together; a failed step
// leaves the rollback to the caller.
utils::Result<void> migrate_locked(sqlite::Database& db, int from) {
  for (int step = from; step < SCHEMA_VERSION; ++step) {
    if (auto r = db.exec(STEPS[step]); !r) return r;
  }
  return set_user_version(db, SCHEMA_VERSION);
}

}  // namespace

utils::Result<sqlite::Database> open_db(const std::filesystem::path& db_path) {
  const auto parent = db_path.parent_path();
  const auto name = db_path.filename();
  if (parent.empty() || name.empty() || name == "." || name == "..") {
    return utils::fail(utils::INVALID_PATH, "Invalid History path");
  }
  auto dir = canonical_dir(parent);
  if (!dir) return std::unexpected(dir.error());
  const auto path = *dir / name;
  // Write-only and non-blocking: a named pipe without a reader fails at once instead of
  // stalling, and no-follow refuses a link in place of the file.
  fsutil::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!fd) return std::unexpected(fsutil::os_error(errno, "open", path));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return utils::fail(INVALID_DATABASE, "Invalid History database");
  }
  // The mode given to open counts only for a file it creates; an existing one keeps its own until
  // this call.
  while (::fchmod(fd.get(), 0600) != 0) {
    if (errno != EINTR) return std::unexpected(fsutil::os_error(errno, "chmod", path));
  }
  sqlite::OpenOptions options;
  // Device and inode come from the checked descriptor, so a file swapped in before SQLite opens
  // the path by name does not match.
  options.expect = sqlite::FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  // Holds a copy of the path, since the connection can outlive the reference, and the unresolved
  // one, so that the marker lands where damage_marker(db_path) looks for it.
  options.on_damaged = [db_path] { note_damage(db_path); };
  auto db = sqlite::Database::open(path, options);
  if (!db) {
    if (db.error().code == sqlite::IDENTITY_MISMATCH) return utils::fail(INVALID_DATABASE, "Invalid History database");
    return db;
  }
  if (auto r = db->set_busy_timeout(BUSY_TIMEOUT); !r) return std::unexpected(r.error());
  if (auto r = db->exec("PRAGMA secure_delete = ON"); !r) return std::unexpected(r.error());
  auto secure = db->query_int("PRAGMA secure_delete");
  if (!secure || *secure != 1) return utils::fail(SECURE_DELETE, "History secure deletion unavailable");
  return db;
}

std::filesystem::path damage_marker(const std::filesystem::path& db_path) {
  auto marker = db_path;
  return marker.replace_extension("damaged");
}

void note_damage(const std::filesystem::path& db_path) {
  const auto marker = damage_marker(db_path);
  // O_EXCL lets the first report create the marker; later ones get EEXIST and end quietly.
  fsutil::UniqueFd fd(::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) {
    if (errno != EEXIST)
      LOG_ERROR("history damage could not be recorded: {}", fsutil::os_error(errno, "create", marker).detail);
    return;
  }
  // Synced, so that a crash right after the damage still brings the check at the next start.
  while (::fsync(fd.get()) != 0 && errno == EINTR) {
  }
  (void)fd.close();
  (void)fsutil::sync_dir(marker.parent_path());
  LOG_WARN("history file reported damaged; it is checked at the next start");
}

utils::Result<bool> reads_whole(const std::filesystem::path& db_path) {
  // Damage can surface at the open, the prepare or the step, so the errors of all three pass
  // through here.
  auto verdict = [](const utils::Error& error) -> utils::Result<bool> {
    if (error.code == sqlite::DAMAGED) return false;
    return std::unexpected(error);
  };
  auto db = open_db(db_path);
  if (!db) return verdict(db.error());
  // The first problem found is enough to know.
  auto stmt = db->prepare("PRAGMA integrity_check(1)");
  if (!stmt) return verdict(stmt.error());
  auto row = stmt->step();
  if (!row) return verdict(row.error());
  // No verdict at all is no proof of damage: the file stays.
  return !*row || stmt->get_text(0) == "ok";
}

// Must run before run_migrations: at user_version 0 every step would run again, and ADD COLUMN
// fails on a column that exists. With 3 in the legacy table, only STEPS[3] is left to run. A
// missing table or a failed lookup in it changes nothing and is no error.
utils::Result<void> convert_legacy_bookkeeping(sqlite::Database& db) {
  auto stmt = db.prepare("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1");
  if (!stmt) return {};
  stmt->bind(1, LEGACY_MIGRATIONS_TABLE);
  auto row = stmt->step();
  if (!row || !*row || stmt->get_int(0) <= 0) return {};
  auto current = user_version(db);
  if (!current) return std::unexpected(current.error());
  // Only a file that never counted its steps converts; a negative count is damage that
  // the migrations refuse, with the file left as it is.
  if (*current != 0) return {};
  auto legacy = db.query_int(
      fmt::format("SELECT COALESCE(MAX(version), 0) FROM \"{}\" WHERE success = 1", LEGACY_MIGRATIONS_TABLE));
  // A count past 32 bits must not wrap into a small, plausible one.
  const int v = legacy ? static_cast<int>(std::clamp<std::int64_t>(*legacy, INT_MIN, INT_MAX)) : 0;
  if (v <= 0) return {};
  LOG_INFO("Moving schema version bookkeeping from the legacy migrations table (version {}) to user_version", v);
  if (auto r = set_user_version(db, v); !r) return r;
  LOG_INFO("Migration tracking converted: user_version set to {}", v);
  return {};
}

utils::Result<void> run_migrations(sqlite::Database& db) {
  auto before = user_version(db);
  if (!before) return std::unexpected(before.error());
  LOG_DEBUG("Database version before migration: {}", *before);
  // The version counts the steps applied: below 0 no build wrote it, so the file is damaged.
  if (*before < 0) {
    return utils::fail(DAMAGED_SCHEMA, fmt::format("history database schema version {} is invalid", *before));
  }
  if (*before > SCHEMA_VERSION) {
    return utils::fail(NEWER_SCHEMA, fmt::format("history database schema version {} is newer than this build "
                                                 "supports ({})",
                                                 *before, SCHEMA_VERSION));
  }
  if (*before < SCHEMA_VERSION) {
    if (auto r = db.exec("BEGIN DEFERRED"); !r) return r;
    if (auto r = migrate_locked(db, *before); !r) {
      (void)db.exec("ROLLBACK");
      return r;
    }
    // A COMMIT that fails, on a lock for instance, can leave the transaction open, so it is rolled
    // back before the connection is used again.
    if (auto r = db.exec("COMMIT"); !r) {
      (void)db.exec("ROLLBACK");
      return r;
    }
  }
  auto after = user_version(db);
  if (!after) return std::unexpected(after.error());
  if (*after > *before) {
    LOG_INFO("Database migrated from version {} to {}", *before, *after);
  } else {
    LOG_DEBUG("Database already at latest version {}", *after);
  }
  return {};
}

// Needs a connection outside any transaction, since VACUUM refuses to run inside one. The marker
// is created last, so a failure before that repeats the whole purge at the next start.
utils::Result<void> purge_legacy_pages(sqlite::Database& db, const std::filesystem::path& marker) {
  struct stat st {};
  if (::stat(marker.c_str(), &st) == 0) return {};
  // The rewrite's temporary copy stays in memory, never in a temporary file of its own.
  if (auto r = db.exec("PRAGMA temp_store = MEMORY"); !r) return r;
  // The search index keeps a deleted text's trigrams until it is rewritten; VACUUM alone
  // would copy them into the new file.
  if (auto r = optimize_search_index(db); !r) return r;
  if (auto r = db.exec("VACUUM;"); !r) return r;
  // In write-ahead mode the rewritten pages sit in the log, and the main file holds the old ones
  // until a checkpoint copies them over. A result other than 0 means that another connection
  // blocked it.
  auto busy = db.query_int("PRAGMA wal_checkpoint(TRUNCATE)");
  if (!busy) return std::unexpected(busy.error());
  if (*busy != 0) return utils::fail(BUSY, "History cleanup is busy");
  fsutil::UniqueFd fd(::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return std::unexpected(fsutil::os_error(errno, "create", marker));
  while (::fsync(fd.get()) != 0) {
    if (errno != EINTR) return std::unexpected(fsutil::os_error(errno, "fsync", marker));
  }
  if (int err = fd.close(); err != 0) return std::unexpected(fsutil::os_error(err, "close", marker));
  return fsutil::sync_dir(marker.parent_path());
}

}  // namespace managers::history
