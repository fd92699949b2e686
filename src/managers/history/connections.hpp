#pragma once
// The history's connections, kept open between operations so that an operation pays for
// the file checks alone, not for opening SQLite and reading the schema again.
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "managers/history/database.hpp"
#include "sqlite/database.hpp"
#include "utils/error.hpp"

namespace managers::history {

// Every take() checks the file at the path as a fresh open would (folder links resolved,
// no link, pipe or device in place of the file, mode 0600) and hands out an idle
// connection only when it is open on that very file: a file replaced or removed on disk
// drops the idle ones, and the operation opens what is there now. A connection serves one
// thread at a time; when every one is busy, take() opens another, so a long read never
// holds up a save. Any thread.
class ConnectionPool {
 public:
  // At most this many stay open while idle.
  static constexpr std::size_t IDLE_MAX = 4;

  // One operation's connection, given back when the lease ends, unless it is left inside a
  // transaction (then it is closed, which rolls that back).
  class Lease {
   public:
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease();
    sqlite::Database& operator*() { return *db_; }
    sqlite::Database* operator->() { return &*db_; }

   private:
    friend class ConnectionPool;
    Lease(ConnectionPool* pool, sqlite::Database db, sqlite::FileIdentity identity);
    ConnectionPool* pool_;
    std::optional<sqlite::Database> db_;
    sqlite::FileIdentity identity_;
  };

  explicit ConnectionPool(std::filesystem::path db_path) : db_path_(std::move(db_path)) {}
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // The errors of `open_db`.
  [[nodiscard]] utils::Result<Lease> take();

 private:
  void give_back(sqlite::Database db, sqlite::FileIdentity identity);

  const std::filesystem::path db_path_;
  std::mutex mutex_;
  std::optional<sqlite::FileIdentity> file_;  // the file the idle connections are open on
  std::vector<sqlite::Database> idle_;
};

}  // namespace managers::history
