#pragma once
// Recognition by upload instead of streaming: the whole recording as one WAV file (a
// grant of transport "batch", live or stored audio), or a long stored recording cut into
// chunks along a plan that is checkpointed into the queue after every answer, so that a
// run cut short resumes at the first chunk without a result and never sends a finished
// chunk again.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "api/stt_session.hpp"
#include "pipeline/core.hpp"
#include "pipeline/outcome.hpp"
#include "pipeline/session_args.hpp"
#include "runtime/async.hpp"
#include "stt/stream_result.hpp"

namespace api {
struct ApiError;
}
namespace api::unsettled {
class Book;
}

namespace pipeline {

class Host;

// What a route borrows from its session for the run (all owned by the session task).
struct RouteCtx {
  Core& core;
  SessionArgs& args;
  Host* host;    // live dictations only
  bool live;
  std::string& session_id;  // an upload answer may name another session
  const api::SttSession& grant;
};

// A transcript for the session's finishing step (never partial, no socket instants), or
// the session's result.
using RouteEnd = std::variant<stt::StreamOutcome, SessionResult>;

// The whole recording in one upload: `recorded_pcm`, or the live frames up to the grant's
// byte limit (30-second warning, cut and forced stop at the limit).
runtime::Task<RouteEnd> single_batch(RouteCtx ctx);
// A stored recording chunk by chunk; `chunk_len` is the target chunk length in bytes.
runtime::Task<RouteEnd> chunked_batch(RouteCtx ctx, std::uint64_t chunk_len);

// A refused upload as the dictation's failure, with the book kept right: 413 and the
// signed-out refusal keep nothing; the operation refusals stop retries for good; other
// refusals keep `bytes` for a retry under `retry_id` (a 4xx also drops the session's
// unsettled row from `book`, since the service closed it).
Failure upload_failure(api::unsettled::Book& book, const api::ApiError& error, const std::string& session_id,
                       const std::string& retry_id, const Pcm& bytes);

}  // namespace pipeline
