#pragma once
// The pipeline's frame around one live dictation: starting it (router, capture journal,
// probes, session and cap tasks), aborting it, and finishing or discarding its capture
// journal.
#include <memory>
#include <string>
#include <vector>

#include "pipeline/core.hpp"
#include "queue/item.hpp"
#include "utils/io_error.hpp"

namespace pipeline {

// Caller's thread; never fails (a journal that cannot start is logged and left out).
void start(Core& core, std::shared_ptr<delivery::CapturedDestination> destination, bool command);
// Cancels whatever dictation is live or finishing and throws its capture away.
void abort_live(Core& core);
void discard_capture(Core& core);
// History switched off: the capture is thrown away and every dictation under way deletes
// its draft row and writes no draft again.
void discard_history(Core& core);
// Blocking: hands the whole recording to the journal (or, when it is gone, to the queue).
[[nodiscard]] utils::IoResult<queue::QueueItem> finalize_capture(Core& core, const std::vector<float>& samples,
                                                                 const std::string& bundle_id);

}  // namespace pipeline
