#include "runtime/blocking_pool.hpp"

#include <pthread.h>

#include <thread>
#include <utility>

#include "runtime/guarded.hpp"

namespace runtime {

BlockingPool::BlockingPool(std::size_t max_threads, std::chrono::milliseconds keep_alive,
                           std::string thread_name)
    : max_threads_(max_threads < 1 ? 1 : max_threads),
      keep_alive_(keep_alive),
      thread_name_(std::move(thread_name)) {}

BlockingPool::~BlockingPool() { shutdown(); }

bool BlockingPool::submit(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  if (stopping_) return false;
  jobs_.push_back(std::move(job));
  if (idle_ >= jobs_.size() || threads_ >= max_threads_) {
    wake_.notify_one();
    return true;
  }
  ++threads_;
  // Threads are detached and counted instead of joined, so that one ending on its own
  // after the keep-alive needs no reaper; shutdown waits for the count to reach zero.
  std::thread([this] { worker(); }).detach();
  return true;
}

void BlockingPool::shutdown() {
  std::deque<std::function<void()>> dropped;
  std::unique_lock lock(mutex_);
  stopping_ = true;
  dropped.swap(jobs_);
  wake_.notify_all();
  gone_.wait(lock, [&] { return threads_ == 0; });
  lock.unlock();
}

bool BlockingPool::shutdown_within(std::chrono::milliseconds bound) {
  std::deque<std::function<void()>> dropped;
  std::unique_lock lock(mutex_);
  stopping_ = true;
  dropped.swap(jobs_);
  wake_.notify_all();
  const bool done = gone_.wait_for(lock, bound, [&] { return threads_ == 0; });
  lock.unlock();
  return done;
}

void BlockingPool::worker() {
  pthread_setname_np(pthread_self(), thread_name_.substr(0, 15).c_str());
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    const bool woke = wake_.wait_for(lock, keep_alive_, [&] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (!woke || stopping_) break;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    detail::run_guarded("blocking job", job);
    job = nullptr;
    lock.lock();
  }
  --threads_;
  // Notified under the lock: once it is released this thread touches nothing of the pool,
  // which shutdown may then destroy.
  gone_.notify_all();
}

}  // namespace runtime
