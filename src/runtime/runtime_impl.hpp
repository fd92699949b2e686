#pragma once
// Internal to the runtime module: the parts that runtime.cpp and async.cpp share.
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "runtime/blocking_pool.hpp"
#include "runtime/runtime.hpp"

namespace runtime::detail {

class ExternalOp;
struct TaskControl;

// Completions arriving from other threads (clock calls, channel wakers, blocking jobs,
// abort requests) reach the runtime through its link. Shared by the runtime and every
// pending operation; once closed by shutdown, nothing is posted any more.
struct Link {
  std::mutex mutex;
  bool open = true;
  // Pending operations, so that shutdown can destroy their handlers while the io_context
  // still exists (destroying a coroutine handler posts its unwinding there).
  std::unordered_map<ExternalOp*, std::shared_ptr<ExternalOp>> ops;
};

// Closes the link and drops the handlers of every pending operation. In async.cpp.
void close_link(Link& link);

// Releases what unfinished tasks hold of the io_context (strands, cancellation handlers);
// after the io_context's shutdown, before its destruction. In async.cpp.
void release_tasks(Runtime::Impl& impl);

// The link of the runtime whose worker is the calling thread, or null.
std::shared_ptr<Link> current_link();

}  // namespace runtime::detail

namespace runtime {

// An io_context whose services can be shut down early: that destroys every queued handler
// and suspended coroutine while the objects they refer to (task controls, strands) still
// exist.
class IoContext : public boost::asio::io_context {
 public:
  using boost::asio::io_context::io_context;
  using boost::asio::execution_context::shutdown;
};

struct Runtime::Impl {
  explicit Impl(const Options& options);

  Options options;
  IoContext io;
  // Spawned tasks not finished yet, released at shutdown once their frames are gone.
  std::mutex tasks_mutex;
  std::unordered_map<detail::TaskControl*, std::shared_ptr<detail::TaskControl>> tasks;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
  std::vector<std::thread> workers;
  BlockingPool blocking;
  std::shared_ptr<detail::Link> link = std::make_shared<detail::Link>();
  std::mutex shutdown_mutex;
  bool workers_stopped = false;
  bool shut_down = false;
};

}  // namespace runtime
