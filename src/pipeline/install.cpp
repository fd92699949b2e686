#include "pipeline/install.hpp"

#include <mutex>

#include <nlohmann/json.hpp>

#include "actions/capsule.hpp"
#include "actions/context.hpp"
#include "actions/dictation_state.hpp"
#include "actions/recording_manager.hpp"
#include "actions/shell.hpp"
#include "actions/transcribe_action.hpp"
#include "api/api.hpp"
#include "commands/local_data/install.hpp"
#include "delivery/core.hpp"
#include "delivery/deliver.hpp"
#include "delivery/destination.hpp"
#include "delivery/install.hpp"
#include "delivery/probes.hpp"
#include "framework/app.hpp"
#include "logging/log.hpp"
#include "managers/audio/recording_manager.hpp"
#include "managers/history/history_manager.hpp"
#include "pipeline/app_events.hpp"
#include "pipeline/core.hpp"
#include "pipeline/esc_undo.hpp"
#include "pipeline/host.hpp"
#include "pipeline/offline.hpp"
#include "pipeline/start.hpp"
#include "pipeline/stop_task.hpp"
#include "pipeline/stream_router.hpp"
#include "platform/clipboard.hpp"
#include "platform/facilities.hpp"
#include "platform/udp_reachability.hpp"
#include "queue/root.hpp"
#include "runtime/runtime.hpp"
#include "stats/commands.hpp"
#include "telemetry/buffer.hpp"
#include "transcription_coordinator/coordinator.hpp"
#include "tray/tray.hpp"

