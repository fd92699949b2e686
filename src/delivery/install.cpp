/*
 * Connects delivery to the running application and hands out the object through which dictation
 * uses it. AppNeighbours gives the core its access to the main loop, windows, capsule and
 * telemetry, while AppDelivery offers dictation the capture of a destination and the delayed
 * paste. install builds the neighbours before the core that refers to them, registers an exit hook
 * that joins the delivery threads, and installs the settings commands when a dispatcher is
 * present. The neighbours refer to the application's services without owning them, so those must
 * outlive delivery.
 */
#include "delivery/install.hpp"

#include "actions/capsule.hpp"
#include "actions/delivery.hpp"
#include "actions/dictation_state.hpp"
#include "actions/shell.hpp"
#include "bridge/dispatcher.hpp"
#include "delivery/core.hpp"
#include "delivery/delivery_threads.hpp"
#include "delivery/destination.hpp"
#include "delivery/probes.hpp"
#include "delivery/settings_commands.hpp"
#include "framework/app.hpp"
#include "learn/learn.hpp"
#include "logging/log.hpp"
#include "platform/app_loop.hpp"
#include "platform/windows.hpp"
#include "platform/workspace.hpp"
#include "settings/store.hpp"
#include "telemetry/buffer.hpp"

namespace delivery {

namespace {

// The pasted-into field as the learning watcher reads it back.
class LearnDestination final : public learn::Destination {
 public:
  // The destination must not be null, because ready() dereferences it unchecked; learn_after_paste
  // filters null out before constructing this.
  LearnDestination(platform::Accessibility& ax, std::shared_ptr<const delivery::Destination> destination)
      : ax_(ax), destination_(std::move(destination)) {}
  std::optional<std::string> value() override {
    if (!ready()) return std::nullopt;
    return destination_value(ax_, *destination_);
  }
  bool ready() override {
    // Anything but Ready makes the field unreadable to the watcher, including a moved focus or a
    // field that has become secure.
    return check_destination(ax_, destination_->element, destination_->window) == DestinationCheck::Ready;
  }

 private:
  platform::Accessibility& ax_;
  std::shared_ptr<const delivery::Destination> destination_;
};

// Mostly forwards calls. The application's services are held by reference, while the dictation
// state is shared and the hooks are owned.
class AppNeighbours final : public Neighbours {
 public:
  AppNeighbours(framework::App& app, settings::SettingsStore& store, actions::Shell& shell, actions::Capsule& capsule,
                telemetry::Buffer& telemetry, std::shared_ptr<actions::DictationState> state, AppHooks hooks)
      : app_(app),
        store_(store),
        shell_(shell),
        capsule_(capsule),
        telemetry_(telemetry),
        state_(std::move(state)),
        hooks_(std::move(hooks)) {}

  // False means the loop did not accept the task, so it will not run. The chunk thread uses this
  // to avoid waiting for an answer that cannot come.
  bool post_to_main(std::function<void()> fn) override {
    return app_.platform().loop.post(std::move(fn)).has_value();
  }
  bool emit(std::string_view event, const std::string& payload_json) override {
    return app_.emit(std::string(event), payload_json).has_value();
  }
  void show_main_window() override { shell_.show_main_window(); }
  // Puts this application out of the way so that another one can come to the front before the
  // delayed paste reads which it is.
  void hide_for_paste() override {
    if (app_.platform().windows.exists("main")) (void)app_.platform().windows.hide("main");
    // An accessory application has no Dock icon, so the policy is changed only while the tray icon
    // is shown as another way in.
    if (store_.get_settings().show_tray_icon) {
      (void)app_.platform().loop.set_activation_policy(platform::ActivationPolicy::Accessory);
    }
    app_.platform().desktop.workspace.hide_own_app();
  }
  // The capsule shows the notice; its copy chip copies the full text.
  void show_copy_notice(const std::string& notice, const std::string& text, bool copyable) override {
    capsule_.show_copy_notice(notice, text, copyable);
  }
  void show_notice(const std::string& notice) override { capsule_.show_notice(notice); }
  void set_tray_idle() override { capsule_.set_tray_state(actions::TrayState::Idle); }
  // Translates the core's text names into typed telemetry events. The strings must match exactly:
  // an unlisted name, or paste_failed without a reason, is logged and not recorded.
  void telemetry_event(std::string_view name, std::optional<std::string_view> reason) override {
    if (name == "app_switched_before_paste") {
      telemetry_.event(telemetry::AppSwitchedBeforePaste{});
      return;
    }
    if (name != "paste_failed" || !reason) {
      LOG_WARN("usage event not recorded: {}", name);
      return;
    }
    static constexpr std::pair<std::string_view, telemetry::PasteFailReason> REASONS[] = {
        {"no_receipt", telemetry::PasteFailReason::NoReceipt},
        {"secure_field", telemetry::PasteFailReason::SecureField},
        {"no_text_field", telemetry::PasteFailReason::NoTextField},
        {"no_accessibility", telemetry::PasteFailReason::NoAccessibility}};
    for (const auto& [text, kind] : REASONS) {
      // A reason that is not in the table records no event.
      if (*reason == text) telemetry_.event(telemetry::PasteFailed{kind});
    }
  }
  void telemetry_once(std::string_view key, std::string_view name) override {
    // The key is passed on to the telemetry buffer; other names are ignored.
    if (name == "first_paste") telemetry_.once(key, telemetry::FirstPaste{});
  }
  void begin_span(telemetry::Span span, utils::Clock::Instant released) override {
    telemetry_.begin_span(std::move(span), released);
  }
  void record_span(telemetry::Span span) override { telemetry_.record_span(std::move(span)); }
  void finish_span(std::optional<utils::Clock::Instant> at, bool receipt) override { telemetry_.finish_span(at, receipt); }
  void learn_after_paste(const std::string& text, std::shared_ptr<const Destination> destination) override {
    // Without a captured field there is nothing to read back, so no watcher is started.
    if (!destination) return;
    hooks_.learn_after_paste(
        text, std::make_shared<LearnDestination>(app_.platform().desktop.accessibility, std::move(destination)));
  }
  void classify_destination_app(const std::string& bundle_id) override { hooks_.classify_destination_app(bundle_id); }
  // Supplies both the count stored after a paste and the one it is later compared with, so the two
  // must come from the same counter.
  std::uint64_t input_event_count() override { return state_->chord.event_count(); }

