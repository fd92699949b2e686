#pragma once
// A thin owner of SQLite connections and prepared statements. Errors carry the code
// "sqlite" ("damaged" for a file that is not a database or is malformed) and SQLite's own
// message as their detail, which callers hand on unchanged.
// One connection (and its statements) belongs to one thread at a time.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "utils/error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace sqlite {

inline constexpr std::string_view SQLITE_ERROR_CODE = "sqlite";
// The error of a single-row read that found nothing.
inline constexpr std::string_view NO_ROWS = "Query returned no rows";

// The file identity a connection's main file must have when it is opened.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

struct OpenOptions {
  bool create = true;
  bool read_only = false;  // no writes through this connection (create is then ignored)
  bool no_follow = true;  // a symbolic link as the final component fails the open
  // When set, the file SQLite opens must be this one (same device and inode); a file
  // swapped in between the caller's check and the open fails with "identity_mismatch".
  std::optional<FileIdentity> expect;
  // Called on the failing thread whenever this connection or one of its statements
  // answers "damaged", so that an owner learns of damage however its callers handle it.
  std::function<void()> on_damaged;
};

class Statement;

class Database {
 public:
  // Read-write (unless read_only), URI names allowed, no per-connection mutex, extended
  // result codes on.
  [[nodiscard]] static utils::Result<Database> open(const std::filesystem::path& path, const OpenOptions& options);

  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Runs one or more statements that return nothing the caller needs.
  [[nodiscard]] utils::Result<void> exec(std::string_view sql);
  [[nodiscard]] utils::Result<Statement> prepare(std::string_view sql);
  // The first column of the first row as an integer (a pragma or a count).
  [[nodiscard]] utils::Result<std::int64_t> query_int(std::string_view sql);

  [[nodiscard]] utils::Result<void> set_busy_timeout(std::chrono::milliseconds timeout);
  std::int64_t last_insert_rowid() const;
  std::int64_t changes() const;
  // Rows changed since the connection opened, triggers and virtual tables included.
  std::int64_t total_changes() const;

 private:
  using DamageHook = std::shared_ptr<const std::function<void()>>;
  Database(sqlite3* db, DamageHook on_damaged) : db_(db), on_damaged_(std::move(on_damaged)) {}
  utils::Error error() const;

  sqlite3* db_ = nullptr;
  DamageHook on_damaged_;  // shared with the statements; empty without a hook
  friend class Statement;
};

// A prepared statement, reused by reset() and binding anew. Parameters count from 1,
// columns from 0.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, std::string_view text);
  Statement& bind_optional(int index, const std::optional<std::string>& text);  // nullopt binds NULL
  Statement& bind_bool(int index, bool value);
  // The first failed bind, if any, is reported by the next step().

  // true: a row is ready; false: the statement is done.
  [[nodiscard]] utils::Result<bool> step();
  // Ready for another run; bindings are kept until rebound.
  void reset();

  // Index of the named result column, or nullopt.
  std::optional<int> column(std::string_view name) const;
  bool is_null(int col) const;
  bool is_integer(int col) const;
  bool is_text(int col) const;
  std::int64_t get_int(int col) const;
  std::string get_text(int col) const;

 private:
  Statement(sqlite3* db, sqlite3_stmt* stmt, Database::DamageHook on_damaged)
      : db_(db), stmt_(stmt), on_damaged_(std::move(on_damaged)) {}
  void note_bind(int rc);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  Database::DamageHook on_damaged_;
  int bind_error_ = 0;
  friend class Database;
};

}  // namespace sqlite
