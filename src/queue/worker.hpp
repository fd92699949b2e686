#pragma once
// The retry worker's task: a pass every 5 s or when the queue's wake-up signal fires.
#include <cstdint>

#include "runtime/async.hpp"
#include "utils/clock.hpp"

namespace queue {

class Queue;

// Runs until its runtime stops.
runtime::Task<void> queue_worker(Queue& queue, utils::Clock& clock);
// Number of passes the worker made in this process.
std::uint64_t worker_passes();

}  // namespace queue
