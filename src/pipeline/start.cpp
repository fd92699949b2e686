/*
 * Starts a dictation, aborts it, and turns its recording into a queue item. start() opens the
 * router's frame channel, leaves a capture journal with the router when history is enabled, spawns
 * the session and cap tasks, and only then publishes them as the live record. That record and its
 * extras carry the same generation number, which lets the stop task claim the extras of the record
 * it removed. finalize_capture() takes the journal back and, if its finish fails, falls back first
 * to a new queue item and then to what the journal kept.
 */
#include "pipeline/start.hpp"

#include "logging/log.hpp"
#include "pipeline/host.hpp"
#include "pipeline/live_text.hpp"
#include "pipeline/recording_cap.hpp"
#include "pipeline/session.hpp"
#include "pipeline/session_args.hpp"
#include "pipeline/stream_router.hpp"
#include "queue/capture/capture.hpp"
#include "queue/queue.hpp"
#include "utils/debug_fmt.hpp"

namespace pipeline {

namespace {

using queue::capture::Capture;

utils::IoResult<Capture> start_journal(Core& core, const std::optional<std::string>& operation_id) {
  auto id = queue::new_id();
  if (!id) return utils::io_fail(utils::IoErrorKind::Other, "random source unavailable");
  queue::QueueItem item;
  item.id = *id;
  item.operation_id = operation_id;
  item.app_bundle_id = core.deps.frontmost_bundle_id ? core.deps.frontmost_bundle_id() : std::string();
  item.recorded_at = core.deps.queue.now_s();
  item.next_at = core.deps.queue.now_s() + 5;
  // last_error carries the item's state here; adopt_kept() later overwrites this value with
  // STATE_PROCESSING.
  item.last_error = std::string(queue::STATE_RECORDING);
  return Capture::start(core.deps.queue, std::move(item));
}

// Runs `fn` on the blocking pool; its answer arrives on the receiver, which closes
// unanswered when the job throws or never runs.
template <typename T, typename F>
utils::OneshotReceiver<T> blocking_probe(Core& core, F fn) {
  auto [tx, rx] = utils::oneshot<T>();
  // Once this function returns, the job holds the last reference to the sender, so dropping the
  // job destroys the sender and closes the receiver.
  auto sender = std::make_shared<utils::OneshotSender<T>>(std::move(tx));
  (void)core.deps.rt.spawn_blocking([sender, fn = std::move(fn)]() mutable { (void)sender->send(fn()); });
  // A structured binding is not moved implicitly on return, so the move is written out.
  return std::move(rx);
}

// What the journal kept when its finish failed (on a full disk, the audio up to the
// failed write) becomes the dictation's item, held for the stop task: it then goes when
// the text reaches the history, or waits for a retry when the dictation failed. Without
// this, the retry worker would find it on its own later, after the dictation had ended.
std::optional<queue::QueueItem> adopt_kept(Core& core, const std::string& id,
                                           const std::optional<RecoveryContext>& context) {
  auto folder = core.deps.queue.checked_folder();
  std::optional<queue::QueueItem> item = folder ? queue::Queue::read_item(*folder / (id + ".json")) : std::nullopt;
  // A folder that fails its check and a record that cannot be read end alike: the hold is given
  // up, and the caller reports its own enqueue error.
  if (!item) {
    core.deps.queue.unhold(id);
    return std::nullopt;
  }
  // The hold comes before the edits and the save, so it is in place even when the save fails. The
  // caller still gets the updated item from memory then.
  core.deps.queue.hold(id);
  if (context) {
    // Without a draft row the item keeps the history_id that was read from its record.
    item->retry_of = context->session_id;
    if (context->row) item->history_id = context->row;
  }
  item->last_error = std::string(queue::STATE_PROCESSING);
  // The disk that refused the recording may refuse this too; the hold keeps the worker off.
  if (auto saved = core.deps.queue.save(*item); !saved) {
    LOG_WARN("kept recording record not updated: {}", utils::io_kind_text(saved.error().kind));
  }
  LOG_WARN("recovery audio kept by the journal alone, perhaps cut short");
  return item;
}

// args and reply are taken by value because the coroutine outlives the start() call that spawns
// it. core is a reference and has to outlive the task.
runtime::Task<void> session_task(Core& core, SessionArgs args, utils::OneshotSender<SessionResult> reply) {
  SessionResult result = co_await run_dictation_session(core, std::move(args));
  (void)reply.send(std::move(result));
}

}  // namespace

// Replaces the extras of an earlier dictation, so only the latest set can be claimed.
void Core::put_extras(LiveExtras extras) {
  std::lock_guard lock(extras_mutex_);
  extras_ = std::move(extras);
}

// Hands the extras over once, and only to the matching generation. With extras stored for 8, a
// caller asking for 7 gets nothing and the set for 8 stays in place.
std::optional<LiveExtras> Core::take_extras(std::uint64_t gen) {
  std::lock_guard lock(extras_mutex_);
  if (!extras_ || extras_->gen != gen) return std::nullopt;
  return std::exchange(extras_, std::nullopt);
}

void start(Core& core, std::shared_ptr<delivery::CapturedDestination> destination, bool command) {
  {
    // The context of an earlier dictation is cleared first; otherwise finalize_capture() could
    // bind this recording to that dictation's session and history row.
    std::lock_guard lock(core.state.recovery_mutex);
    core.state.RECOVERY_CONTEXT.reset();
  }
  utils::Receiver<Frame> frames = core.deps.router.begin();
  const std::optional<std::string> operation_id = core.deps.router.capture_id();
  const settings::AppSettings settings = core.deps.settings();
  if (settings.history_enabled) {
    auto journal = start_journal(core, operation_id);
    if (journal) {
      core.deps.router.put_journal(std::move(*journal));
    } else {
      LOG_WARN("recording journal start failed: {}", utils::io_kind_text(journal.error().kind));
    }
  }
  const auto started_at = core.deps.clock.now();
  SessionArgs args;
  args.app = core.deps.app;
  args.events = core.deps.events;
  args.operation_id = operation_id;
  args.started_at = started_at;
  args.destination = destination;
  args.command = command;
  args.frames = std::move(frames);
  if (Host* host = core.host) {
    // The probes run beside the session, so start() does not wait for them. They capture the raw
    // host pointer, which must stay valid until they finish; the destination is kept alive by its
    // shared pointer.
    args.secure_probe = blocking_probe<bool>(core, [host] { return host->focused_is_secure(); });
    if (!command && settings.context_aware && destination) {
      args.context_task = blocking_probe<std::optional<std::string>>(
          core, [host, destination] { return host->capture_context(*destination); });
    }
  }
  // fetch_add returns the old value, so a counter at 6 gives this dictation generation 7.
  const std::uint64_t gen = core.state.GEN.fetch_add(1) + 1;
  // The session gets the sending end and the cap task the receiving end, so the session can pass
  // it one number.
  auto [cap_tx, cap_rx] = utils::oneshot<std::uint32_t>();
  args.cap_tx.emplace(std::move(cap_tx));

  LiveRecord record;
  // The flags are copied out before args is moved into the session task below.
  record.abort = args.abort;
  record.key_up = args.key_up;
  record.gen = gen;
  Flag capped = args.capped;
  auto [result_tx, result_rx] = utils::oneshot<SessionResult>();
  // The extras are stored before the record goes live, because finish_session() takes the record
  // first and then looks up the extras by its generation.
  core.put_extras(LiveExtras{gen, std::make_shared<utils::Receiver<SessionResult>>(std::move(result_rx)), destination});
  record.session_task =
      runtime::spawn(core.deps.rt, session_task(core, std::move(args), std::move(result_tx)), "dictation session");
  CapDeps cap;
  cap.events = core.deps.events;
  Host* host = core.host;
  cap.force_stop = [host] {
    if (host) host->force_stop();
  };
  cap.clock = &core.deps.clock;
  cap.state = &core.state;
  record.cap_task =
      runtime::spawn(core.deps.rt, cap_recording(std::move(cap), gen, started_at, capped, std::move(cap_rx)),
                     "recording cap");

  // The older record is swapped out under the lock but ended after the lock is released.
  std::optional<LiveRecord> previous;
  {
    std::lock_guard lock(core.state.live_mutex);
    previous = std::exchange(core.state.LIVE, std::move(record));
  }
  if (previous) {
    // The older session sees its flag and its closed frame channel and ends by itself.
    previous->abort->store(true);
    previous->cap_task.abort();
  }
}

void abort_live(Core& core) {
  if (core.host) core.host->abort_generations();
  {
    std::lock_guard lock(core.state.finishing_mutex);
    // A dictation being finished has already left LIVE, so its abort flag is reached through
    // FINISHING.
    if (core.state.FINISHING) core.state.FINISHING->store(true);
  }
  std::optional<LiveRecord> record;
  {
    std::lock_guard lock(core.state.live_mutex);
    record = std::exchange(core.state.LIVE, std::nullopt);
  }
  if (record) {
    record->abort->store(true);
    record->cap_task.abort();
  }
  core.deps.router.close();
  discard_capture(core);
  // The waiters are woken last: finish_session() rereads the cancel generation when it wakes, so
  // that has to change before this call.
  core.state.finish_waiters.wake_all();
}

void discard_capture(Core& core) {
  // Taking the journal out of the router means a later finalize_capture() does not find it there.
  if (auto journal = core.deps.router.take_journal()) journal->discard();
}

void discard_history(Core& core) {
  discard_capture(core);
  discard_drafts(core.state);
}

utils::IoResult<queue::QueueItem> finalize_capture(Core& core, const std::vector<float>& samples,
                                                   const std::string& bundle_id) {
  // Held to the end, including the blocking waits, so the context cannot change between the
  // journal attempt and the fallbacks. A start() on another thread waits here too.
  std::lock_guard recovery(core.state.recovery_mutex);
  const std::optional<RecoveryContext> context = core.state.RECOVERY_CONTEXT;
  // This error stands both when there is no journal and when the journal's reply closes without an
  // answer.
  utils::IoResult<queue::QueueItem> result = utils::io_fail(utils::IoErrorKind::Other, "recording journal unavailable");
  std::optional<queue::capture::Capture> journal = core.deps.router.take_journal();
  if (journal) {
    std::optional<queue::capture::Binding> binding;
    if (context) binding = queue::capture::Binding{context->session_id, context->row};
    auto reply = journal->finish(samples, binding);
    if (auto answer = reply.recv()) result = std::move(*answer);
  }
  // A PermissionDenied error goes straight back with no fallback, and finish_recording() does not
  // log it as a failed save.
  if (result || result.error().kind == utils::IoErrorKind::PermissionDenied) return result;
  LOG_WARN("recording journal finalize failed: {}", utils::io_kind_text(result.error().kind));
  queue::Queue::EnqueueArgs args;
  args.samples = samples;
  if (context) {
    args.retry_of = context->session_id;
    args.history_id = context->row;
  }
  args.app_bundle_id = bundle_id;
  args.processing = true;
  args.operation_id = core.deps.router.capture_id();
  auto queued = core.deps.queue.enqueue(args);
  // Without a journal there are no kept files to discard or adopt, so the enqueue result is final.
  if (!journal) return queued;
  // The journal no longer touches its files once it has ended.
  journal->ended().wait();
  if (queued) {
    // The whole recording is stored anew; what the journal kept of it would be a second item.
    core.deps.queue.discard(journal->id());
    return queued;
  }
  if (auto kept = adopt_kept(core, journal->id(), context)) return std::move(*kept);
  return queued;
}

}  // namespace pipeline
