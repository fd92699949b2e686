#include "runtime/async.hpp"

#include <atomic>
#include <cassert>
#include <condition_variable>
#include <mutex>
#include <exception>
#include <future>
#include <optional>
#include <vector>

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/multiple_exceptions.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "logging/log.hpp"
#include "runtime/runtime_impl.hpp"

namespace runtime {

namespace asio = boost::asio;
using boost::system::error_code;

namespace detail {

// The awaiting coroutine's completion handler behind a plain virtual interface (Boost
// 1.81's any_completion_handler recurses endlessly on move-assignment).
class HandlerBox {
 public:
  virtual ~HandlerBox() = default;
  virtual asio::cancellation_slot slot() = 0;
  virtual asio::any_io_executor executor() = 0;
  virtual void complete(error_code ec) = 0;
};

template <typename H>
class HandlerBoxOf final : public HandlerBox {
 public:
  explicit HandlerBoxOf(H h) : handler_(std::move(h)) {}
  asio::cancellation_slot slot() override { return asio::get_associated_cancellation_slot(handler_); }
  asio::any_io_executor executor() override { return asio::get_associated_executor(handler_); }
  void complete(error_code ec) override { std::move(handler_)(ec); }

 private:
  H handler_;
};

using Handler = std::unique_ptr<HandlerBox>;

// One suspended wait. Every field is guarded by the link's mutex.
class ExternalOp {
 public:
  explicit ExternalOp(Handler h) : handler(std::move(h)) {}

  Handler handler;
  asio::any_io_executor executor;  // the awaiting task's
  std::function<void()> disarm;
  std::shared_ptr<Link> link;
  bool done = false;
};

struct TaskControl {
  TaskControl(asio::strand<asio::io_context::executor_type> s, std::shared_ptr<Link> l)
      : strand(std::move(s)), link(std::move(l)) {}

  // Guarded by the link's mutex; released when the task ends or the runtime shuts down,
  // because a strand must not outlive its io_context and handles may.
  std::optional<asio::strand<asio::io_context::executor_type>> strand;
  // Used on the strand only (and by release).
  asio::cancellation_signal signal;
  std::shared_ptr<Link> link;
  std::atomic<bool> aborted{false};
  std::mutex end_mutex;
  std::condition_variable ended;
  bool finished = false;  // guarded by end_mutex

  bool is_finished() {
    std::lock_guard lock(end_mutex);
    return finished;
  }
  // Drops what refers to the io_context, which handles may outlive. With the link's mutex
  // held, on the strand or after the io_context's shutdown.
  void release() {
    strand.reset();
    signal.slot().clear();
  }

