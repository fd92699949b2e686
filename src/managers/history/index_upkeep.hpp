#pragma once
// The search index's slow work, kept off the callers: building the rows older than the
// index, and the purge that rewrites the index after a deletion. One job at a time on the
// blocking pool; requests made while a job is queued or running join it, so a burst of
// deletions costs one purge.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

namespace managers::history {

// Hands a job to the blocking pool; false when it was not taken (the run is ending).
using SpawnBlocking = std::function<bool(std::function<void()>)>;

// Shared (std::shared_ptr) by the manager and the job in flight. Any thread.
class IndexUpkeep : public std::enable_shared_from_this<IndexUpkeep> {
 public:
  // With an empty `spawn` nothing is done: the state in the file keeps the work for a run
  // that has a pool (searches scan meanwhile).
  IndexUpkeep(std::filesystem::path db_path, SpawnBlocking spawn);

  void request_build();
  void request_purge();

 private:
  enum class Task { None, Build, Purge };
  void request(bool purge);
  void run_jobs();
  Task take_task_locked();
  // One step of `task` (a purge step, or one batch of the build); answers whether the
  // task has more steps.
  bool run_task(Task task);
  bool hand_on();

  const std::filesystem::path db_path_;
  const SpawnBlocking spawn_;
  std::mutex mutex_;
  bool build_ = false;
  bool purge_ = false;
  bool queued_ = false;  // a job is queued or running; it sees the flags above before it ends
};

}  // namespace managers::history
