#include "managers/history/connections.hpp"

#include <unistd.h>

#include <utility>

namespace managers::history {
namespace {

bool same_file(const sqlite::FileIdentity& a, const sqlite::FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

}  // namespace

ConnectionPool::Lease::Lease(ConnectionPool* pool, sqlite::Database db, sqlite::FileIdentity identity)
    : pool_(pool), db_(std::move(db)), identity_(identity) {}

ConnectionPool::Lease::Lease(Lease&& other) noexcept
    : pool_(std::exchange(other.pool_, nullptr)), db_(std::move(other.db_)), identity_(other.identity_) {
  other.db_.reset();
}

ConnectionPool::Lease::~Lease() {
  if (pool_ == nullptr || !db_) return;
  // An operation that failed between BEGIN and its ROLLBACK must not hand its open
  // transaction to the next one.
  if (db_->in_transaction()) return;
  pool_->give_back(std::move(*db_), identity_);
}

utils::Result<ConnectionPool::Lease> ConnectionPool::take() {
  auto file = check_db_file(db_path_);
  if (!file) return std::unexpected(file.error());
  std::vector<sqlite::Database> stale;
  bool replaced = false;
  {
    std::lock_guard lock(mutex_);
    if (file_ && same_file(*file_, file->identity)) {
      if (!idle_.empty()) {
        auto db = std::move(idle_.back());
        idle_.pop_back();
        return Lease(this, std::move(db), file->identity);
      }
    } else {
      stale.swap(idle_);
      replaced = file_.has_value();
      file_ = file->identity;
    }
  }
  stale.clear();
  if (replaced) {
    // The write-ahead log beside the path, and its index, belong to the file that was
    // there: SQLite refuses to copy a log into a file that has moved, and a connection on
    // the new file would read that log as its own, bringing back the old rows.
    for (const char* suffix : {"-wal", "-shm"}) (void)::unlink((file->path.string() + suffix).c_str());
  }
  auto db = open_checked(*file);
  if (!db) return std::unexpected(db.error());
  return Lease(this, std::move(*db), file->identity);
}

void ConnectionPool::give_back(sqlite::Database db, sqlite::FileIdentity identity) {
  {
    std::lock_guard lock(mutex_);
    if (file_ && same_file(*file_, identity) && idle_.size() < IDLE_MAX) {
      idle_.push_back(std::move(db));
      return;
    }
  }
  // Closed here, outside the lock: a connection on a replaced file, or one too many.
}

}  // namespace managers::history
