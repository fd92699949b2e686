#pragma once
// The app's windows as the pipeline's event sink (typed events and capsule events).
#include <string>

#include "bridge/events.hpp"

namespace framework {
class App;
}

namespace pipeline {

class AppEvents final : public bridge::EventSink {
 public:
  explicit AppEvents(framework::App& app) : app_(app) {}
  utils::Result<void> emit(const std::string& name, const std::string& payload_json) override;
  utils::Result<void> emit_to(const std::string& label, const std::string& name,
                              const std::string& payload_json) override;

 private:
  framework::App& app_;
};

// The app's one sink, created on first use and kept in its state container. Any thread.
bridge::EventSink& app_events(framework::App& app);

}  // namespace pipeline
