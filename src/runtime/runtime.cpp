#include "runtime/runtime.hpp"

#include <pthread.h>

#include <algorithm>
#include <utility>

#include <boost/asio/post.hpp>

#include "runtime/guarded.hpp"
#include "runtime/runtime_impl.hpp"

namespace runtime {

namespace {

using detail::run_guarded;

thread_local Runtime::Impl* CURRENT = nullptr;

std::size_t worker_count(std::size_t wanted) {
  if (wanted > 0) return wanted;
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
}

void run_worker(Runtime::Impl* impl) {
  CURRENT = impl;
  pthread_setname_np(pthread_self(), impl->options.thread_name.substr(0, 15).c_str());
  // Handlers are wrapped so that they don't throw; should one slip through, the worker
  // logs it and keeps serving rather than taking the process down.
  for (;;) {
    bool finished = false;
    run_guarded("runtime worker", [&] {
      impl->io.run();
      finished = true;
    });
    if (finished) break;
  }
  CURRENT = nullptr;
}

}  // namespace

namespace detail {

std::shared_ptr<Link> current_link() { return CURRENT ? CURRENT->link : nullptr; }

}  // namespace detail

Runtime::Impl::Impl(const Options& opts)
    : options(opts),
      io(static_cast<int>(worker_count(opts.worker_threads))),
      blocking(opts.max_blocking_threads, opts.blocking_keep_alive,
               opts.thread_name.substr(0, 13) + "-b") {}

Runtime::Runtime(Options options) : impl_(std::make_unique<Impl>(options)) {
  impl_->work.emplace(impl_->io.get_executor());
  const auto count = worker_count(options.worker_threads);
  for (std::size_t i = 0; i < count; ++i) impl_->workers.emplace_back(run_worker, impl_.get());
}

Runtime::~Runtime() { shutdown(); }

void Runtime::post(std::function<void()> fn) {
  boost::asio::post(impl_->io, [fn = std::move(fn)] { run_guarded("posted job", fn); });
}

bool Runtime::spawn_blocking(std::function<void()> fn) {
  return impl_->blocking.submit(std::move(fn));
}

namespace {

void stop_workers_locked(Runtime::Impl& impl) {
  if (impl.workers_stopped) return;
  impl.workers_stopped = true;
  impl.work.reset();
  impl.io.stop();
  for (auto& worker : impl.workers) worker.join();
  impl.workers.clear();
}

}  // namespace

void Runtime::stop_workers() {
  std::lock_guard lock(impl_->shutdown_mutex);
  stop_workers_locked(*impl_);
}

void Runtime::stop_blocking() {
  std::lock_guard lock(impl_->shutdown_mutex);
  impl_->blocking.shutdown();
}

void Runtime::shutdown() {
  std::lock_guard lock(impl_->shutdown_mutex);
  if (impl_->shut_down) return;
  impl_->shut_down = true;
  stop_workers_locked(*impl_);
  // Running blocking jobs may still complete operations; they must finish before the link
  // closes so that their completions are either posted or dropped, never half-done.
  impl_->blocking.shutdown();
  detail::close_link(*impl_->link);
  impl_->io.shutdown();
  detail::release_tasks(*impl_);
}

bool Runtime::stop_blocking_within(std::chrono::milliseconds bound) {
  std::lock_guard lock(impl_->shutdown_mutex);
  return impl_->blocking.shutdown_within(bound);
}

bool Runtime::in_worker() const { return CURRENT == impl_.get(); }

Runtime& global() {
  // Never destroyed: tasks and late callers may run during static destruction.
  static auto* runtime = new Runtime();
  return *runtime;
}

}  // namespace runtime
