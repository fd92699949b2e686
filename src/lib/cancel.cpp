#include "lib/cancel.hpp"

#include "actions/transcribe_action.hpp"
#include "framework/app.hpp"
#include "lib/dictation_wiring.hpp"
#include "lib/shortcut_wiring.hpp"
#include "lib/startup_services.hpp"
#include "lib/tray_wiring.hpp"
#include "logging/log.hpp"
#include "managers/audio/recording_manager.hpp"
#include "overlay/display.hpp"
#include "pipeline/install.hpp"
#include "pipeline/start.hpp"
#include "pipeline/stream_router.hpp"
#include "shortcut/install.hpp"
#include "shortcut/shortcuts.hpp"
#include "transcription_coordinator/coordinator.hpp"
#include "tray/tray.hpp"
#include "utils/check.hpp"

namespace lib {

std::optional<std::vector<float>> cancel_and_take_samples(framework::App& app) {
  LOG_INFO("Initiating operation cancellation...");
  // Never waits for a backend: a cancel press runs on the own engine's manager thread.
  if (auto shortcuts = installed_shortcuts(app)) shortcuts->unregister_cancel_shortcut();
  auto manager = app.state().try_get<managers::audio::AudioRecordingManager>();
  // Registered by core initialisation before anything can cancel.
  MIRN_CHECK(manager != nullptr);
  bool was_recording = manager->is_recording();
  auto samples = manager->cancel_recording();
  manager->remove_mute();
  if (auto dictation = pipeline_core(app)) {
    pipeline::abort_live(*dictation);
  } else {
    if (auto router = app.state().try_get<pipeline::StreamRouter>()) router->close();
    // No dictation yet, but a history row pasted again may be on its way or watched.
    if (auto context = dictation_context(app)) actions::retire_deliveries(*context);
  }
  tray_set_state(app, 0);
  if (auto display = capsule_display(app)) display->hide_recording_overlay();
  if (auto coordinator = app.state().try_get<transcription_coordinator::TranscriptionCoordinator>()) {
    coordinator->notify_cancel(was_recording);
  }
  LOG_INFO("Operation cancellation completed - returned to idle state");
  if (!was_recording) return std::nullopt;
  return samples;
}

void cancel_current_operation(framework::App& app) {
  (void)cancel_and_take_samples(app);
}

}  // namespace lib
