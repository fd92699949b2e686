/*
 * Wraps SQLite connections and prepared statements in movable owners that turn result codes into
 * errors, and checks which file an open really got. The first open replaces the open call of
 * SQLite's unix VFS for the whole process; an expected identity reaches that wrapper through a
 * thread-local pointer set just for the duration of sqlite3_open_v2. Statements share their
 * connection's damage callback, so damage found while stepping reaches the same owner as damage
 * found while opening.
 */
#include "sqlite/database.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "sqlite/error_codes.hpp"

namespace sqlite {
namespace {

// SQLite opens its files itself, so the only way to see which file it got is its open
// system call. The wrapper below checks the main file against the identity the opening
// thread expects and keeps the side files plain; every other open passes straight through.
struct ExpectedOpen {
  // Borrowed from the `name` string in Database::open, which outlives the SQLite call.
  const char* path;
  FileIdentity identity;
  bool seen = false;
  // Lets Database::open tell a refused file from an ordinary failure to open.
  bool mismatch = false;
};

// Per thread, because the replaced call serves all connections of the process and several threads
// may be opening at once. Null means there is nothing to compare.
thread_local ExpectedOpen* t_expected = nullptr;
// SQLite calls its open with exactly these three arguments.
using OpenFn = int (*)(const char*, int, int);
// SQLite's own open, stored under call_once before the wrapper goes in.
OpenFn g_real_open = nullptr;

bool is_side_file(std::string_view path) {
  return path.ends_with("-journal") || path.ends_with("-wal") || path.ends_with("-shm");
}

// A database's journal and log are only ever plain files SQLite made itself: a link is
// never followed, and a pipe or device is never waited on nor used.
int open_side_file(const char* path, int flags, int mode) {
  // Without O_NONBLOCK, opening a FIFO could hang here before fstat gets to reject it.
  int fd = g_real_open(path, flags | O_NOFOLLOW | O_NONBLOCK, mode);
  if (fd < 0) return fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Set after close, which may change errno itself; SQLite looks at errno when an open fails.
    errno = EACCES;
    return -1;
  }
  return fd;
}

int checked_open(const char* path, int flags, int mode) {
  if (is_side_file(path)) return open_side_file(path, flags, mode);
  int fd = g_real_open(path, flags, mode);
  ExpectedOpen* expected = t_expected;
  // An open under another spelling of the path leaves `seen` false, and Database::open then checks
  // the path with lstat instead.
  if (fd < 0 || expected == nullptr || std::strcmp(path, expected->path) != 0) return fd;
  expected->seen = true;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_dev) != expected->identity.device ||
      static_cast<std::uint64_t>(st.st_ino) != expected->identity.inode) {
    ::close(fd);
    // Not cleared again: SQLite may retry a failed read-write open as read-only, and even if that
    // succeeds the open is still refused.
    expected->mismatch = true;
    errno = EACCES;
    return -1;
  }
  return fd;
}

void install_open_check() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_initialize();
    sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
    // With no wrapper in place `seen` stays false, so an expected identity is checked by
    // same_file_at alone.
    if (vfs == nullptr || vfs->xGetSystemCall == nullptr) return;
    // Must be read before the wrapper is set; afterwards the lookup would return checked_open,
    // which would then call itself without end.
    g_real_open = reinterpret_cast<OpenFn>(vfs->xGetSystemCall(vfs, "open"));
    if (g_real_open == nullptr) return;
    (void)vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&checked_open));
  });
}

// lstat does not follow links, so a link to the right file does not count as that file.
bool same_file_at(const std::filesystem::path& path, FileIdentity identity) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         static_cast<std::uint64_t>(st.st_dev) == identity.device &&
         static_cast<std::uint64_t>(st.st_ino) == identity.inode;
}

