#pragma once
// What the pipeline does once per launch and on a cancel. The account fetch and the late
// settlement of unsettled sessions come with the dictation pipeline; until then the
// launch task only marks that it ran.
#include "pipeline/stream_router.hpp"

namespace pipeline {

// The launch task's body; runs once per process on the asynchronous runtime.
void on_launch();

// Closes the router so no live recognition result of a cancelled recording is delivered.
void abort_live(StreamRouter& router);

}  // namespace pipeline
