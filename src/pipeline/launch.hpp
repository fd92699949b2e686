#pragma once
// What the pipeline does once per launch and on a cancel. The account fetch and the late
// settlement of unsettled sessions come later; until then the launch task only marks
// that it ran.
#include "pipeline/stream_router.hpp"

namespace pipeline {

// The launch task's body; runs once per process on the asynchronous runtime.
void on_launch();

}  // namespace pipeline
