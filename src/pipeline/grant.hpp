#pragma once
// The grant of one speech session from the web service (POST /api/stt/session), with the
// book of unsettled sessions kept exact around it: a row is written before every attempt
// and removed again when the service certainly opened nothing. And the settle calls that
// close a session the dictation no longer needs.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "api/stt_session.hpp"
#include "pipeline/outcome.hpp"
#include "pipeline/session_args.hpp"
#include "runtime/async.hpp"

namespace api {
class Api;
}
namespace queue {
class Queue;
}

namespace pipeline {

// At most three requests: the first, one after a session-id clash, one after settling
// the sessions left open. A refusal becomes a Failure: terminal for the operation
// refusals, the signed-out message for 401 "logged_out", else one that keeps the audio
// under `retry_of` (or the attempt's own id). `queue` names the sessions that queued
// recordings still retry, which the late settle must leave open.
runtime::Task<std::expected<api::SttSession, Failure>> open_stt_session(api::Api& api, queue::Queue& queue,
                                                                        std::optional<std::string> retry_of,
                                                                        std::optional<std::string> operation_id,
                                                                        PlanState plan);

// Settles the session with the reason; success or 404 removes its unsettled row, any
// other error keeps it for a late settle (logged).
runtime::Task<void> settle_session(api::Api& api, std::string session_id, std::string reason,
                                   std::uint64_t audio_ms);
// A cancelled session: a batch grant sent nothing, so only its row goes; a streamed one is
// settled "cancel" with 0 ms.
runtime::Task<void> settle_cancelled(api::Api& api, const api::SttSession& grant);

}  // namespace pipeline
