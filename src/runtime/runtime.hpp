#pragma once
// The asynchronous runtime: a pool of worker threads running posted jobs and coroutine
// tasks, and a separate elastic pool for blocking work. Coroutine users include
// runtime/async.hpp; this header stays free of Asio.
//
// The process uses runtime::global(); tests create their own Runtime.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace runtime {

struct Options {
  std::size_t worker_threads = 0;  // 0: one per core, between 2 and 8
  std::size_t max_blocking_threads = 64;
  std::chrono::milliseconds blocking_keep_alive{10'000};
  std::string thread_name = "mirn-rt";  // workers; blocking threads add "-b"
};

class Runtime {
 public:
  explicit Runtime(Options options = {});
  // Shuts down.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs `fn` on a worker thread; an exception is caught and logged. Dropped after shutdown.
  void post(std::function<void()> fn);
  // Runs `fn` on the blocking pool, never on a worker; an exception is caught and logged.
  // Answers false (job dropped) after shutdown.
  bool spawn_blocking(std::function<void()> fn);

  // Stops the workers and drops every queued job and suspended task (their coroutine
  // frames are destroyed); waits for running blocking jobs to return. Idempotent; call
  // from outside the runtime.
  void shutdown();
  // The first half of shutdown: waits for the steps the workers are running, after which
  // no posted job or task runs any more (their frames are kept until shutdown). Blocking
  // jobs go on, since one may wait for something only the caller's teardown releases.
  // Idempotent; call from outside the runtime.
  void stop_workers();
  // Refuses further blocking jobs and waits for the running ones; queued ones are dropped.
  // Suspended tasks are left alone: their frames may refer to what the caller has already
  // torn down. Idempotent; call from outside the runtime.
  void stop_blocking();
  // stop_blocking waiting at most `bound`; true when no blocking job is left running. One
  // still running goes on, and a later stop_blocking or shutdown waits for it.
  bool stop_blocking_within(std::chrono::milliseconds bound);

  // True on this runtime's worker threads.
  bool in_worker() const;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// The process-wide runtime, created on first use and never destroyed; the app's run stops
// its workers when the main loop ends and waits for its blocking jobs once the app is gone.
Runtime& global();

}  // namespace runtime
