#pragma once
// An elastic pool of threads for blocking work (file and database I/O, OS calls that can
// stall): a job starts at once on an idle thread or a new one, up to a maximum; threads
// idle longer than the keep-alive end. Internal to the runtime; use spawn_blocking.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace runtime {

class BlockingPool {
 public:
  BlockingPool(std::size_t max_threads, std::chrono::milliseconds keep_alive, std::string thread_name);
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Queues the job; false (job dropped) after shutdown. An exception from the job is
  // caught and logged.
  bool submit(std::function<void()> job);
  // Drops queued jobs and waits for running ones to return. Idempotent.
  void shutdown();
  // As shutdown, but waits at most `bound`; true when no job is left running. One still
  // running goes on, and a later shutdown waits for it.
  bool shutdown_within(std::chrono::milliseconds bound);

 private:
  void worker();

  const std::size_t max_threads_;
  const std::chrono::milliseconds keep_alive_;
  const std::string thread_name_;
  std::mutex mutex_;
  std::condition_variable wake_;   // a job was queued or shutdown began
  std::condition_variable gone_;   // a thread ended
  std::deque<std::function<void()>> jobs_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace runtime
