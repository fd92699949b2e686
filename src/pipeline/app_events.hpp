#pragma once
// The app's windows as the pipeline's event sink (typed events and capsule events).
#include "bridge/events.hpp"

namespace framework {
class App;
}

namespace pipeline {

// The app's one sink, created on first use and kept in its state container. Any thread.
bridge::EventSink& app_events(framework::App& app);

}  // namespace pipeline
