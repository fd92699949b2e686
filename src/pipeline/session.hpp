#pragma once
// One dictation from its first audio frame to its result: grace and start checks (live
// only), the speech-session grant, the journal binding, recognition, the transcript's
// checkpoints, the voice edit command or polish, snippet replacement, the settle.
#include <optional>
#include <string>

#include "pipeline/core.hpp"
#include "pipeline/outcome.hpp"
#include "pipeline/session_args.hpp"
#include "runtime/async.hpp"

namespace pipeline {

// Never throws; every failure of its own ends in a Done or a Failure.
runtime::Task<SessionResult> run_dictation_session(Core& core, SessionArgs args);

// Runs the session over stored audio: no app, no grace, no start checks, no cap, never
// live (cancelling the current dictation does not stop it).
runtime::Task<SessionResult> run_recorded(Core& core, Pcm pcm, std::string app_bundle_id,
                                          std::optional<std::string> retry_of,
                                          std::optional<std::string> operation_id,
                                          std::optional<std::string> retry_item, std::optional<ChunkPlan> chunk_plan);

}  // namespace pipeline
