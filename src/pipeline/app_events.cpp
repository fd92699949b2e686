#include "pipeline/app_events.hpp"

#include <memory>

#include "bridge/app_bridge.hpp"
#include "framework/app.hpp"

namespace pipeline {

bridge::EventSink& app_events(framework::App& app) {
  if (auto sink = app.state().try_get<bridge::AppEvents>()) return *sink;
  // Two first callers may race; the container keeps the first sink for both.
  app.state().manage(std::make_shared<bridge::AppEvents>(app));
  return *app.state().try_get<bridge::AppEvents>();
}

}  // namespace pipeline
