#include "managers/history/index_upkeep.hpp"

#include <exception>

#include "logging/log.hpp"
#include "managers/history/database.hpp"
#include "managers/history/search_index.hpp"

namespace managers::history {

IndexUpkeep::IndexUpkeep(std::filesystem::path db_path, SpawnBlocking spawn)
    : db_path_(std::move(db_path)), spawn_(std::move(spawn)) {}

void IndexUpkeep::request_build() { request(false); }

void IndexUpkeep::request_purge() { request(true); }

void IndexUpkeep::request(bool purge) {
  {
    std::lock_guard lock(mutex_);
    (purge ? purge_ : build_) = true;
    if (queued_ || !spawn_) return;
    queued_ = true;
  }
  (void)hand_on();
}

bool IndexUpkeep::hand_on() {
  bool taken = false;
  try {
    taken = spawn_([self = shared_from_this()] { self->run_jobs(); });
  } catch (const std::exception& e) {
    LOG_ERROR("history search upkeep not queued: {}", e.what());
  }
  if (!taken) {
    // The flags stay set: the state in the file brings the work back at the next start.
    std::lock_guard lock(mutex_);
    queued_ = false;
  }
  return taken;
}

IndexUpkeep::Task IndexUpkeep::take_task_locked() {
  // Deleted text goes first: the build only makes searches faster. The flag is cleared
  // as the step is taken, so a request made during the step is never lost.
  if (purge_) {
    purge_ = false;
    return Task::Purge;
  }
  if (build_) {
    build_ = false;
    return Task::Build;
  }
  return Task::None;
}

void IndexUpkeep::run_jobs() {
  Task task = Task::None;
  {
    std::lock_guard lock(mutex_);
    task = take_task_locked();
    if (task == Task::None) {
      queued_ = false;
      return;
    }
  }
  const bool more = run_task(task);
  {
    std::lock_guard lock(mutex_);
    if (more) (task == Task::Purge ? purge_ : build_) = true;
    if (!build_ && !purge_) {
      queued_ = false;
      return;
    }
  }
  // Each step is its own job, so the end of the run drops the rest of a long build
  // instead of waiting for it.
  (void)hand_on();
}

bool IndexUpkeep::run_task(Task task) {
  try {
    auto db = open_db(db_path_);
    if (!db) {
      LOG_WARN("history search upkeep could not open the database: {}", db.error().detail);
      return false;
    }
    if (task == Task::Purge) {
      auto more = purge_search_step(*db);
      if (!more) {
        // The flag in the file stays: the next deletion or start tries again.
        LOG_WARN("history search purge deferred: {}", more.error().detail);
        return false;
      }
      return *more;
    }
    auto more = build_search_batch(*db);
    if (!more) {
      LOG_WARN("history search index build deferred to the next start: {}", more.error().detail);
      return false;
    }
    if (!*more) {
      LOG_INFO("history search index built");
      // The last batch flagged the merge into one segment in the file; it runs next.
      request_purge();
    }
    return *more;
  } catch (const std::exception& e) {
    LOG_ERROR("history search upkeep failed: {}", e.what());
    return false;
  }
}

}  // namespace managers::history
