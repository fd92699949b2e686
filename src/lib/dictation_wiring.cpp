#include "lib/dictation_wiring.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "actions/action_map.hpp"
#include "actions/capsule.hpp"
#include "actions/context.hpp"
#include "actions/delivery.hpp"
#include "actions/pipeline.hpp"
#include "actions/recording_manager.hpp"
#include "actions/shell.hpp"
#include "actions/shortcuts.hpp"
#include "audio_feedback/sounds.hpp"
#include "chord/chord.hpp"
#include "delivery/install.hpp"
#include "framework/app.hpp"
#include "lib/cancel.hpp"
#include "lib/core_init.hpp"
#include "lib/main_window.hpp"
#include "lib/startup_services.hpp"
#include "logging/log.hpp"
#include "managers/audio/recording_manager.hpp"
#include "managers/history/history_manager.hpp"
#include "overlay/flags.hpp"
#include "pipeline/launch.hpp"
#include "pipeline/stream_router.hpp"
#include "platform/paths.hpp"
#include "platform/permissions.hpp"
#include "runtime/runtime.hpp"
#include "settings/store.hpp"
#include "telemetry/buffer.hpp"
#include "transcription_coordinator/coordinator.hpp"
#include "tray/tray_state.hpp"
#include "utils/check.hpp"

namespace lib {

namespace {

using managers::audio::AudioRecordingManager;
using transcription_coordinator::TranscriptionCoordinator;

// Registered by core initialisation before any key or command can reach a dictation.
std::shared_ptr<AudioRecordingManager> recording_manager(framework::App& app) {
  auto manager = app.state().try_get<AudioRecordingManager>();
  MIRN_CHECK(manager != nullptr);
  return manager;
}

void emit_to_capsule(framework::App& app, const char* event, const std::string& payload) {
  (void)app.emit_to(OVERLAY_LABEL, event, payload);
}

void set_tray_activity(framework::App& app, tray::Activity activity) {
  if (auto state = app.state().try_get<tray::TrayState>()) tray::set_state(*state, activity);
}

class AppShell final : public actions::Shell {
 public:
  explicit AppShell(framework::App& app) : app_(app) {}
  void emit(std::string_view event, std::string payload_json) override {
    (void)app_.emit(std::string(event), payload_json);
  }
  std::optional<std::vector<float>> cancel_and_take_samples() override { return utils::cancel_and_take_samples(app_); }
  void run_on_main(std::function<void()> fn) override { app_.run_on_main(std::move(fn)); }
  void show_main_window() override { lib::show_main_window(app_); }
  std::string app_name() override { return app_.context().product_name; }
  bool accessibility_trusted() override { return app_.platform().permissions.accessibility_trusted(); }
  void record_event(telemetry::TelemetryEvent event) override { telemetry::event(std::move(event)); }
  // After-paste learning comes with the history subsystem: nothing watches yet.
  void advance_learn_generation() override {}

 private:
  framework::App& app_;
};

// The shortcut handler's routing of a binding's press and release. The shortcut engine
// itself (registered bindings, the cancel key, the modifier state, hotkey parsing) is not
// in the app yet: no binding is registered, so only the in-window try reaches here.
class ShortcutHandler final : public actions::Shortcuts {
 public:
  explicit ShortcutHandler(framework::App& app) : app_(app) {}
  void attach(actions::Context& ctx) { ctx_ = &ctx; }

  void register_cancel_shortcut() override {}
  void unregister_cancel_shortcut() override {}
  // Without a parser no text is known to be a hotkey: a chord is never armed for one.
  std::optional<bool> hotkey_has_key(const std::string&) override { return std::nullopt; }
  bool modifiers_held() override { return false; }
  bool bindings_initialised() override { return false; }

