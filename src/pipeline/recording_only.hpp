#pragma once
// STAND-IN until the dictation pipeline lands (delete it with the change that installs
// the real pipeline): the live recognition, the transcription and the paste are not in
// the app yet, so a stopped recording is taken from the microphone and dropped, and the
// dictation ends (coordinator, tray and capsule back to idle).
#include <memory>

#include "actions/pipeline.hpp"

namespace framework {
class App;
}
namespace runtime {
class Runtime;
}

namespace pipeline {

// The pipeline part of the dictation context. Borrows the app and the runtime (the stop
// task runs on its blocking pool) for its life.
std::unique_ptr<actions::Pipeline> install_dictation_pipeline(framework::App& app, runtime::Runtime& rt);

}  // namespace pipeline
