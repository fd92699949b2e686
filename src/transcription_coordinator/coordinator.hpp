#pragma once
// The transcription coordinator: one thread that owns the key-timing state of dictation
// and turns presses and releases into start, stop and cancel. Every other thread only
// sends it messages through the handle; sending never blocks.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "transcription_coordinator/rules.hpp"
#include "transcription_coordinator/types.hpp"
#include "utils/channel.hpp"

namespace transcription_coordinator {

// How the coordinator's decisions reach the rest of the application (the shortcut
// actions, the recording manager, telemetry, the capsule). Called on the coordinator
// thread only; the calls may block (the start opens the microphone).
class Dispatcher {
 public:
  virtual ~Dispatcher() = default;
  // Runs the binding's start action; false when no action serves the binding.
  [[nodiscard]] virtual bool start(const std::string& binding_id, const std::string& shortcut) = 0;
  // Runs the binding's stop action; false when no action serves the binding. `key_up_at`
  // is when the key that decided the stop was released.
  [[nodiscard]] virtual bool stop(const std::string& binding_id, const std::string& shortcut, Instant key_up_at) = 0;
  // The recording manager's is_recording flag; false without a manager.
  virtual bool is_recording() = 0;
  // Records the chord_cancel usage event, then cancels the current operation (which
  // reports back with notify_cancel).
  virtual void chord_cancel() = 0;
  // Sends overlay-lock with the value to every window; a failure is ignored.
  virtual void emit_overlay_lock(bool locked) = 0;
  // Called at the start of every turn that begins idle (no dictation is under way).
  virtual void idle() = 0;
};

// Upper bound of the hold threshold at use; the stored setting is left as it is.
inline constexpr std::uint64_t MAX_HOLD_THRESHOLD_MS = 60'000;

// The loop of the coordinator thread, usable on any one thread (tests drive it turn by
// turn). Borrowed references must outlive the loop.
class CoordinatorLoop {
 public:
  CoordinatorLoop(utils::Receiver<Command> rx, Dispatcher& dispatcher, utils::Clock& clock, chord::Detector& chord);

  // One turn: waits for a message or the earliest deadline and handles it. Answers false
  // once every sender is gone. Never throws: a failure while handling is logged and the
  // state goes back to idle.
  bool turn();
  void run();

  const Rules& rules() const { return rules_; }

 private:
  void handle(Command command);
  void run_timers();
  void dispatch(const Decision& decision);

  utils::Receiver<Command> rx_;
  Dispatcher& dispatcher_;
  utils::Clock& clock_;
  Rules rules_;
  bool lock_emitted_ = false;
};

class TranscriptionCoordinator {
 public:
  // Starts the coordinator thread; the references are borrowed until the destructor returns.
  TranscriptionCoordinator(Dispatcher& dispatcher, utils::Clock& clock, chord::Detector& chord);
  // Closes the channel and waits for the thread to finish its current message.
  ~TranscriptionCoordinator();
  TranscriptionCoordinator(const TranscriptionCoordinator&) = delete;
  TranscriptionCoordinator& operator=(const TranscriptionCoordinator&) = delete;

  // A press or release of a dictation binding, stamped now; the activation and hold
  // threshold are the settings' values at the key event.
  void send_input(std::string binding_id, std::string shortcut, bool pressed, settings::ShortcutActivation activation,
                  std::uint64_t hold_threshold_ms);
  void start_from_widget();
  void notify_cancel(bool was_recording);
  void notify_processing_finished();
  void force_stop();
  // Closes the channel and waits for the thread (at exit, while what its actions reach
  // still exists); later commands are dropped. Safe to call more than once.
  void shut_down();

 private:
  void send(Command command);

  utils::Clock& clock_;
  std::mutex tx_mutex_;
  std::optional<utils::Sender<Command>> tx_;
  std::thread thread_;
};

// Tells the running coordinator, once, that a stopped dictation finished processing: when
// the last holder drops it, on every exit path. `find` answers the coordinator at that
// moment; when it answers none, nothing is sent. Move-only.
class ProcessingFinishedGuard {
 public:
  using Find = std::function<std::shared_ptr<TranscriptionCoordinator>()>;
  explicit ProcessingFinishedGuard(Find find) : find_(std::move(find)) {}
  ProcessingFinishedGuard(ProcessingFinishedGuard&& other) noexcept : find_(std::exchange(other.find_, nullptr)) {}
  ProcessingFinishedGuard& operator=(ProcessingFinishedGuard&&) = delete;
  ProcessingFinishedGuard(const ProcessingFinishedGuard&) = delete;
  ProcessingFinishedGuard& operator=(const ProcessingFinishedGuard&) = delete;
  ~ProcessingFinishedGuard();

 private:
  Find find_;
};

}  // namespace transcription_coordinator
