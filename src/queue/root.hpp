#pragma once
// The retry queue's folder slot and its worker task. Retrying the due items comes with
// the retry-queue subsystem; until then a worker pass finds nothing to do.
#include <cstdint>
#include <filesystem>

#include "runtime/async.hpp"
#include "utils/clock.hpp"
#include "utils/notifier.hpp"
#include "utils/set_once.hpp"

namespace queue {

// <application data folder>/queue, the folder of every queue file; set at start-up.
extern utils::SetOnce<std::filesystem::path> ROOT;
// Wakes the worker for an immediate pass.
extern utils::Notifier WAKE;

// The worker's body: a pass every 5 s or when woken. Runs until its runtime stops.
runtime::Task<void> queue_worker(utils::Clock& clock);
// Number of passes the worker made in this process.
std::uint64_t worker_passes();

}  // namespace queue
