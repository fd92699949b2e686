/*
 * Turns the pipeline's calls into calls on the running app, so that a dictation can show its
 * progress, stop the recording, deliver its text and note the outcome. Calls about the capsule,
 * shell, recording and session flags go through the dictation context, fetched anew each time; the
 * rest find their subsystem through the app's state container or its platform. A lookup that finds
 * nothing ends in an empty result, a default or no action. The host keeps no dictation state of
 * its own, only the app reference and the function that answers the context.
 */
#include "lib/dictation_host.hpp"

#include "actions/capsule.hpp"
#include "actions/context.hpp"
#include "actions/dictation_state.hpp"
#include "actions/recording_manager.hpp"
#include "actions/shell.hpp"
#include "actions/transcribe_action.hpp"
#include "commands/local_data/install.hpp"
#include "delivery/core.hpp"
#include "delivery/deliver.hpp"
#include "delivery/destination.hpp"
#include "delivery/install.hpp"
#include "delivery/probes.hpp"
#include "framework/app.hpp"
#include "lib/dictation_wiring.hpp"
#include "lib/local_data_wiring.hpp"
#include "lib/tray_wiring.hpp"
#include "managers/audio/recording_manager.hpp"
#include "pipeline/host.hpp"
#include "platform/clipboard.hpp"
#include "platform/facilities.hpp"
#include "roam/pet.hpp"
#include "stats/commands.hpp"
#include "transcription_coordinator/coordinator.hpp"
#include "tray/tray.hpp"

namespace lib {

namespace {

using pipeline::Delivered;
using pipeline::DeliverArgs;
using pipeline::Tray;

// Holds a function instead of a context reference because the host is built before the context.
// The constructor must therefore only store it; calling it there would reach an object that does
// not exist yet.
class AppHost final : public pipeline::Host {
 public:
  AppHost(framework::App& app, std::function<actions::Context&()> context) : app_(app), context_(std::move(context)) {}

  void emit(std::string_view event, std::string payload_json) override {
    (void)app_.emit(std::string(event), payload_json);
  }
  void show_notice(const std::string& text) override { ctx().capsule.show_notice(text); }
  void set_offline(bool offline) override { ctx().capsule.set_offline(offline); }
  void show_listening_overlay(bool ready) override { actions::show_listening_overlay(ctx(), ready); }
  void hide_recording_overlay() override { ctx().capsule.hide_recording_overlay(); }
  // The cast carries the bare number across, so pipeline::Tray and actions::TrayState must give
  // the same states the same values. Reordering one of them alone would show the wrong icon
  // without a compile error.
  void set_tray(Tray state) override { ctx().capsule.set_tray_state(static_cast<actions::TrayState>(state)); }
  void show_done(const std::string& text, bool copy_chip) override { ctx().capsule.show_done(text, copy_chip); }
  void show_copy_notice(const std::string& notice, const std::string& text, bool copyable) override {
    ctx().capsule.show_copy_notice(notice, text, copyable);
  }

  void cancel_current_operation() override { (void)ctx().shell.cancel_and_take_samples(); }
  void abort_generations() override { actions::retire_deliveries(ctx()); }
  void show_main_window() override { ctx().shell.show_main_window(); }
  bool accessibility_trusted() override { return ctx().shell.accessibility_trusted(); }
  bool in_app_try() override { return ctx().state.IN_APP_TRY.load(); }
  bool pet_widget_session() override { return ctx().state.PET_WIDGET_SESSION.load(); }
  bool polish_off() override { return ctx().state.POLISH_OFF.load(); }
  bool chord_interrupted() override { return ctx().state.chord.interrupted(); }
  std::optional<std::string> update_ready() override {
    auto rt = tray_runtime(app_);
    return rt ? tray::update_ready(*rt) : std::nullopt;
  }
  void record_event(telemetry::TelemetryEvent event) override { ctx().shell.record_event(std::move(event)); }
  // False means the loop did not accept the function, so a caller must not wait for its effect.
  bool post_to_main(std::function<void()> fn) override { return app_.platform().loop.post(std::move(fn)).has_value(); }
  void force_stop() override {
    if (auto coordinator = app_.state().try_get<transcription_coordinator::TranscriptionCoordinator>()) {
      coordinator->force_stop();
    }
  }
  // The guard lives only for this call: it is built and then destroyed as the method returns. It
  // is given a lookup, not a coordinator, so the container is asked only when the guard calls it.
  void notify_processing_finished() override {
    transcription_coordinator::ProcessingFinishedGuard finished(
        [&app = app_] { return app.state().try_get<transcription_coordinator::TranscriptionCoordinator>(); });
  }

