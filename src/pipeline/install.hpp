#pragma once
// The dictation pipeline in the running app: the live dictation, the stop task and the
// main-thread finish, behind the actions' view of the pipeline.
#include <functional>
#include <memory>

#include "actions/pipeline.hpp"

namespace actions {
struct Context;
}
namespace framework {
class App;
}
namespace runtime {
class Runtime;
}

namespace pipeline {

class Core;

// Main thread, set-up, once. `context` answers the dictation context (built after this
// part; used only once a dictation runs); the app and the runtime are borrowed for the run.
std::unique_ptr<actions::Pipeline> install_dictation_pipeline(framework::App& app, runtime::Runtime& rt,
                                                              std::function<actions::Context&()> context);

// The pipeline install_dictation_pipeline registered; null before.
std::shared_ptr<Core> core_of(framework::App& app);

}  // namespace pipeline
