#pragma once
// What a live dictation needs of the running app: the capsule and tray, events to the
// pages, the shell's cancel and main window, the accessibility probes, the recording
// manager's stop, delivery, statistics and the coordinator. Runs over stored audio have
// no host and show nothing. The running app implements it over its subsystems; tests
// implement it with a recorder of calls.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/buffer.hpp"
#include "telemetry/event.hpp"
#include "utils/clock.hpp"

namespace delivery {
struct CapturedDestination;
struct Destination;
}  // namespace delivery

namespace pipeline {

enum class Tray { Idle = 0, Recording = 1, Transcribing = 2 };
enum class Delivered { Handled = 0, Pasted = 1, InApp = 2 };

struct DeliverArgs {
  std::string text;
  std::string destination_bundle_id;
  std::optional<telemetry::Span> span;
  utils::Clock::Instant key_up{};
  std::shared_ptr<const delivery::Destination> destination;
  std::optional<std::string> selection;
  // Off: the text never joins the previous paste (a delivery outside a normal dictation).
  bool may_join = true;
};

class Host {
 public:
  virtual ~Host() = default;

  // --- pages and capsule (any thread) -----------------------------------------------
  // To every window; a failed emit is ignored.
  virtual void emit(std::string_view event, std::string payload_json) = 0;
  // "overlay-notice" with the text, the capsule in notice mode, hidden again 2400 ms later.
  virtual void show_notice(const std::string& text) = 0;
  virtual void set_offline(bool offline) = 0;
  virtual void show_listening_overlay(bool ready) = 0;
  virtual void hide_recording_overlay() = 0;
  virtual void set_tray(Tray state) = 0;
  // Main thread (delivery outcomes). The done card, with the chip that copies the text
  // when `copy_chip`; the notice with a preview of the text, copied by its chip when
  // `copyable`.
  virtual void show_done(const std::string& text, bool copy_chip) = 0;
  virtual void show_copy_notice(const std::string& notice, const std::string& text, bool copyable) = 0;

  // --- shell -------------------------------------------------------------------------
  virtual void cancel_current_operation() = 0;
  // Paste steps and after-paste learning of the aborted dictation stop.
  virtual void abort_generations() = 0;
  virtual void show_main_window() = 0;
  virtual bool accessibility_trusted() = 0;
  virtual bool in_app_try() = 0;
  virtual bool pet_widget_session() = 0;
  virtual bool polish_off() = 0;
  virtual bool chord_interrupted() = 0;
  // The version of a downloaded update waiting to be installed.
  virtual std::optional<std::string> update_ready() = 0;
  virtual void record_event(telemetry::TelemetryEvent event) = 0;
  virtual bool post_to_main(std::function<void()> fn) = 0;
  // Asks the coordinator to stop the recording (the cap).
  virtual void force_stop() = 0;
  // Releasing a dictation's processing: the coordinator may start a remembered press.
  virtual void notify_processing_finished() = 0;

  // --- accessibility (blocking; run on the blocking pool) -------------------------------
  virtual bool focused_is_secure() = 0;
  virtual std::optional<std::string> capture_context(const delivery::CapturedDestination& destination) = 0;
  virtual std::optional<std::string> selected_text(const delivery::Destination& destination) = 0;
  virtual bool destination_ready(const delivery::Destination& destination) = 0;

  // --- recording ---------------------------------------------------------------------
  // The binding's recording after the extra buffer, or nothing (another binding, a cancel).
  virtual std::optional<std::vector<float>> stop_recording(const std::string& binding_id,
                                                           std::uint64_t cancel_seen) = 0;
  virtual std::uint64_t cancel_generation() = 0;
  // Whether the microphone records a dictation now. Any thread.
  virtual bool is_recording() = 0;

  // --- the end of a dictation --------------------------------------------------------
  virtual std::optional<std::string> expand_snippet(const std::string& raw, const std::string& text) = 0;
  // Main thread.
  virtual Delivered deliver(DeliverArgs args) = 0;
  // The framework clipboard's plain-text write; a failure is ignored. Main thread.
  virtual void write_clipboard(const std::string& text) = 0;
  // Main thread.
  virtual void record_paste(const std::string& text, std::uint64_t audio_ms, bool pasted) = 0;
  // Main thread: tells the pet that a dictation it hosted is over.
  virtual void pet_dictation_done() = 0;
};

}  // namespace pipeline
