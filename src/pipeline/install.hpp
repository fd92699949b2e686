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
namespace bridge {
class EventSink;
}
namespace framework {
class App;
}
namespace managers::history {
class HistoryManager;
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
class StreamRouter;
// The run's pipeline core, made at the first dictation, with the host it calls.
struct InstalledCore;

// What the pipeline reads of the rest of the app; each any thread.
struct AppParts {
  // The app's one stream router, which core initialisation shares.
  std::shared_ptr<StreamRouter> router;
  // The registered history; null before start-up made it.
  std::function<std::shared_ptr<managers::history::HistoryManager>()> history;
  // True when the machine has no route to the internet.
  std::function<bool()> offline_now;
  // The app's windows as the typed events' sink; borrowed for the run.
  bridge::EventSink& events;
};

struct InstalledPipeline {
  std::unique_ptr<actions::Pipeline> pipeline;  // the actions' view of it
  std::shared_ptr<InstalledCore> core;
};

// Main thread, set-up, once. `context` answers the dictation context (built after this
// part; used only once a dictation runs); the app, the runtime, the run's retry queue and
// telemetry are borrowed for the run; `web_service` answers the run's web-service client at
// the first dictation. `host` is the app's side of a live dictation, kept with the core.
InstalledPipeline install_dictation_pipeline(framework::App& app, runtime::Runtime& rt, queue::Queue& queue,
                                             telemetry::Buffer& telemetry, std::function<api::Api&()> web_service,
                                             std::function<actions::Context&()> context, std::unique_ptr<Host> host,
                                             AppParts parts);

// The core, once a dictation built it; null before.
std::shared_ptr<Core> core_of(InstalledCore& installed);
// The same, built now if no dictation has built it yet (the retry queue runs stored audio
// through it). Any thread, once start-up is done.
std::shared_ptr<Core> built_core(InstalledCore& installed);

}  // namespace pipeline