  void handle_shortcut_event(const std::string& binding_id, const std::string& shortcut, bool pressed) override {
    static constexpr std::array<std::string_view, 5> COORDINATOR_BINDINGS = {
        "transcribe", "transcribe_2", "transcribe_3", "command", "transcribe_with_post_process"};
    const settings::AppSettings settings = settings_store(app_).get_settings();
    if (std::find(COORDINATOR_BINDINGS.begin(), COORDINATOR_BINDINGS.end(), binding_id) != COORDINATOR_BINDINGS.end()) {
      auto coordinator = app_.state().try_get<TranscriptionCoordinator>();
      if (!coordinator) {
        LOG_WARN("TranscriptionCoordinator is not initialized");
        return;
      }
      coordinator->send_input(binding_id, shortcut, pressed, settings.shortcut_activation, settings.hold_threshold_ms);
      return;
    }
    actions::ShortcutAction* action = actions::action_for(binding_id);
    if (!action) {
      LOG_WARN("No action defined in ACTION_MAP for shortcut ID '{}'. Shortcut: '{}', Pressed: {}", binding_id,
               shortcut, pressed);
      return;
    }
    if (binding_id == "cancel") {
      if (pressed && recording_manager(app_)->is_recording()) action->start(*ctx_, binding_id, shortcut);
      return;
    }
    if (pressed) {
      action->start(*ctx_, binding_id, shortcut);
    } else {
      action->stop(*ctx_, binding_id, shortcut);
    }
  }

 private:
  framework::App& app_;
  actions::Context* ctx_ = nullptr;
};

class ManagerRecording final : public actions::RecordingManager {
 public:
  ManagerRecording(framework::App& app, audio_feedback::SoundDeps sounds) : app_(app), sounds_(std::move(sounds)) {}

  std::expected<actions::RecordingStarted, audio_toolkit::audio::CaptureError> try_start_recording(
      const std::string& binding_id) override {
    auto started = recording_manager(app_)->try_start_recording(binding_id);
    if (!started) return std::unexpected(started.error());
    return actions::RecordingStarted{std::move(started->ready), started->epoch};
  }
  bool is_recording() override { return recording_manager(app_)->is_recording(); }
  std::uint64_t recording_epoch() override { return recording_manager(app_)->recording_epoch(); }
  void advance_recording_epoch() override { recording_manager(app_)->advance_recording_epoch(); }
  std::uint64_t cancel_generation() override { return recording_manager(app_)->cancel_generation(); }
  void apply_mute(std::uint64_t epoch) override { recording_manager(app_)->apply_mute(epoch); }
  void remove_mute() override { recording_manager(app_)->remove_mute(); }
  void play_sound(actions::SoundKind kind, settings::SoundTheme theme) override {
    auto which = kind == actions::SoundKind::Start ? audio_feedback::SoundKind::Start : audio_feedback::SoundKind::Stop;
    if (auto path = audio_feedback::sound_path(sounds_, theme, which)) audio_feedback::play_sound(sounds_, *path);
  }

 private:
  framework::App& app_;
  audio_feedback::SoundDeps sounds_;
};

// The live recognition, the transcription and the paste are not in the app yet: a
// stopped recording is taken from the microphone and dropped, and the dictation ends.
class RecordingOnlyPipeline final : public actions::Pipeline {
 public:
  RecordingOnlyPipeline(framework::App& app, runtime::Runtime& rt) : app_(app), rt_(rt) {}