  bool focused_is_secure() override { return delivery::focused_is_secure(app_.platform().desktop.accessibility); }
  std::optional<std::string> capture_context(const delivery::CapturedDestination& destination) override {
    auto core = delivery_core(app_);
    return core ? delivery::capture_context(*core, destination) : std::nullopt;
  }
  std::optional<std::string> selected_text(const delivery::Destination& destination) override {
    return delivery::selected_text(app_.platform().desktop.accessibility, destination);
  }
  // Ready alone counts as true; whatever else the check answers becomes false, so the caller
  // cannot tell the reasons apart.
  bool destination_ready(const delivery::Destination& destination) override {
    return delivery::check_destination(app_.platform().desktop.accessibility, destination.element,
                                       destination.window) == delivery::DestinationCheck::Ready;
  }

  // An empty result has two sources that look alike to the caller: no recording manager is
  // registered, or the manager itself returned none.
  std::optional<std::vector<float>> stop_recording(const std::string& binding_id, std::uint64_t cancel_seen) override {
    auto manager = app_.state().try_get<managers::audio::AudioRecordingManager>();
    return manager ? manager->stop_recording(binding_id, cancel_seen) : std::nullopt;
  }
  std::uint64_t cancel_generation() override { return ctx().recording.cancel_generation(); }
  bool is_recording() override { return ctx().recording.is_recording(); }

  std::optional<std::string> expand_snippet(const std::string& raw, const std::string& text) override {
    auto parts = local_data(app_);
    if (!parts) return std::nullopt;
    return commands::local_data::expand_snippet(*parts, raw, text);
  }
  Delivered deliver(DeliverArgs args) override {
    auto core = delivery_core(app_);
    // With no delivery core there is nothing to hand the text to, and the call ends as Handled.
    if (!core) return Delivered::Handled;
    delivery::DeliveryRequest request;
    request.text = std::move(args.text);
    request.captured_bundle_id = std::move(args.destination_bundle_id);
    // Joining needs the caller's permission, no command mode and no pet widget session: may_join
    // true with COMMAND_MODE true gives false. The flags are read here, at delivery, so a change
    // made during the dictation still counts.
    request.may_join = args.may_join && !ctx().state.COMMAND_MODE.load() && !ctx().state.PET_WIDGET_SESSION.load();
    request.destination = std::move(args.destination);
    request.expected_selection = std::move(args.selection);
    request.span = std::move(args.span);
    request.released = args.key_up;
    // Another cast by number: Delivered must keep the same values as the result type of
    // delivery::deliver.
    return static_cast<Delivered>(delivery::deliver(core, std::move(request)));
  }
  void write_clipboard(const std::string& text) override { (void)app_.platform().clipboard.write_text(text); }
  void record_paste(const std::string& text, std::uint64_t speak_ms, bool counted) override {
    if (auto stats_deps = app_.state().try_get<stats::StatsDeps>())
      stats::record_paste(*stats_deps, text, speak_ms, counted);
  }
  void pet_dictation_done() override {
    if (auto pet = app_.state().try_get<roam::Pet>()) {
      pet->send(roam::RoamMsg{.kind = roam::RoamMsg::Kind::Input, .input = roam::brain::input::DictationDone{}});
    }
  }

 private:
  // A reference cannot say that the context is missing, so nothing may come through here until the
  // context is built.
  actions::Context& ctx() { return context_(); }

  framework::App& app_;
  std::function<actions::Context&()> context_;
};

}  // namespace

std::unique_ptr<pipeline::Host> make_dictation_host(framework::App& app, std::function<actions::Context&()> context) {
  return std::make_unique<AppHost>(app, std::move(context));
}

}  // namespace lib
