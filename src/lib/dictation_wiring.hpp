#pragma once
// Assembles the dictation: each neighbour from its subsystem's install function, the
// dictation's state, the context the shortcut actions and the dictation commands share,
// and the transcription coordinator on top.
#include <memory>

namespace actions {
struct Context;
struct DictationState;
}  // namespace actions
namespace bridge {
class EventSink;
}
namespace delivery {
struct Core;
}
namespace framework {
class App;
}
namespace overlay {
class Display;
class PageState;
}  // namespace overlay
namespace pipeline {
class Core;
class StreamRouter;
}  // namespace pipeline

namespace lib {

struct CoreDeps;

// Builds the context, starts the coordinator thread and registers both for the run. The
// recording manager is looked up at each call, so this may run before core
// initialisation creates it. Main thread, set-up, once.
void start_transcription_coordinator(framework::App& app, CoreDeps& deps);

// The dictation's state of this app, created on first use and registered in the state
// container, so that every part of one run shares it and each app (each test) has its
// own. Any thread.
actions::DictationState& dictation_state(framework::App& app);

// The app's one stream router, registered on first use (the dictation parts and core
// initialisation both ask for it, whichever comes first). Any thread.
std::shared_ptr<pipeline::StreamRouter> shared_router(framework::App& app);

// The app's windows as one event sink, created on first use and registered for the run.
// Any thread.
bridge::EventSink& app_events(framework::App& app);

// The dictation pipeline's core, once a dictation built it; null before.
std::shared_ptr<pipeline::Core> pipeline_core(framework::App& app);
// The same, built now if no dictation has built it yet (the retry queue runs stored audio
// through it); null when no pipeline was installed. Any thread, once start-up is done.
std::shared_ptr<pipeline::Core> built_pipeline_core(framework::App& app);

// The capsule's display control and the notes of what its page was sent, registered by
// start_transcription_coordinator; null before it ran. Any thread.
std::shared_ptr<overlay::Display> capsule_display(framework::App& app);
std::shared_ptr<overlay::PageState> capsule_page(framework::App& app);

// The delivery core start_transcription_coordinator registered; null before it ran. Any
// thread.
std::shared_ptr<delivery::Core> delivery_core(framework::App& app);

// The context start_transcription_coordinator registered; null before it ran.
actions::Context* dictation_context(framework::App& app);

}  // namespace lib
