#include "queue/worker.hpp"

#include <atomic>

#include "queue/root.hpp"

namespace queue {
namespace {

constexpr auto WORKER_PERIOD = std::chrono::seconds(5);
std::atomic<std::uint64_t> passes{0};

}  // namespace

runtime::Task<void> queue_worker(Queue& queue, utils::Clock& clock) {
  for (;;) {
    (void)co_await runtime::with_timeout(runtime::notified(queue.wake()), WORKER_PERIOD, clock);
    // RETRY PASS SEAM: attempting the due items (listing, pruning the in-memory back-off,
    // the orphan sweep, the reachability probe, one attempt per due item) is built with
    // the retry worker. Until then a pass only counts itself.
    passes.fetch_add(1);
  }
}

std::uint64_t worker_passes() { return passes.load(); }

}  // namespace queue
