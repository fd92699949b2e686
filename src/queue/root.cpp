/*
 * Defines the queue's folder slot and wake signal, and runs a worker loop that counts a pass after
 * each wait, whether notified or timed out.
 */
#include "queue/root.hpp"

#include <atomic>

namespace queue {

utils::SetOnce<std::filesystem::path> ROOT;
utils::Notifier WAKE;

namespace {

constexpr auto WORKER_PERIOD = std::chrono::seconds(5);
std::atomic<std::uint64_t> passes{0};

}  // namespace

runtime::Task<void> queue_worker(utils::Clock& clock) {
  for (;;) {
    (void)co_await runtime::with_timeout(runtime::notified(WAKE), WORKER_PERIOD, clock);
    passes.fetch_add(1);
  }
}

std::uint64_t worker_passes() {
  return passes.load();
}

}  // namespace queue