namespace pipeline {

namespace {

using namespace std::chrono_literals;

constexpr const char* CAPSULE = "recording_overlay";

std::string json_text(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

class AppHost final : public Host {
 public:
  AppHost(framework::App& app, std::function<actions::Context&()> context) : app_(app), context_(std::move(context)) {}

  void emit(std::string_view event, std::string payload_json) override {
    (void)app_.emit(std::string(event), payload_json);
  }
  void show_notice(const std::string& text) override {
    (void)app_.emit_to(CAPSULE, "overlay-notice", json_text(text));
    ctx().capsule.show("notice");
  }
  void set_offline(bool offline) override {
    (void)app_.emit_to(CAPSULE, "overlay-offline", offline ? "true" : "false");
  }
  void show_listening_overlay(bool ready) override { actions::show_listening_overlay(ctx(), ready); }
  void show_capsule(std::string_view mode) override { ctx().capsule.show(mode); }
  void hide_after(std::chrono::milliseconds delay) override { ctx().capsule.hide_after(delay); }
  void hide_recording_overlay() override { ctx().capsule.hide_recording_overlay(); }
  void set_tray(Tray state) override { ctx().capsule.set_tray_state(static_cast<actions::TrayState>(state)); }
  void show_done(const std::string& text, bool copy_chip) override {
    if (!ctx().state.OVERLAY_ENABLED.load() && !ctx().state.PET_WIDGET_SESSION.load()) {
      ctx().capsule.hide_recording_overlay();
      return;
    }
    // The copy chip is the capsule's own: it copies the text of the last done card.
    (void)copy_chip;
    (void)app_.emit_to(CAPSULE, "overlay-done", json_text(text));
    ctx().capsule.hide_after(2'400ms);
  }
  void show_copy_notice(const std::string& notice, const std::string& text, bool copyable) override {
    nlohmann::json payload = {{"notice", notice}, {"text", text}, {"copyable", copyable}};
    (void)app_.emit_to(CAPSULE, "overlay-copy-notice",
                       payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    show_notice(notice);
    ctx().capsule.hide_after(2'400ms);
  }

  void cancel_current_operation() override { (void)ctx().shell.cancel_and_take_samples(); }
  void abort_generations() override {
    ++ctx().state.DELIVERY_GEN;
    ctx().shell.advance_learn_generation();
  }
  void show_main_window() override { ctx().shell.show_main_window(); }
  bool accessibility_trusted() override { return ctx().shell.accessibility_trusted(); }
  bool in_app_try() override { return ctx().state.IN_APP_TRY.load(); }
  bool pet_widget_session() override { return ctx().state.PET_WIDGET_SESSION.load(); }
  bool polish_off() override { return ctx().state.POLISH_OFF.load(); }
  bool chord_interrupted() override { return ctx().state.chord.interrupted(); }
  std::optional<std::string> update_ready() override { return tray::update_ready(app_); }
  void record_event(telemetry::TelemetryEvent event) override { ctx().shell.record_event(std::move(event)); }
  bool post_to_main(std::function<void()> fn) override { return app_.platform().loop.post(std::move(fn)).has_value(); }
  void force_stop() override {
    if (auto coordinator = app_.state().try_get<transcription_coordinator::TranscriptionCoordinator>()) {
      coordinator->force_stop();
    }
  }
  void notify_processing_finished() override {
    transcription_coordinator::ProcessingFinishedGuard finished(app_.state());
  }

  bool focused_is_secure() override { return ax::focused_is_secure(app_.platform().desktop.accessibility); }
  std::optional<std::string> capture_context(const ax::CapturedDestination& destination) override {
    auto core = ::delivery::core_of(app_);
    return core ? ax::capture_context(*core, destination) : std::nullopt;
  }
  std::optional<std::string> selected_text(const ax::Destination& destination) override {
    return ax::selected_text(app_.platform().desktop.accessibility, destination);
  }
  bool destination_ready(const ax::Destination& destination) override {
    return ax::check_destination(app_.platform().desktop.accessibility, destination.element, destination.window) ==
           ax::DestinationCheck::Ready;
  }

  std::optional<std::vector<float>> stop_recording(const std::string& binding_id, std::uint64_t cancel_seen) override {
    auto manager = app_.state().try_get<managers::audio::AudioRecordingManager>();
    return manager ? manager->stop_recording(binding_id, cancel_seen) : std::nullopt;
  }
  std::uint64_t cancel_generation() override { return ctx().recording.cancel_generation(); }
  bool is_recording() override { return ctx().recording.is_recording(); }

  std::optional<std::string> expand_snippet(const std::string& raw, const std::string& text) override {
    return commands::local_data::expand_snippet(app_, raw, text);
  }
  Delivered deliver(DeliverArgs args) override {
    auto core = ::delivery::core_of(app_);
    if (!core) return Delivered::Handled;
    actions::DeliveryRequest request;
    request.text = std::move(args.text);
    request.captured_bundle_id = std::move(args.destination_bundle_id);
    request.may_join = args.may_join && !ctx().state.COMMAND_MODE.load() && !ctx().state.PET_WIDGET_SESSION.load();
    request.destination = std::move(args.destination);
    request.expected_selection = std::move(args.selection);
    request.span = std::move(args.span);
    request.released = args.key_up;
    return static_cast<Delivered>(actions::deliver(core, std::move(request)));
  }
  void write_clipboard(const std::string& text) override { (void)app_.platform().clipboard.write_text(text); }
  void record_paste(const std::string& text, std::uint64_t speak_ms, bool counted) override {
    stats::record_paste(app_, text, speak_ms, counted);
  }

 private:
  actions::Context& ctx() { return context_(); }

  framework::App& app_;
  std::function<actions::Context&()> context_;
};

// Keeps the host alive with the core for the run. The core is made at the first dictation:
// the web-service client it borrows is set up by start-up after the dictation parts.
struct Installed {
  std::unique_ptr<AppHost> host;
  std::function<std::shared_ptr<Core>()> make;

  Core& get() {
    std::call_once(once_, [this] {
      auto made = make();
      std::lock_guard lock(mutex_);
      core_ = std::move(made);
    });
    return *built();
  }
  std::shared_ptr<Core> built() {
    std::lock_guard lock(mutex_);
    return core_;
  }

 private:
  std::once_flag once_;
  std::mutex mutex_;
  std::shared_ptr<Core> core_;
};

class AppPipeline final : public actions::Pipeline {
 public:
  AppPipeline(framework::App& app, std::shared_ptr<Installed> installed)
      : app_(app), installed_(std::move(installed)) {}

  std::string frontmost_bundle_id() override { return ax::frontmost_bundle_id(app_.platform().desktop.workspace); }
  void start(std::shared_ptr<ax::CapturedDestination> destination, bool command_mode) override {
    pipeline::start(installed_->get(), std::move(destination), command_mode);
  }
  void abort_live() override { pipeline::abort_live(installed_->get()); }
  void finish_recording(actions::StopRequest request) override {
    Core& core = installed_->get();
    runtime::spawn(core.deps.rt, pipeline::finish_recording(core, std::move(request)), "stop task");
  }
  void spawn_esc_undo(std::vector<float> samples, std::string bundle_id_at_cancel, std::string bundle_id_now) override {
    Core& core = installed_->get();
    runtime::spawn(core.deps.rt,
                   esc_undo_transcription(core, std::move(samples), std::move(bundle_id_at_cancel),
                                          std::move(bundle_id_now)),
                   "esc undo");
  }

 private:
  framework::App& app_;
  std::shared_ptr<Installed> installed_;
};

}  // namespace

std::unique_ptr<actions::Pipeline> install_dictation_pipeline(framework::App& app, runtime::Runtime& rt,
                                                              std::function<actions::Context&()> context) {
  auto router = shared_router(app);
  auto installed = std::make_shared<Installed>();
  installed->host = std::make_unique<AppHost>(app, context);
  AppHost* host = installed->host.get();
  installed->make = [&app, &rt, context, router, host] {
    Deps deps{rt,
              utils::real_clock(),
              [context] { return context().settings(); },
              api::API(),
              queue::root(),
              *router,
              [&app] { return app.state().try_get<managers::history::HistoryManager>(); },
              [&app] { return ax::frontmost_bundle_id(app.platform().desktop.workspace); },
              [&app] {
                // A simulated network registered by the test build answers for the real one.
                static platform::UdpReachability udp;
                auto net = app.state().try_get<platform::Reachability>();
                return offline_now(net ? *net : udp);
              },
              &app,
              &app_events(app)};
    return std::make_shared<Core>(std::move(deps), host);
  };
  app.state().manage(installed);
  return std::make_unique<AppPipeline>(app, installed);
}

std::shared_ptr<StreamRouter> shared_router(framework::App& app) {
  if (auto router = app.state().try_get<StreamRouter>()) return router;
  // Two first callers may race; the container keeps the first router for both.
  app.state().manage(std::make_shared<StreamRouter>());
  return app.state().try_get<StreamRouter>();
}

std::shared_ptr<Core> core_of(framework::App& app) {
  auto installed = app.state().try_get<Installed>();
  return installed ? installed->built() : nullptr;
}

std::shared_ptr<Core> built_core(framework::App& app) {
  auto installed = app.state().try_get<Installed>();
  if (!installed) return nullptr;
  (void)installed->get();
  return installed->built();
}

}  // namespace pipeline
