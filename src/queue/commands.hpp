#pragma once
// The recovery center's commands over the run's queue.

namespace bridge {
class Dispatcher;
}

namespace queue {

class Queue;

// get_retry_queue, get_recovery_status and retry_queue_now; `queue` outlives the
// dispatcher. Set-up, main thread, once.
void install_commands(bridge::Dispatcher& dispatcher, Queue& queue);

}  // namespace queue