 private:
  framework::App& app_;
  settings::SettingsStore& store_;
  actions::Shell& shell_;
  actions::Capsule& capsule_;
  telemetry::Buffer& telemetry_;
  std::shared_ptr<actions::DictationState> state_;
  AppHooks hooks_;
};

// An empty handle that satisfies the interface. The probe's result travels through the slot in
// CapturedDestination, not through this object.
class CaptureProbe final : public actions::DestinationProbe {};

class AppDelivery final : public actions::Delivery {
 public:
  AppDelivery(std::shared_ptr<Core> core, std::function<void(std::function<void()>)> spawn)
      : core_(std::move(core)), spawn_(std::move(spawn)) {}

  std::shared_ptr<CapturedDestination> new_destination() override {
    // Reads the frontmost application during this call, so it has to be made when the dictation
    // starts and not later.
    return std::make_shared<CapturedDestination>(CapturedDestination::make_default(core_->desktop.workspace));
  }
  std::shared_ptr<actions::DestinationProbe> start_probe(std::shared_ptr<CapturedDestination> destination) override {
    if (destination) {
      // The capture runs through the injected spawn function, and the closure shares ownership of
      // the core and the destination, so both last until it finishes. Readers wait on the slot for
      // the result.
      spawn_([core = core_, destination] { capture_destination(*core, *destination); });
    }
    return std::make_shared<CaptureProbe>();
  }
  // Passes false for unhide, since this path, unlike the history paste, has not hidden the
  // application beforehand.
  void paste_soon(std::string text) override { delivery::paste_soon(core_, std::move(text), false); }

 private:
  std::shared_ptr<Core> core_;
  std::function<void(std::function<void()>)> spawn_;
};

// Keeps the neighbours alive with the core.
struct Parts {
  // Declared before the core so that it is destroyed after it: members go in reverse order, and
  // the core holds a reference to this object.
  std::unique_ptr<AppNeighbours> neighbours;
  std::shared_ptr<Core> core;
};

}  // namespace

Installed install(framework::App& app, settings::SettingsStore& store, actions::Shell& shell, actions::Capsule& capsule,
                  utils::Clock& clock, telemetry::Buffer& telemetry, std::shared_ptr<actions::DictationState> state,
                  std::function<void(std::function<void()>)> spawn_blocking, AppHooks hooks) {
  // Copied out first, because hooks is moved into the neighbours two lines further down.
  auto* dispatcher = hooks.dispatcher;
  auto parts = std::make_shared<Parts>();
  // The state is copied here and moved only into the core below, so both share the same dictation
  // state and see the same generation and event counter.
  parts->neighbours = std::make_unique<AppNeighbours>(app, store, shell, capsule, telemetry, state, std::move(hooks));
  // Settings are fetched through a callback at each use, so the core sees later changes. The
  // callback captures the store by reference.
  parts->core = std::make_shared<Core>(
      app.platform().desktop, app.platform().clipboard, clock, *parts->neighbours,
      [&store] { return store.get_settings(); }, app.context().identifier);
  parts->core->state = std::move(state);
  // Delivery threads reach the desktop, the clipboard and the neighbours, which end with
  // the app: they are waited for at exit (each of their waits is bounded).
  app.add_exit_hook([weak = std::weak_ptr<Core>(parts->core)] {
    // A weak pointer keeps the hook from prolonging the core's life; if the core is already gone
    // there is nothing to join.
    if (auto core = weak.lock()) core->threads.join_all();
  });
  if (dispatcher) {
    install_settings_commands(*dispatcher, store, parts->core);
  } else {
    LOG_WARN("delivery settings commands not installed: no command dispatch");
  }
  // An aliasing pointer: it points to the core but shares ownership of Parts, so whoever holds it
  // also keeps the neighbours alive.
  std::shared_ptr<Core> core(parts, parts->core.get());
  return Installed{std::make_unique<AppDelivery>(parts->core, std::move(spawn_blocking)), std::move(core)};
}

}  // namespace delivery
