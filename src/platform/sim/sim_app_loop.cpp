/*
 * Runs queued closures on the thread that calls run, between a Ready and an Exit event. post runs
 * its closure inline on that thread and queues it from any other, while take blocks until there is
 * work or an exit request. One mutex guards the queue and the flags; it is released before a
 * handler or closure runs, so these may post or request exit themselves.
 */
#include "platform/sim/sim_app_loop.hpp"

#include <string>

#include "platform/error_codes.hpp"

namespace platform::sim {

SimAppLoop::SimAppLoop(Recorder& recorder) : recorder_(recorder), main_thread_(std::this_thread::get_id()) {}

int SimAppLoop::run(RunHandler handler) {
  {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
    main_thread_ = std::this_thread::get_id();
  }
  recorder_.record("loop.run");
  handler_(RunEvent::Ready);
  {
    std::lock_guard lock(mutex_);
    ready_ = true;
  }
  std::function<void()> fn;
  while (take(fn)) {
    fn();
    // Frees the closure's captures now, not after take has blocked for the next one.
    fn = nullptr;
  }
  recorder_.record("loop.exit");
  handler_(RunEvent::Exit);
  std::lock_guard lock(mutex_);
  // Set after the Exit handler, which can therefore still post inline; from here on post answers
  // CLOSED.
  finished_ = true;
  queue_.clear();
  return status_;
}

bool SimAppLoop::take(std::function<void()>& fn) {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [&] { return exit_requested_ || !queue_.empty(); });
  // Exit wins over waiting work: closures still queued are never run, and run clears them.
  if (exit_requested_) return false;
  fn = std::move(queue_.front());
  queue_.pop_front();
  return true;
}

PResult<void> SimAppLoop::post(std::function<void()> fn) {
  if (auto error = recorder_.record("loop.post")) return std::unexpected(*error);
  {
    std::lock_guard lock(mutex_);
    if (fail_posts_ || finished_) return std::unexpected(PlatformError{CLOSED, "main loop is gone"});
  }
  if (on_main_thread()) {
    fn();
    return {};
  }
  queue(std::move(fn));
  return {};
}

void SimAppLoop::queue(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
  }
  wake_.notify_one();
}

bool SimAppLoop::on_main_thread() const {
  std::lock_guard lock(mutex_);
  return std::this_thread::get_id() == main_thread_;
}

void SimAppLoop::request_exit(int status) {
  recorder_.record("loop.request_exit", std::to_string(status));
  {
    std::lock_guard lock(mutex_);
    // The first request fixes the status; later ones are logged but change nothing.
    if (exit_requested_) return;
    exit_requested_ = true;
    status_ = status;
  }
  wake_.notify_one();
}

PResult<void> SimAppLoop::set_activation_policy(ActivationPolicy policy) {
  if (auto error = recorder_.record("loop.set_activation_policy", std::to_string(static_cast<int>(policy)))) {
    return std::unexpected(*error);
  }
  std::lock_guard lock(mutex_);
  policy_ = policy;
  return {};
}

ActivationPolicy SimAppLoop::activation_policy() const {
  std::lock_guard lock(mutex_);
  return policy_;
}

void SimAppLoop::inject_reopen() {
  queue([this] { handler_(RunEvent::Reopen); });
}

void SimAppLoop::fail_posts(bool fail) {
  std::lock_guard lock(mutex_);
  fail_posts_ = fail;
}

bool SimAppLoop::ready_delivered() const {
  std::lock_guard lock(mutex_);
  return ready_;
}

}  // namespace platform::sim
