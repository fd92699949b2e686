#pragma once
// The history file: the hardened open every history operation goes through, the schema
// steps, the conversion of older version bookkeeping and the one-time privacy purge.
#include <chrono>
#include <filesystem>

#include "sqlite/database.hpp"
#include "utils/error.hpp"

namespace managers::history {

inline constexpr int SCHEMA_VERSION = 4;
inline constexpr std::chrono::milliseconds BUSY_TIMEOUT{2000};
// The bookkeeping table older builds kept their applied schema steps in.
inline constexpr std::string_view LEGACY_MIGRATIONS_TABLE = "__schema_migrations";

// Error texts of this file's own failures (codes in brackets): "Invalid History path"
// (invalid_path), "Invalid History database" (invalid_database), "History secure deletion
// unavailable" (secure_delete), "History cleanup is busy" (busy). OS failures carry
// fsutil's codes, SQLite failures the code "sqlite" ("damaged" for a file that is not a
// database or is malformed).
//
// Opens `db_path` for one operation: the parent folder resolved through its links, the
// final name never a link, never a pipe or device (no wait for a peer), mode 0600, the
// file SQLite opens the same as the one checked, a 2 s busy time-out and secure deletion.
// SQLite reporting the file damaged through such a connection leaves the damage marker.
[[nodiscard]] utils::Result<sqlite::Database> open_db(const std::filesystem::path& db_path);

// The empty file that says SQLite found `db_path` damaged while it was in use:
// "history.damaged" beside "history.db". The next start checks the file and sets it aside.
std::filesystem::path damage_marker(const std::filesystem::path& db_path);
// Leaves the marker (once; a failure is logged). Any thread.
void note_damage(const std::filesystem::path& db_path);
// Answers whether the whole file reads: false for damage SQLite finds in it, true when it
// is sound; other failures (a lock, a full disk) may pass and are returned.
[[nodiscard]] utils::Result<bool> reads_whole(const std::filesystem::path& db_path);

// Moves a version recorded in the legacy table into user_version (only while that is 0).
[[nodiscard]] utils::Result<void> convert_legacy_bookkeeping(sqlite::Database& db);
// Brings the schema to SCHEMA_VERSION in one transaction; a newer file fails.
[[nodiscard]] utils::Result<void> run_migrations(sqlite::Database& db);
// Rewrites the whole file once per installation, so that pages freed before secure
// deletion was on hold no text (the search index is rewritten first, so that it holds no
// deleted text either); the empty marker file records that it went through.
[[nodiscard]] utils::Result<void> purge_legacy_pages(sqlite::Database& db, const std::filesystem::path& marker);

}  // namespace managers::history
