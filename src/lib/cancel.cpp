#include "lib/cancel.hpp"

#include "framework/app.hpp"
#include "lib/startup_services.hpp"
#include "logging/log.hpp"
#include "overlay/display.hpp"
#include "overlay/install.hpp"
#include "managers/audio/recording_manager.hpp"
#include "pipeline/launch.hpp"
#include "shortcut/install.hpp"
#include "shortcut/shortcuts.hpp"
#include "transcription_coordinator/coordinator.hpp"
#include "tray/tray_state.hpp"
#include "utils/check.hpp"

namespace lib {

std::optional<std::vector<float>> cancel_and_take_samples(framework::App& app) {
  LOG_INFO("Initiating operation cancellation...");
  // Never waits for a backend: a cancel press runs on the own engine's manager thread.
  if (auto shortcuts = shortcut::installed(app.state())) shortcuts->unregister_cancel_shortcut();
  auto manager = app.state().try_get<managers::audio::AudioRecordingManager>();
  // Registered by core initialisation before anything can cancel.
  MIRN_CHECK(manager != nullptr);
  bool was_recording = manager->is_recording();
  auto samples = manager->cancel_recording();
  manager->remove_mute();
  if (auto router = app.state().try_get<pipeline::StreamRouter>()) pipeline::abort_live(*router);
  if (auto tray_state = app.state().try_get<tray::TrayState>()) tray::set_state(*tray_state, tray::Activity::Idle);
  if (auto display = overlay::display_of(app)) display->hide_recording_overlay();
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
