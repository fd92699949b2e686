/*
 * Supplies a pipeline that discards audio: its start does nothing, and a stop takes the samples
 * from the recording manager on the blocking pool, logs how many there were, then resets the tray
 * and hides the overlay.
 */
#include "pipeline/recording_only.hpp"

#include <string>
#include <utility>
#include <vector>

#include "bridge/command_id.hpp"
#include "bridge/events.hpp"
#include "framework/app.hpp"
#include "logging/log.hpp"
#include "managers/audio/recording_manager.hpp"
#include "pipeline/launch.hpp"
#include "runtime/runtime.hpp"
#include "transcription_coordinator/coordinator.hpp"
#include "tray/tray.hpp"
#include "utils/check.hpp"

namespace pipeline {

namespace {

class RecordingOnlyPipeline final : public actions::Pipeline {
 public:
  RecordingOnlyPipeline(framework::App& app, runtime::Runtime& rt) : app_(app), rt_(rt) {}

  std::string frontmost_bundle_id() override { return {}; }
  void start(std::shared_ptr<ax::CapturedDestination>, bool) override {}
  void abort_live() override {
    // The qualifier is needed: a plain abort_live would find this member, which takes no argument.
    if (auto router = app_.state().try_get<StreamRouter>()) pipeline::abort_live(*router);
  }
  void finish_recording(actions::StopRequest request) override {
    // The request is moved into the task, which can run after this call has returned; app is
    // captured by reference and must outlive the task.
    bool spawned = rt_.spawn_blocking([&app = app_, request = std::move(request)] {
      // Declared first, so its destructor runs last, after the tray and overlay calls, and also
      // when something below throws.
      transcription_coordinator::ProcessingFinishedGuard finished(app.state());
      auto manager = app.state().try_get<managers::audio::AudioRecordingManager>();
      // Registered by core initialisation before any key or command can reach a dictation.
      MIRN_CHECK(manager != nullptr);
      auto samples = manager->stop_recording(request.binding_id, request.cancel_generation);
      // stop_recording may yield no samples at all; the count is then logged as 0.
      LOG_WARN("No transcription in this build: {} recorded samples dropped", samples ? samples->size() : 0);
      tray::set_state(app, 0);
      (void)app.emit_to(std::string(bridge::OVERLAY_LABEL), std::string(bridge::event_names::HIDE_OVERLAY), "null");
    });
    if (!spawned) LOG_ERROR("stop task not started: the runtime is shutting down");
  }
  void spawn_esc_undo(std::vector<float> samples, std::string, std::string) override {
    LOG_WARN("No transcription in this build: {} kept samples dropped", samples.size());
  }

 private:
  framework::App& app_;
  runtime::Runtime& rt_;
};

}  // namespace

std::unique_ptr<actions::Pipeline> install_dictation_pipeline(framework::App& app, runtime::Runtime& rt) {
  return std::make_unique<RecordingOnlyPipeline>(app, rt);
}

}  // namespace pipeline
