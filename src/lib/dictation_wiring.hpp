#pragma once
// Assembles the dictation: each neighbour from its subsystem's install function, the
// dictation's state, the context the shortcut actions and the dictation commands share,
// and the transcription coordinator on top.
namespace actions {
struct Context;
struct DictationState;
}  // namespace actions
namespace framework {
class App;
}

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

// The context start_transcription_coordinator registered; null before it ran.
actions::Context* dictation_context(framework::App& app);

}  // namespace lib
