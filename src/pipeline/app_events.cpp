#include "pipeline/app_events.hpp"

#include <memory>

#include "framework/app.hpp"

namespace pipeline {

utils::Result<void> AppEvents::emit(const std::string& name, const std::string& payload_json) {
  return app_.emit(name, payload_json);
}

utils::Result<void> AppEvents::emit_to(const std::string& label, const std::string& name,
                                       const std::string& payload_json) {
  return app_.emit_to(label, name, payload_json);
}

bridge::EventSink& app_events(framework::App& app) {
  if (auto sink = app.state().try_get<AppEvents>()) return *sink;
  // Two first callers may race; the container keeps the first sink for both.
  app.state().manage(std::make_shared<AppEvents>(app));
  return *app.state().try_get<AppEvents>();
}

}  // namespace pipeline
