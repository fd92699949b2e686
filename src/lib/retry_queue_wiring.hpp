#pragma once
// The retry queue in the running app: the worker over the app's pipeline, history,
// notifications and usage events, and the end of the queued dictations of a history row
// the user deleted.
#include <cstdint>
#include <functional>
#include <string_view>

#include "runtime/async.hpp"

namespace api::unsettled {
class Book;
}
namespace framework {
class App;
}
namespace runtime {
class Runtime;
}

namespace queue {
class Queue;
}
namespace telemetry {
class Buffer;
}

namespace lib {

// Shows a system notification with the body.
using Notify = std::function<void(std::string_view body)>;

// Core initialisation, main thread, once: the worker task of the run's queue, to be
// spawned on `rt`, which also runs the settles of deleted rows; its retries are counted in
// the run's `telemetry`; `unsettled` is the run's book of open speech sessions. The app, the
// queue, the buffer and the book are borrowed for the run.
runtime::Task<void> retry_worker(framework::App& app, runtime::Runtime& rt, queue::Queue& queue,
                                 telemetry::Buffer& telemetry, api::unsettled::Book& unsettled, Notify notify);

// The user deleted history row `history_id`: every queued dictation that fills it is
// abandoned (its open speech session settled, its files deleted) and the queue announced.
// The items are held at once, so the worker leaves them alone; the settles and deletions
// run on the runtime. Nothing happens before the worker was made. Any thread.
void abandon_row_items(framework::App& app, std::int64_t history_id);

}  // namespace lib
