#pragma once
// The dictation pipeline in the running app: the live dictation, the stop task and the
// main-thread finish, behind the actions' view of the pipeline.
#include <functional>
#include <memory>

#include "actions/pipeline.hpp"

namespace actions {
struct Context;
}
namespace api {
class Api;
}
namespace framework {
class App;
}
namespace queue {
class Queue;
}
namespace telemetry {
class Buffer;
}
namespace runtime {
class Runtime;
}

namespace pipeline {

class Core;
class Host;

// Main thread, set-up, once. `context` answers the dictation context (built after this
// part; used only once a dictation runs); the app, the runtime, the run's retry queue and
// telemetry are borrowed for the run; `web_service` answers the run's web-service client at
// the first dictation. `host` is the app's side of a live dictation, kept for the run.
std::unique_ptr<actions::Pipeline> install_dictation_pipeline(framework::App& app, runtime::Runtime& rt,
                                                              queue::Queue& queue, telemetry::Buffer& telemetry,
                                                              std::function<api::Api&()> web_service,
                                                              std::function<actions::Context&()> context,
                                                              std::unique_ptr<Host> host);

class StreamRouter;

// The app's one stream router, registered on first use (the dictation parts and core
// initialisation both ask for it, whichever comes first). Any thread.
std::shared_ptr<StreamRouter> shared_router(framework::App& app);

// The pipeline install_dictation_pipeline registered; null before.
std::shared_ptr<Core> core_of(framework::App& app);
// The same, built now if no dictation has built it yet (the retry queue runs stored audio
// through it); null when no pipeline was installed. Any thread, once start-up is done.
std::shared_ptr<Core> built_core(framework::App& app);

}  // namespace pipeline