// A damaged file gets its own code, so a caller can set it aside; every other failure
// (busy, full, I/O) may pass and keeps SQLite's common code, as does a damaged virtual
// table, which can be rebuilt from the file's own tables.
std::string code_of(int rc) {
  // The low byte of an extended code is its primary code. SQLITE_CORRUPT_VTAB is 267, or 11 + 256,
  // so it reduces to SQLITE_CORRUPT (11) and has to be excluded by its full value.
  const int primary = rc & 0xff;
  const bool damaged = primary == SQLITE_NOTADB || (primary == SQLITE_CORRUPT && rc != SQLITE_CORRUPT_VTAB);
  return damaged ? std::string(DAMAGED) : std::string(SQLITE_ERROR_CODE);
}

// The connection's message belongs to its latest call, so call this before using `db` again.
// Without a connection, as when an open runs out of memory, the general text for `rc` is used.
utils::Error error_of(sqlite3* db, int rc) {
  const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return utils::Error(code_of(rc), message != nullptr ? message : sqlite3_errstr(rc));
}

// Hands `error` back, telling the connection's owner first when it says "damaged".
utils::Error reported(const std::shared_ptr<const std::function<void()>>& on_damaged, utils::Error error) {
  if (on_damaged && *on_damaged && error.code == DAMAGED) (*on_damaged)();
  return error;
}

}  // namespace

utils::Result<Database> Database::open(const std::filesystem::path& path, const OpenOptions& options) {
  install_open_check();
  int flags = (options.read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  if (options.create && !options.read_only) flags |= SQLITE_OPEN_CREATE;
  if (options.no_follow) flags |= SQLITE_OPEN_NOFOLLOW;
  const std::string name = path.string();
  ExpectedOpen expected{name.c_str(), options.expect.value_or(FileIdentity{})};
  if (options.expect) t_expected = &expected;
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
  // Cleared before any return: `expected` lives in this stack frame, and a later open on this
  // thread would follow a dangling pointer.
  t_expected = nullptr;
  // Takes ownership before `rc` is examined, because SQLite usually returns a handle even when the
  // open fails, and that handle must be closed too.
  Database db(raw, options.on_damaged ? std::make_shared<const std::function<void()>>(options.on_damaged) : nullptr);
  // Without extended codes, code_of could not tell a damaged virtual table from a damaged file.
  if (raw != nullptr) sqlite3_extended_result_codes(raw, 1);
  // Comes before the `rc` check, since a refused open also makes `rc` a failure, with a less exact
  // code.
  if (expected.mismatch) return utils::fail(IDENTITY_MISMATCH, "the opened file is not the checked one");
  if (rc != SQLITE_OK) return std::unexpected(reported(db.on_damaged_, error_of(raw, rc)));
  // SQLite hands an already open descriptor of the same file to a new connection
  // instead of opening again; the path must then still name the checked file.
  if (options.expect && !expected.seen && !same_file_at(path, *options.expect)) {
    return utils::fail(IDENTITY_MISMATCH, "the opened file is not the checked one");
  }
  return db;
}

Database::Database(Database&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), on_damaged_(std::move(other.on_damaged_)) {}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
    on_damaged_ = std::move(other.on_damaged_);
  }
  return *this;
}

Database::~Database() {
  // sqlite3_close_v2 puts off the real close while statements remain, so a Statement can still be
  // finalised after its Database is gone.
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

// Reads the code of the connection's most recent call, so it belongs right after the failing one.
// It may run the damage callback.
utils::Error Database::error() const {
  return reported(on_damaged_, error_of(db_, sqlite3_errcode(db_)));
}

// Runs the statements in `sql` in turn and stops at the first failure; the work of earlier ones is
// not undone here.
utils::Result<void> Database::exec(std::string_view sql) {
  // sqlite3_exec needs a terminated string, which a string_view does not promise.
  const std::string text(sql);
  char* message = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return {};
  std::string detail = message != nullptr ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  return std::unexpected(reported(on_damaged_, utils::Error(code_of(rc), std::move(detail))));
}

utils::Result<Statement> Database::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // The explicit length makes a terminator unnecessary. The null tail pointer means that only the
  // first statement is compiled and text after it goes unreported.
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return std::unexpected(error());
  }
  return Statement(db_, stmt, on_damaged_);
}

