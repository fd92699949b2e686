/*
 * Lets the dictation actions run without a real microphone, pipeline or window. One object
 * implements all six interfaces, and the harness passes it six times into a Context, together with
 * a fake clock, settings, state and a job queue. A test sets the public fields, calls an action,
 * runs the queued jobs and compares the journal. Plain queries and the counters answer from fields
 * without a journal line, so an expected journal lists effects and not the questions asked on the
 * way.
 */
#pragma once
// Fakes of the dictation actions' neighbours: every call lands in one journal, in order,
// and the answers are set by the test.
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "actions/capsule.hpp"
#include "actions/context.hpp"
#include "actions/delivery.hpp"
#include "actions/dictation_state.hpp"
#include "actions/pipeline.hpp"
#include "actions/recording_manager.hpp"
#include "actions/shell.hpp"
#include "actions/shortcuts.hpp"
#include "settings/app_settings.hpp"

namespace actions_test {

using namespace actions;

class FakeNeighbours final : public Shell,
                             public Shortcuts,
                             public RecordingManager,
                             public Pipeline,
                             public Delivery,
                             public Capsule {
 public:
  // Shell
  void emit(std::string_view event, std::string payload) override { log("emit " + std::string(event) + " " + payload); }
  // Hands the samples over once: a second cancel gets an empty optional, which stands for nothing
  // being recorded.
  std::optional<std::vector<float>> cancel_and_take_samples() override {
    log("cancel_and_take_samples");
    return std::exchange(samples_to_cancel, std::nullopt);
  }
  // Runs `fn` at once on the caller's thread, so whatever it logs follows directly after
  // "run_on_main".
  void run_on_main(std::function<void()> fn) override {
    log("run_on_main");
    fn();
  }
  void show_main_window() override { log("show_main_window"); }
  std::string app_name() override { return "mirn"; }
  bool accessibility_trusted() override { return trusted; }
  void record_event(telemetry::TelemetryEvent event) override {
    log("event " + std::string(telemetry::wire_name(event)));
  }
  void advance_learn_generation() override { ++learn_generation; }

  // Shortcuts
  void register_cancel_shortcut() override { log("register_cancel_shortcut"); }
  void unregister_cancel_shortcut() override { log("unregister_cancel_shortcut"); }
  // Gives the three possible answers by name: "pet-widget" is no hotkey at all, "ctrl+space"
  // contains a real key, and anything else, such as "option_right" or "in-app", counts as having
  // none.
  std::optional<bool> hotkey_has_key(const std::string& shortcut) override {
    if (shortcut == "pet-widget") return std::nullopt;
    return shortcut.find("space") != std::string::npos;
  }
  // Locked because a test may release the modifiers from its own thread while a job on another
  // thread polls them.
  bool modifiers_held() override {
    std::lock_guard lock(mutex_);
    return held;
  }
  bool bindings_initialised() override { return initialised; }
  void handle_shortcut_event(const std::string& binding, const std::string& shortcut, bool pressed) override {
    log("shortcut_event " + binding + " " + shortcut + (pressed ? " pressed" : " released"));
  }

  // RecordingManager
  std::expected<RecordingStarted, audio_toolkit::audio::CaptureError> try_start_recording(
      const std::string& binding) override {
    // Logged before the failure check, so the journal shows the attempt even when it fails. A
    // failed start leaves `recording`, `epoch` and `ready_tx` untouched.
    log("try_start_recording " + binding);
    if (start_failure) return std::unexpected(*start_failure);
    auto [tx, rx] = utils::oneshot<audio_toolkit::audio::Ready>();
    // Keeping the sender lets the test decide when, or whether, the microphone goes live.
    ready_tx.emplace(std::move(tx));
    recording = true;
    // The epoch is raised first, so the first recording of a fresh fake carries 1.
    return RecordingStarted{std::move(rx), ++epoch};
  }
  // Nothing in this class sets the flag back to false; a stop shows in the epoch instead.
  bool is_recording() override { return recording; }
  std::uint64_t recording_epoch() override { return epoch; }
  void advance_recording_epoch() override { ++epoch; }
  // A fixed value that a test can recognise in the StopRequest.
  std::uint64_t cancel_generation() override { return 7; }
  // The wording tells whether the caller passed the current epoch or that of a recording already
  // over.
  void apply_mute(std::uint64_t for_epoch) override {
    log(for_epoch == epoch ? "apply_mute" : "apply_mute for an old recording");
  }
  void remove_mute() override { log("remove_mute"); }
  void play_sound(audio_feedback::SoundKind kind, settings::SoundTheme) override {
    log(kind == audio_feedback::SoundKind::Start ? "play start sound" : "play stop sound");
  }

  // Pipeline
  std::string frontmost_bundle_id() override { return frontmost; }
  void start(std::shared_ptr<delivery::CapturedDestination>, bool command_mode) override {
    log(std::string("pipeline start") + (command_mode ? " command" : ""));
  }
  void abort_live() override { log("abort_live"); }
  void finish_recording(StopRequest request) override {
    // Must come before the move, which may empty `binding_id`.
    log("finish_recording " + request.binding_id);
    stop_request = std::move(request);
  }
  void spawn_esc_undo(std::vector<float> samples, std::string at_cancel, std::string now) override {
    log("esc_undo " + std::to_string(samples.size()) + " " + at_cancel + " " + now);
  }

  // Delivery
  std::shared_ptr<delivery::CapturedDestination> new_destination() override { return nullptr; }
  std::shared_ptr<DestinationProbe> start_probe(std::shared_ptr<delivery::CapturedDestination>) override {
    log("start_probe");
    // Not null, so a test can follow the probe from the start into the stop request.
    return std::make_shared<DestinationProbe>();
  }
  void paste_soon(std::string text) override { log("paste_soon " + text); }

  // Capsule
  void show(std::string_view mode) override { log("show " + std::string(mode)); }
  void hide_recording_overlay() override { log("hide_recording_overlay"); }
  void emit_recording_ready() override { log("recording_ready"); }
  void show_notice(const std::string& text) override { log("show_notice " + text); }
  void set_offline(bool offline) override { log(std::string("offline ") + (offline ? "true" : "false")); }
  void show_copy_notice(const std::string& notice, const std::string& text, bool can_copy) override {
    log("show_copy_notice " + notice + " | " + text + (can_copy ? " copyable" : ""));
  }
  void show_done(const std::string& text, bool copyable) override {
    log("show_done " + text + (copyable ? " copyable" : ""));
  }
  void notice_or_hide(const std::optional<std::string>& notice) override {
    log("notice_or_hide " + notice.value_or("(none)"));
  }
  void release_panel_from_pet() override { log("release_panel_from_pet"); }
  // Written as the enumerator's number; tests compare lines such as "tray 2", so reordering
  // TrayState changes what they expect.
  void set_tray_state(TrayState state) override { log("tray " + std::to_string(static_cast<int>(state))); }
  std::optional<std::string> latest_transcript() override { return latest; }

  // Returns a copy taken under the lock, so the caller can compare it while another thread goes on
  // logging.
  std::vector<std::string> journal() {
    std::lock_guard lock(mutex_);
    return journal_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    journal_.clear();
  }
  void set_held(bool value) {
    std::lock_guard lock(mutex_);
    held = value;
  }

  // Test controls.
  std::optional<std::vector<float>> samples_to_cancel;
  std::optional<audio_toolkit::audio::CaptureError> start_failure;
  // Empty until a start succeeds; sending Ready through it makes the microphone live.
  std::optional<utils::OneshotSender<audio_toolkit::audio::Ready>> ready_tx;
  std::optional<StopRequest> stop_request;
  std::optional<std::string> latest;
  std::string frontmost = "com.example.editor";
  std::uint64_t epoch = 0;
  int learn_generation = 0;
  bool recording = false;
  bool trusted = true;
  bool initialised = true;

 private:
  void log(std::string entry) {
    std::lock_guard lock(mutex_);
    journal_.push_back(std::move(entry));
  }
  // Guards `journal_` and `held`. The public fields have no lock, so set them before a second
  // thread runs.
  std::mutex mutex_;
  std::vector<std::string> journal_;
  bool held = false;
};

// A context over the fakes; spawned jobs wait in `jobs` until the test runs them.
struct Harness {
  Harness() { settings = settings::get_default_settings(); }
  // Runs jobs in the order they were spawned. Each is taken off the queue before it runs, so a job
  // may spawn others, and those run in the same call.
  void run_jobs() {
    while (!jobs.empty()) {
      auto job = std::move(jobs.front());
      jobs.pop_front();
      job();
    }
  }

  utils::FakeClock clock;
  FakeNeighbours fakes;
  settings::AppSettings settings;
  std::deque<std::function<void()>> jobs;
  DictationState state;
  // Declared last because it refers to the members above, which must be constructed first. The
  // settings callback returns a fresh copy at each call, so a test may change `settings` after
  // construction. The lambdas hold `this`, so a harness must stay where it was built.
  Context ctx{clock,
              [this] { return settings; },
              [this](std::function<void()> job) { jobs.push_back(std::move(job)); },
              fakes,
              fakes,
              fakes,
              fakes,
              fakes,
              fakes,
              state};
};

}  // namespace actions_test
