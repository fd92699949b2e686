#pragma once
// The live dictation's side of the capture journal: telling it which speech session and
// history row the recording belongs to.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "pipeline/live.hpp"
#include "pipeline/stream_router.hpp"
#include "utils/io_error.hpp"
#include "utils/oneshot.hpp"

namespace pipeline {

// Binds the journal in the router's slot to the session and row. `router` null (a run
// without the app) or no journal: (false, none). A journal that has ended still counts as
// sent; its receiver then closes unanswered.
std::pair<bool, std::optional<utils::OneshotReceiver<utils::IoResult<void>>>> bind_capture(
    StreamRouter* router, const std::string& session_id, std::optional<std::int64_t> row);

// At every live-text update while the key is held: records the session and row as the
// recovery context and binds the journal, without waiting for anything. Skipped while
// someone else holds the recovery context (a finalize in progress).
void publish_partial_recovery(LiveState& state, StreamRouter* router, const std::string& session_id,
                              std::optional<std::int64_t> row);

}  // namespace pipeline
