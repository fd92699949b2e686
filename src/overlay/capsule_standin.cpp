/*
 * Turns dictation steps into events for the capsule page and into tray states. Events go out at
 * once, except that hide_after leaves one timer on the clock. A mutex guards that timer's id, so a
 * show, a newer delay or the destructor can cancel it. App, clock and state are held by reference
 * and have to outlive the object.
 */
#include "overlay/capsule_standin.hpp"

#include <mutex>
#include <optional>
#include <string>

#include "actions/dictation_state.hpp"
#include "bridge/command_id.hpp"
#include "bridge/events.hpp"
#include "framework/app.hpp"
#include "framework/invoke.hpp"
#include "managers/history/history_manager.hpp"
#include "tray/tray_state.hpp"

namespace overlay {

namespace {

namespace names = bridge::event_names;

// The payload must already be JSON text, so a plain string goes through json_string first. A
// failed send is dropped.
void emit_to_capsule(framework::App& app, std::string_view event, const std::string& payload) {
  (void)app.emit_to(std::string(bridge::OVERLAY_LABEL), std::string(event), payload);
}

class CapsuleEvents final : public actions::Capsule {
 public:
  CapsuleEvents(framework::App& app, utils::Clock& clock, actions::DictationState& state)
      : app_(app), clock_(clock), state_(state) {}
  // The timer's callback holds a bare `this`, so a pending hide has to be cancelled before the
  // members go.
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
    emit_to_capsule(app_, names::SHOW_OVERLAY, framework::json_string(std::string(mode)));
  }
  void hide_after(std::chrono::milliseconds delay) override {
    std::lock_guard lock(mutex_);
    // Replaces a pending hide instead of adding a second: 500 ms asked for at 0 and again at 200
    // hides at 700.
    cancel_hide_locked();
    pending_hide_ = clock_.call_at(clock_.now() + delay, [this] { hide_recording_overlay(); });
  }
  void hide_recording_overlay() override { emit_to_capsule(app_, names::HIDE_OVERLAY, "null"); }
  void emit_recording_ready() override {
    if (state_.OVERLAY_ENABLED.load() || state_.PET_WIDGET_SESSION.load()) {
      emit_to_capsule(app_, names::RECORDING_READY, "null");
    }
  }
  void release_panel_from_pet() override {}
  void set_tray_state(actions::TrayState state) override {
    if (auto tray = app_.state().try_get<tray::TrayState>()) {
      // Cast by number, so both enums must give the same state the same value.
      tray::set_state(*tray, static_cast<tray::Activity>(static_cast<int>(state)));
    }
  }
  // The history subsystem is not in the app yet: there is no latest text.
  std::optional<std::string> latest_transcript() override {
    auto history = app_.state().try_get<managers::history::HistoryManager>();
    if (!history) return std::nullopt;
    auto latest = history->get_latest_completed_entry();
    if (!latest || !*latest) return std::nullopt;
    // A post-processed text wins whenever it is present, even if it is empty; otherwise the raw
    // transcription is answered.
    return (*latest)->post_processed_text.value_or((*latest)->transcription_text);
  }

 private:
  void cancel_hide_locked() {
    if (pending_hide_) clock_.cancel(*pending_hide_);
    pending_hide_.reset();
  }

  framework::App& app_;
  utils::Clock& clock_;
  actions::DictationState& state_;
  std::mutex mutex_;
  std::optional<utils::Clock::CallId> pending_hide_;
};

}  // namespace

std::unique_ptr<actions::Capsule> install_dictation_capsule(framework::App& app, utils::Clock& clock,
                                                            actions::DictationState& state) {
  return std::make_unique<CapsuleEvents>(app, clock, state);
}

}  // namespace overlay