utils::Result<std::int64_t> Database::query_int(std::string_view sql) {
  auto stmt = prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  // No row is an error, whereas a NULL in the first column comes back as 0.
  if (!*row) return utils::fail(std::string(SQLITE_ERROR_CODE), std::string(NO_ROWS));
  return stmt->get_int(0);
}

utils::Result<void> Database::set_busy_timeout(std::chrono::milliseconds timeout) {
  // A zero or negative timeout turns waiting off, so a locked database fails at once.
  int rc = sqlite3_busy_timeout(db_, static_cast<int>(timeout.count()));
  if (rc != SQLITE_OK) return std::unexpected(error());
  return {};
}

std::int64_t Database::last_insert_rowid() const {
  return sqlite3_last_insert_rowid(db_);
}
std::int64_t Database::changes() const {
  return sqlite3_changes64(db_);
}

// Counts from the opening of the connection and includes rows changed by triggers, which changes()
// leaves out.
std::int64_t Database::total_changes() const { return sqlite3_total_changes64(db_); }

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      stmt_(std::exchange(other.stmt_, nullptr)),
      on_damaged_(std::move(other.on_damaged_)),
      bind_error_(std::exchange(other.bind_error_, 0)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    if (stmt_ != nullptr) sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
    on_damaged_ = std::move(other.on_damaged_);
    bind_error_ = std::exchange(other.bind_error_, 0);
  }
  return *this;
}

Statement::~Statement() {
  if (stmt_ != nullptr) sqlite3_finalize(stmt_);
}

// Keeps the first failure only, so binds can be chained unchecked; step() reports it.
void Statement::note_bind(int rc) {
  if (rc != SQLITE_OK && bind_error_ == 0) bind_error_ = rc;
}

// Parameters are numbered from 1, result columns from 0.
Statement& Statement::bind(int index, std::int64_t value) {
  note_bind(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not live until step(). A view
  // whose data pointer is null binds NULL, not empty text.
  note_bind(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

Statement& Statement::bind_optional(int index, const std::optional<std::string>& text) {
  if (!text) {
    note_bind(sqlite3_bind_null(stmt_, index));
    return *this;
  }
  return bind(index, std::string_view(*text));
}

Statement& Statement::bind_bool(int index, bool value) {
  return bind(index, std::int64_t{value ? 1 : 0});
}

utils::Result<bool> Statement::step() {
  // Stops a statement from running with a parameter that was not set.
  if (bind_error_ != 0) return std::unexpected(error_of(db_, bind_error_));
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(reported(on_damaged_, error_of(db_, rc)));
}

void Statement::reset() {
  // The result only repeats a failure that step() already returned, so it is ignored. Bound values
  // stay in place until they are bound anew.
  sqlite3_reset(stmt_);
  bind_error_ = 0;
}

// The comparison is case-sensitive, and the first of several columns with the same name wins.
std::optional<int> Statement::column(std::string_view name) const {
  const int count = sqlite3_column_count(stmt_);
  for (int i = 0; i < count; ++i) {
    const char* col = sqlite3_column_name(stmt_, i);
    if (col != nullptr && name == col) return i;
  }
  return std::nullopt;
}

bool Statement::is_null(int col) const {
  // Ask for the type before get_text: reading a value as text may convert it, and its type is
  // undefined after that.
  return sqlite3_column_type(stmt_, col) == SQLITE_NULL;
}
bool Statement::is_integer(int col) const {
  return sqlite3_column_type(stmt_, col) == SQLITE_INTEGER;
}
bool Statement::is_text(int col) const {
  return sqlite3_column_type(stmt_, col) == SQLITE_TEXT;
}
std::int64_t Statement::get_int(int col) const {
  return sqlite3_column_int64(stmt_, col);
}

std::string Statement::get_text(int col) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  // Asked after the text, because the conversion to UTF-8 can change the length. Using the size
  // keeps embedded zero bytes; NULL and empty text both give an empty string.
  const int size = sqlite3_column_bytes(stmt_, col);
  return text != nullptr ? std::string(text, static_cast<std::size_t>(size)) : std::string();
}

}  // namespace sqlite
