#pragma once
// What the dictation actions need of the application shell: events to the pages, the
// cancel of the current operation, the main window and a few process-wide hooks.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/event.hpp"

namespace actions {

class Shell {
 public:
  virtual ~Shell() = default;
  // Emits to every window; a failure is ignored by every caller here.
  virtual void emit(std::string_view event, std::string payload_json) = 0;
  // Stops the recorder, aborts the pipeline, tray idle, capsule hidden, coordinator told;
  // answers the samples (16 kHz mono) of the recording that was running, if any.
  virtual std::optional<std::vector<float>> cancel_and_take_samples() = 0;
  virtual void run_on_main(std::function<void()> fn) = 0;
  virtual void show_main_window() = 0;
  virtual std::string app_name() = 0;
  virtual bool accessibility_trusted() = 0;
  // Records a usage event (telemetry).
  virtual void record_event(telemetry::TelemetryEvent event) = 0;
  // Stops after-paste learning watches of earlier dictations.
  virtual void advance_learn_generation() = 0;
};

}  // namespace actions