  std::string frontmost_bundle_id() override { return {}; }
  void start(std::shared_ptr<ax::CapturedDestination>, bool) override {}
  void abort_live() override {
    if (auto router = app_.state().try_get<pipeline::StreamRouter>()) pipeline::abort_live(*router);
  }
  void finish_recording(actions::StopRequest request) override {
    bool spawned = rt_.spawn_blocking([&app = app_, request = std::move(request)] {
      transcription_coordinator::ProcessingFinishedGuard finished(app.state());
      auto samples = recording_manager(app)->stop_recording(request.binding_id, request.cancel_generation);
      LOG_WARN("No transcription in this build: {} recorded samples dropped", samples ? samples->size() : 0);
      set_tray_activity(app, tray::Activity::Idle);
      emit_to_capsule(app, "hide-overlay", "null");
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

// The capsule page's events and the tray state. Placing and folding the panel come with
// the overlay subsystem.
class CapsuleEvents final : public actions::Capsule {
 public:
  CapsuleEvents(framework::App& app, utils::Clock& clock) : app_(app), clock_(clock) {}
  ~CapsuleEvents() override {
    std::lock_guard lock(mutex_);
    cancel_hide_locked();
  }

  // A newer show outlives the hide an earlier notice scheduled.
  void show(std::string_view mode) override {
    {
      std::lock_guard lock(mutex_);
      cancel_hide_locked();
    }
    emit_to_capsule(app_, "show-overlay", framework::json_string(std::string(mode)));
  }
  void hide_after(std::chrono::milliseconds delay) override {
    std::lock_guard lock(mutex_);
    cancel_hide_locked();
    pending_hide_ = clock_.call_at(clock_.now() + delay, [this] { hide_recording_overlay(); });
  }
  void hide_recording_overlay() override { emit_to_capsule(app_, "hide-overlay", "null"); }
  void emit_recording_ready() override {
    if (OVERLAY_ENABLED.load() || overlay::PET_WIDGET_SESSION.load()) emit_to_capsule(app_, "recording-ready", "null");
  }
  void release_panel_from_pet() override {}
  void set_tray_state(actions::TrayState state) override {
    set_tray_activity(app_, static_cast<tray::Activity>(static_cast<int>(state)));
  }
  std::optional<std::string> latest_transcript() override {
    auto history = app_.state().try_get<managers::history::HistoryManager>();
    if (!history) return std::nullopt;
    auto latest = history->get_latest_completed_entry();
    if (!latest || !*latest) return std::nullopt;
    return (*latest)->post_processed_text.value_or((*latest)->transcription_text);
  }

 private:
  void cancel_hide_locked() {
    if (pending_hide_) clock_.cancel(*pending_hide_);
    pending_hide_.reset();
  }

  framework::App& app_;
  utils::Clock& clock_;
  std::mutex mutex_;
  std::optional<utils::Clock::CallId> pending_hide_;
};

audio_feedback::SoundDeps sound_deps(framework::App& app, CoreDeps& deps) {
  auto& paths = app.platform().paths;
  return audio_feedback::SoundDeps{deps.audio, settings_store(app), platform::app_data_dir(paths),
                                   platform::resources_dir(paths)};
}

// Everything the coordinator and the dictation commands borrow, in one object for the
// run. The coordinator is the last member: its thread ends before the rest goes.
struct DictationParts {
  DictationParts(framework::App& app, CoreDeps& deps)
      : shell(app),
        shortcuts(app),
        recording(app, sound_deps(app, deps)),
        pipeline(app, deps.runtime),
        capsule(app, deps.clock),
        delivery(::delivery::install(app, settings_store(app), shell, capsule, deps.clock,
                                   [&rt = deps.runtime](std::function<void()> job) {
                                     if (!rt.spawn_blocking(std::move(job))) LOG_ERROR("probe not started: the runtime is shutting down");
                                   })),
        ctx{deps.clock,
            [&app] { return settings_store(app).get_settings(); },
            [&rt = deps.runtime](std::function<void()> job) {
              if (!rt.spawn_blocking(std::move(job))) LOG_ERROR("job not started: the runtime is shutting down");
            },
            shell,
            shortcuts,
            recording,
            pipeline,
            *delivery,
            capsule},
        dispatch(ctx) {
    shortcuts.attach(ctx);
  }

  AppShell shell;
  ShortcutHandler shortcuts;
  ManagerRecording recording;
  RecordingOnlyPipeline pipeline;
  CapsuleEvents capsule;
  std::unique_ptr<actions::Delivery> delivery;
  actions::Context ctx;
  actions::CoordinatorDispatch dispatch;
  std::unique_ptr<TranscriptionCoordinator> coordinator;
};

}  // namespace

void start_transcription_coordinator(framework::App& app, CoreDeps& deps) {
  auto parts = std::make_shared<DictationParts>(app, deps);
  parts->coordinator = std::make_unique<TranscriptionCoordinator>(parts->dispatch, deps.clock, chord::detector());
  // The coordinator is shared under the parts' ownership, so whoever holds it keeps what
  // its thread calls alive.
  std::shared_ptr<TranscriptionCoordinator> coordinator(parts, parts->coordinator.get());
  app.state().manage(parts);
  app.state().manage(std::move(coordinator));
}

actions::Context* dictation_context(framework::App& app) {
  auto parts = app.state().try_get<DictationParts>();
  return parts ? &parts->ctx : nullptr;
}

}  // namespace lib
