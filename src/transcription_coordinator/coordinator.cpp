/*
 * Runs dictation's key-timing rules on one thread, fed by a channel of commands, and carries out
 * their decisions through the dispatcher. The public methods just queue commands, so the rules
 * need no lock; the mutex guards the sending end alone. A turn publishes the idle and lock state,
 * waits for a message or the earliest deadline, then handles whichever came. Dropping the sender
 * ends the loop.
 */
#include "transcription_coordinator/coordinator.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "logging/log.hpp"
#include "utils/threads.hpp"

namespace transcription_coordinator {

namespace {

// Joins several lambdas into one visitor for std::visit, which picks by the alternative's type. An
// alternative that no lambda accepts fails to compile.
template <typename... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};

}  // namespace

CoordinatorLoop::CoordinatorLoop(utils::Receiver<Command> rx, Dispatcher& dispatcher, utils::Clock& clock,
                                 chord::Detector& chord)
    : rx_(std::move(rx)), dispatcher_(dispatcher), clock_(clock), rules_(chord) {}

bool CoordinatorLoop::turn() {
  if (rules_.state().stage.kind == StageKind::Idle) dispatcher_.idle();
  // Sent on change alone: turns that see false, true, true, false emit twice. Doing this before
  // the wait gets a new lock state out before the thread blocks.
  const bool locked = rules_.locked_now();
  if (locked != lock_emitted_) {
    dispatcher_.emit_overlay_lock(locked);
    lock_emitted_ = locked;
  }

  // Asked afresh on each turn, since handling a message can set or clear a deadline.
  const std::optional<Instant> deadline = rules_.next_deadline();
  auto message = deadline ? rx_.recv_until(clock_, *deadline) : rx_.recv();
  if (!message && message.error() == utils::RecvError::Closed) {
    LOG_DEBUG("Transcription coordinator exited");
    return false;
  }
  try {
    if (message) {
      handle(std::move(*message));
    } else {
      run_timers();
    }
  } catch (const std::exception& failure) {
    // An action that fails must not end dictation for the rest of the run.
    LOG_ERROR("Transcription coordinator panicked: {}", failure.what());
    // The rules may already have moved to recording when the action threw; going back to idle lets
    // the next press start.
    rules_.reset();
  } catch (...) {
    LOG_ERROR("Transcription coordinator panicked: {}", "unknown failure");
    rules_.reset();
  }
  return true;
}

void CoordinatorLoop::run() {
  while (turn()) {
  }
}

void CoordinatorLoop::handle(Command command) {
  const Instant now = clock_.now();
  std::visit(Overloaded{
                 [&](const Input& input) { dispatch(rules_.handle_input(input, now)); },
                 [&](const StartFromWidget&) { dispatch(rules_.start_from_widget(now)); },
                 [&](const NotifyCancel& cancel) { rules_.notify_cancel(cancel.was_recording); },
                 [&](const ProcessingFinished&) { dispatch(rules_.processing_finished()); },
                 [&](const ForceStop& stop) { dispatch(rules_.force_stop(stop.at)); },
             },
             command);
}

// The release goes first because it may stop or lock the recording, and either makes the hold rule
// do nothing. The clock is read again for the second rule, as carrying out the first decision may
// block.
void CoordinatorLoop::run_timers() {
  dispatch(rules_.on_release_deadline(clock_.now()));
  dispatch(rules_.on_hold_deadline(clock_.now()));
}

void CoordinatorLoop::dispatch(const Decision& decision) {
  std::visit(Overloaded{
                 [](const NoDecision&) {},
                 [&](const Start& start) {
                   // The rules entered recording before returning Start, so a start that did not
                   // take must be undone with start_failed. A true answer from start() is not
                   // enough; is_recording() has to confirm it.
                   bool began = false;
                   if (!dispatcher_.start(start.binding_id, start.shortcut)) {
                     LOG_WARN("No action in ACTION_MAP for '{}'", start.binding_id);
                   } else if (!(began = dispatcher_.is_recording())) {
                     LOG_DEBUG("Start for '{}' did not begin recording; staying idle", start.binding_id);
                   }
                   if (!began) rules_.start_failed(start.binding_id);
                 },
                 [&](const Stop& stop) {
                   if (!dispatcher_.stop(stop.binding_id, stop.shortcut, stop.released_at)) {
                     LOG_WARN("No action in ACTION_MAP for '{}'", stop.binding_id);
                   }
                 },
                 [&](const Cancel&) { dispatcher_.chord_cancel(); },
             },
             decision);
}

TranscriptionCoordinator::TranscriptionCoordinator(Dispatcher& dispatcher, utils::Clock& clock, chord::Detector& chord)
    : clock_(clock) {
  auto [tx, rx] = utils::channel<Command>();
  tx_.emplace(std::move(tx));
  // The lambda owns the loop, so the loop outlives this object if the thread gets detached.
  thread_ = utils::named_thread("mirn-coord",
                                [loop = std::make_shared<CoordinatorLoop>(std::move(rx), dispatcher, clock, chord)] {
                                  loop->run();
                                });
}

TranscriptionCoordinator::~TranscriptionCoordinator() { shut_down(); }

void TranscriptionCoordinator::shut_down() {
  {
    // The lock is released before the join: an action on the coordinator thread may be calling
    // send(), which needs this mutex, and joining while holding it would deadlock.
    std::lock_guard lock(tx_mutex_);
    tx_.reset();
  }
  if (!thread_.joinable()) return;
  // The last owner may be an action running on the coordinator thread itself.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void TranscriptionCoordinator::send(Command command) {
  std::lock_guard lock(tx_mutex_);
  if (!tx_ || !tx_->send(std::move(command))) LOG_WARN("Transcription coordinator channel closed");
}

void TranscriptionCoordinator::send_input(std::string binding_id, std::string shortcut, bool pressed,
                                          settings::ShortcutActivation activation, std::uint64_t hold_threshold_ms) {
  // Clamped while still unsigned, before the conversion to a signed duration: 90000 becomes 60000.
  const auto threshold = std::chrono::milliseconds(std::min(hold_threshold_ms, MAX_HOLD_THRESHOLD_MS));
  // Stamped on the caller's thread, so time spent queued in the channel does not shift the key's
  // instant.
  send(Input{std::move(binding_id), std::move(shortcut), threshold, pressed, false, activation, clock_.now()});
}

void TranscriptionCoordinator::start_from_widget() {
  send(StartFromWidget{});
}

void TranscriptionCoordinator::notify_cancel(bool was_recording) {
  send(NotifyCancel{was_recording});
}

void TranscriptionCoordinator::notify_processing_finished() {
  send(ProcessingFinished{});
}

void TranscriptionCoordinator::force_stop() {
  send(ForceStop{clock_.now()});
}

ProcessingFinishedGuard::~ProcessingFinishedGuard() {
  // A moved-from guard has an empty find_ and sends nothing, which leaves one notice to the last
  // holder.
  if (!find_) return;
  if (auto coordinator = find_()) coordinator->notify_processing_finished();
}

}  // namespace transcription_coordinator