  void set_finished() {
    std::lock_guard lock(end_mutex);
    finished = true;
    ended.notify_all();
  }
};

namespace {

// The first call wins: a wake from outside and a cancellation can race.
void finish(const std::shared_ptr<ExternalOp>& op, error_code ec) {
  std::function<void()> disarm;
  {
    std::lock_guard lock(op->link->mutex);
    if (op->done) return;
    op->done = true;
    op->link->ops.erase(op.get());
    if (ec) disarm = std::move(op->disarm);
    op->disarm = nullptr;
    // Not done yet means the link is still open (closing marks every op done), so the
    // executor is alive. Completing through it keeps the slot clearing and the resumption
    // on the task's strand, where cancellation is emitted too. The op lets go of the
    // executor because a wake-up source may hold the op past the runtime's end.
    auto executor = std::exchange(op->executor, {});
    asio::post(executor, [handler = std::move(op->handler), ec]() mutable {
      auto slot = handler->slot();
      if (slot.is_connected()) slot.clear();
      handler->complete(ec);
    });
  }
  if (disarm) disarm();
}

void start_external(Handler handler, asio::any_io_executor executor, Arm arm,
                    std::function<void()> disarm) {
  auto link = current_link();
  // Awaited outside any runtime (a foreign io_context): nothing to close at shutdown.
  if (!link) link = std::make_shared<Link>();
  auto op = std::make_shared<ExternalOp>(std::move(handler));
  op->executor = std::move(executor);
  op->disarm = std::move(disarm);
  op->link = link;
  auto slot = op->handler->slot();
  if (slot.is_connected()) {
    slot.assign([weak = std::weak_ptr(op)](asio::cancellation_type) {
      if (auto alive = weak.lock()) finish(alive, asio::error::operation_aborted);
    });
  }
  {
    std::lock_guard lock(link->mutex);
    link->ops.emplace(op.get(), op);
  }
  arm([op] { finish(op, {}); });
}

void report_end(const std::string& name, const std::exception_ptr& error, bool aborted) {
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (const boost::system::system_error& e) {
    if (aborted && e.code() == asio::error::operation_aborted) {
      LOG_DEBUG("task {} aborted", name);
      return;
    }
    LOG_ERROR("task {} failed: {}", name, e.what());
  } catch (const std::exception& e) {
    LOG_ERROR("task {} failed: {}", name, e.what());
  } catch (...) {
    LOG_ERROR("task {} failed: unknown exception", name);
  }
}

}  // namespace

void close_link(Link& link) {
  std::vector<Handler> dropped;
  std::vector<asio::any_io_executor> executors;
  std::vector<std::function<void()>> disarms;
  {
    std::lock_guard lock(link.mutex);
    link.open = false;
    for (auto& [raw, op] : link.ops) {
      op->done = true;
      dropped.push_back(std::move(op->handler));
      executors.push_back(std::exchange(op->executor, {}));
      // Not called: the clock or channel it refers to may already be gone.
      disarms.push_back(std::move(op->disarm));
    }
    link.ops.clear();
  }
  // Destroying the handlers here posts each coroutine's unwinding to the stopped
  // io_context, which destroys it with the runtime. Executors and handlers go now, while the
  // io_context exists; the ops themselves may live on in a clock or channel.
}

Task<void> wait_external(Arm arm, std::function<void()> disarm) {
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(error_code)>(
      [&](auto handler) {
        Handler box = std::make_unique<HandlerBoxOf<decltype(handler)>>(std::move(handler));
        auto executor = box->executor();
        start_external(std::move(box), std::move(executor), std::move(arm), std::move(disarm));
      },
      asio::use_awaitable);
}

Task<bool> race_deadline(Task<void> task, utils::Clock::Instant deadline, utils::Clock& clock) {
  using namespace asio::experimental::awaitable_operators;
  std::exception_ptr both_failed;
  try {
    auto winner = co_await (std::move(task) || sleep_until(clock, deadline));
    co_return winner.index() == 0;
  } catch (const asio::multiple_exceptions& e) {
    // Aborting the racing task cancels both sides; report it as the one cancelled wait it
    // is, so an aborted task ends quietly.
    both_failed = e.first_exception();
  }
  std::rethrow_exception(both_failed);
}

void block_on_void(Runtime& rt, Task<void> task) {
  assert(!rt.in_worker() && "block_on from a worker of the same runtime would deadlock");
  auto done = std::make_shared<std::promise<void>>();
  auto result = done->get_future();
  asio::co_spawn(asio::make_strand(rt.impl().io), std::move(task), [done](std::exception_ptr error) {
    if (error) {
      done->set_exception(error);
    } else {
      done->set_value();
    }
  });
  result.get();
}

Task<void> run_blocking(Runtime& rt, std::function<void()> job) {
  Arm arm = [&rt, &job](std::function<void()> wake) {
    (void)rt.spawn_blocking([job = std::move(job), wake = std::move(wake)] {
      job();
      wake();
    });
  };
  std::function<void()> disarm = [] {};
  co_await wait_external(std::move(arm), std::move(disarm));
}

void release_tasks(Runtime::Impl& impl) {
  std::lock_guard tasks_lock(impl.tasks_mutex);
  std::lock_guard link_lock(impl.link->mutex);
  for (auto& [raw, control] : impl.tasks) control->release();
  impl.tasks.clear();
}

}  // namespace detail

asio::any_io_executor executor(Runtime& rt) { return rt.impl().io.get_executor(); }

void TaskHandle::abort() const {
  if (!control_) return;
  std::lock_guard lock(control_->link->mutex);
  if (!control_->link->open || !control_->strand) return;
  asio::post(*control_->strand, [control = control_] {
    if (control->is_finished()) return;
    control->aborted = true;
    control->signal.emit(asio::cancellation_type::terminal);
  });
}

bool TaskHandle::is_finished() const { return control_ && control_->is_finished(); }

void TaskHandle::wait() const {
  if (!control_) return;
  std::unique_lock lock(control_->end_mutex);
  control_->ended.wait(lock, [&] { return control_->finished; });
}

TaskHandle spawn(Runtime& rt, Task<void> task, std::string name) {
  auto& impl = rt.impl();
  auto control = std::make_shared<detail::TaskControl>(asio::make_strand(impl.io), impl.link);
  {
    std::lock_guard lock(impl.tasks_mutex);
    impl.tasks.emplace(control.get(), control);
  }
  asio::co_spawn(*control->strand, std::move(task),
                 asio::bind_cancellation_slot(
                     control->signal.slot(),
                     [control, name = std::move(name), &impl](std::exception_ptr error) {
                       detail::report_end(name, error, control->aborted);
                       {
                         std::lock_guard lock(control->link->mutex);
                         control->release();
                       }
                       {
                         std::lock_guard lock(impl.tasks_mutex);
                         impl.tasks.erase(control.get());
                       }
                       control->set_finished();
                     }));
  return TaskHandle(std::move(control));
}

Task<void> sleep_until(utils::Clock& clock, utils::Clock::Instant deadline) {
  auto id = std::make_shared<utils::Clock::CallId>();
  detail::Arm arm = [&clock, deadline, id](std::function<void()> wake) {
    *id = clock.call_at(deadline, std::move(wake));
  };
  std::function<void()> disarm = [&clock, id] { (void)clock.cancel(*id); };
  co_await detail::wait_external(std::move(arm), std::move(disarm));
}

Task<void> sleep(utils::Clock& clock, utils::Clock::Duration d) {
  co_await sleep_until(clock, clock.now() + d);
}

Task<void> notified(utils::Notifier& notifier) {
  while (!notifier.try_take()) {
    detail::Arm arm = [&notifier](std::function<void()> wake) { notifier.set_waker(std::move(wake)); };
    std::function<void()> disarm = [&notifier] { notifier.clear_waker(); };
    co_await detail::wait_external(std::move(arm), std::move(disarm));
  }
}

}  // namespace runtime
