// The stop task's log lines belong to the dictation actions that start it.
#undef MIRN_LOG_TARGET
// Takes a dictation from the key release to its delivery. finish_recording() stops the recorder,
// saves the samples on the blocking pool while finish_session() waits for the session, waits for
// both, and then handles the outcome as cancelled, failed or done. A shared Stopped record carries
// the samples and the queue item between these steps. Text is handed to finish_on_main() on the
// main thread, and a FinishedGuard moves along with it. The request's cancel generation is
// compared again after the waits, so a cancel in between stops the delivery.
#define MIRN_LOG_TARGET "mirn_app_lib::actions"
#include "pipeline/stop_task.hpp"
#include "utils/error_codes.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "delivery/deliver.hpp"
#include "delivery/destination.hpp"
#include "json/value.hpp"
#include "json/write.hpp"
#include "logging/log.hpp"
#include "managers/history/history_manager.hpp"
#include "pipeline/notices.hpp"
#include "pipeline/start.hpp"
#include "pipeline/stream_router.hpp"
#include "pipeline/texts.hpp"
#include "queue/queue.hpp"
#include "utils/debug_fmt.hpp"

namespace pipeline {

namespace {

using namespace std::chrono_literals;

// Counts the audio up to the last sample that is not exactly zero, at 16 samples per millisecond,
// rounded down. For 20,000 samples of which the last 4,000 are zero, 16,000 / 16 gives 1,000 ms.
// Empty or all-zero input gives 0.
std::uint64_t speech_ms(const std::vector<float>& samples) {
  std::size_t last = samples.size();
  while (last > 0 && samples[last - 1] == 0.0F) --last;
  return last / 16;
}

std::string json_text(std::string_view text) {
  return json::dump(json::Value(std::string(text)));
}

// The tray goes idle in both cases; the overlay is hidden here only when there is no notice to
// show.
void notice_or_hide(Host& host, const std::optional<std::string>& notice) {
  host.set_tray(Tray::Idle);
  if (!notice) {
    host.hide_recording_overlay();
    return;
  }
  host.show_notice(*notice);
}

// A failure that keeps the audio without naming a speech session.
Failure no_retry_failure(std::string_view error) {
  Failure failure = stt_failed(error, std::string());
  // retry_of is cleared after the failure is built, so on_failure() queues the audio without
  // linking it to a session.
  failure.retry_of.reset();
  return failure;
}

// A dictation that ends without text leaves its draft row as it stands, no longer marked
// as a draft that a final text will replace.
void clear_draft_mark(Core& core, std::optional<std::int64_t> row) {
  auto history = row && core.deps.history ? core.deps.history() : nullptr;
  if (!history) return;
  auto entry = history->get_entry_by_id(*row);
  // Only a row still marked with RECOVERY_PROMPT is touched. Its two texts are written back as
  // they were read, and the mark is replaced by nothing.
  if (!entry || !*entry || (*entry)->post_process_prompt != managers::history::RECOVERY_PROMPT) return;
  auto cleared =
      history->update_transcription(*row, (*entry)->transcription_text, (*entry)->post_processed_text, std::nullopt);
  if (!cleared) LOG_ERROR("Failed to clear the draft mark: {}", cleared.error().detail);
}

// Used when there are no samples to process: the session is still live at that point and has to be
// aborted along with its capture.
void end_quietly(Core& core, Host& host) {
  abort_live(core);
  host.hide_recording_overlay();
  host.set_tray(Tray::Idle);
}

// The wait for the session's result; nothing when a cancel came first.
runtime::Task<std::optional<SessionResult>> finish_session(
    Core& core, Host& host, const actions::StopRequest& request,
    std::shared_ptr<delivery::CapturedDestination>& destination) {
  // Taking the record out of LIVE makes this task its owner, so a later start() does not find it
  // there as the previous dictation.
  std::optional<LiveRecord> record;
  {
    std::lock_guard lock(core.state.live_mutex);
    record = std::exchange(core.state.LIVE, std::nullopt);
  }
  std::optional<LiveExtras> extras;
  if (record) {
    {
      std::lock_guard lock(core.state.finishing_mutex);
      // abort_live() can no longer find the record in LIVE, so the abort flag is shared through
      // FINISHING to keep a cancel able to reach the session.
      core.state.FINISHING = record->abort;
    }
    record->cap_task.abort();
    // The key-up data is set before the router closes, so it is in place by the time the session's
    // audio ends.
    record->key_up->release(request.bundle_id_at_stop, request.key_up);
    extras = core.take_extras(record->gen);
    // The caller's destination is filled in even if the wait below ends in a cancel.
    if (extras) destination = extras->destination;
  }
  core.deps.router.close();
  host.emit("stream-phase-event", R"({"phase":"working","kind":"transcribing"})");
  // This covers both a missing live record and extras that belong to another generation. The
  // failure keeps the audio, so the recording can still be queued.
  if (!extras) co_return no_retry_failure("no live session");
  // Woken by the session's result or by a cancel, which aborts the live dictation: either
  // is seen at once, with no polling period.
  auto wake = std::make_shared<utils::Notifier>();
  // Registered before the first generation check, so a cancel that lands just after a check still
  // reaches this notifier.
  FinishWaiters::Entry waiting(core.state.finish_waiters, wake);
  utils::Receiver<SessionResult>& result = *extras->result;
  for (;;) {
    // A wake-up does not say what caused it, so each pass checks the generation first and then the
    // result. If the request holds 4 and the host now says 5, the loop ends without a result.
    if (host.cancel_generation() != request.cancel_generation) break;
    auto answer = result.try_recv();
    if (!answer && answer.error() == utils::RecvError::Empty) {
      result.set_waker([wake] { wake->notify_one(); });
      co_await runtime::notified(*wake);
      continue;
    }
    // Checked again after the result was read, so a cancel that arrived meanwhile wins over a
    // finished result.
    if (host.cancel_generation() != request.cancel_generation) break;
    if (!answer) co_return no_retry_failure("session task ended without a result");
    co_return std::move(*answer);
  }
  result.clear_waker();
  co_return std::nullopt;
}

// Blocks, so finish_recording() runs it on the blocking pool. It returns null at once when the
// request asked for no probe or no destination was captured.
std::shared_ptr<const delivery::Destination> await_destination(
    Core& core, const actions::StopRequest& request, const std::shared_ptr<delivery::CapturedDestination>& captured) {
  if (!request.probe || !captured || !captured->destination) return nullptr;
  // The probe gives up after about 300 ms; a second is ample.
  return captured->destination->wait_until(core.deps.clock, core.deps.clock.now() + 1s);
}

// Shared by the coroutine and the save job. The job writes item and audio_saved_ms while the
// coroutine writes processing_ms, so they touch different fields without a lock; the job's fields
// are read only after the wait for it.
struct Stopped {
  std::vector<float> samples;
  std::uint64_t audio_ms = 0;
  std::string file_name;
  std::optional<std::string> capture_id;
  // Empty when history was off at saving time or when the recording could not be saved.
  std::optional<queue::QueueItem> item;
  std::optional<std::uint64_t> audio_saved_ms;
  std::uint64_t processing_ms = 0;
};

void on_cancelled(Core& core, Host& host, Stopped& s) {
  // A cancel at this stage keeps the saved audio: the item is released with the session and row it
  // already carries.
  if (s.item) {
    auto released = core.deps.queue.release_for_retry(s.item->id, s.item->retry_of, s.item->history_id);
    if (!released) LOG_ERROR("Could not release recovery audio: {}", released.error().to_string());
    emit_queue(core);
  }
  LOG_DEBUG("Transcription cancelled");
  host.hide_recording_overlay();
  host.set_tray(Tray::Idle);
}

// When the audio is to be kept, this makes sure of a history row, then releases the saved item or
// queues the samples anew, both linked to that row. queued_id is set only if that worked, and it
// decides which notice the user sees.
void on_failure(Core& core, Host& host, const actions::StopRequest& request, Stopped& s, Failure failure) {
  LOG_ERROR("Transcription failed: {}", failure.message);
  std::string notice = failure.message;
  auto history = core.deps.history ? core.deps.history() : nullptr;
  if (failure.keep_audio) {
    std::optional<std::int64_t> pending = failure.row;
    // A dictation without a draft row gets one with empty text, whose id the queue item then
    // carries. If the row cannot be saved, pending stays empty and the audio is queued all the
    // same.
    if (!pending) {
      auto saved = history ? history->save_entry(s.file_name, "", true, std::nullopt, std::nullopt)
                           : utils::Result<managers::history::HistoryEntry>(utils::fail(utils::IO, "no history"));
      if (saved) {
        pending = saved->id;
      } else {
        LOG_ERROR("Failed to save pending history entry: {}", saved.error().detail);
      }
    }
    std::optional<std::string> queued_id;
    if (s.item) {
      // The steps are chained: the batch PCM is stored before the release, because the retry
      // worker may take the item once it is released. A failed checkpoint skips the release.
      utils::IoResult<void> step{};
      if (failure.batch_pcm && s.item->operation_id) {
        auto written = core.deps.queue.checkpoint_batch_pcm(*s.item->operation_id, *failure.batch_pcm);
        if (!written) step = std::unexpected(written.error());
      }
      if (step) step = core.deps.queue.release_for_retry(s.item->id, failure.retry_of, pending);
      if (step) {
        queued_id = s.item->id;
      } else {
        LOG_ERROR("Could not release recovery audio: {}", step.error().to_string());
      }
    } else {
      // With no saved item, the samples still in memory are the source for a new one.
      queue::Queue::EnqueueArgs args;
      args.samples = s.samples;
      args.retry_of = failure.retry_of;
      args.app_bundle_id = request.bundle_id_at_stop;
      args.history_id = pending;
      args.operation_id = s.capture_id;
      args.batch_pcm = failure.batch_pcm;
      auto queued = core.deps.queue.enqueue(args);
      if (queued) {
        queued_id = queued->id;
      } else {
        LOG_ERROR("Failed to queue audio: {}", queued.error().to_string());
      }
    }
    if (queued_id) {
      if (failure.operation_limit) (void)core.deps.queue.mark_operation_limit(*queued_id);
      emit_queue(core);
    } else {
      // A failed checkpoint skipped the release above, so it is attempted here, without the batch
      // PCM. The user is still told that the audio was not queued.
      if (s.item) {
        (void)core.deps.queue.release_for_retry(s.item->id, failure.retry_of, pending);
        (void)core.deps.queue.mark_operation_limit(s.item->id);
      }
      emit_queue(core);
      LOG_ERROR("Failed to queue audio for retry");
      notice = std::string(texts::NOT_QUEUED);
    }
  } else if (s.item) {
    (void)core.deps.queue.release_for_retry(s.item->id, failure.retry_of, failure.row);
  }
  // The event tells what became of the audio, as the notice does.
  host.emit("transcription-error", json_text(notice));
  notice_or_hide(host, notice);
}

// Stores the text, settles the queue item, records the timing and passes the text on for delivery.
// An item is discarded once its audio is no longer needed; if the history write failed, the item
// takes the text instead. Delivery goes ahead even when storing failed, with a notice.
void on_done(Core& core, Host& host, const actions::StopRequest& request, Stopped& s, Done done,
             std::shared_ptr<const delivery::Destination> destination, FinishedGuard& finished,
             utils::Clock::Instant stop_time) {
  auto [transcription, post_processed] = for_history(done);
  LOG_DEBUG("Pipeline done in {}: '{}'", utils::debug_duration(core.deps.clock.now() - stop_time), "[REDACTED]");
  // The setting is read now and not at the start, so switching history off during processing means
  // no row is written and the item is discarded.
  const bool history_on = core.deps.settings().history_enabled;
  bool written = false;
  bool handled = false;
  if (!done.text.empty() && history_on) {
    auto history = core.deps.history ? core.deps.history() : nullptr;
    // There are three cases: no history gives an error, a draft row is updated in place, and
    // otherwise a new row is saved.
    auto saved = !history ? utils::Result<managers::history::HistoryEntry>(utils::fail(utils::IO, "no history"))
                 : done.row ? history->update_transcription(*done.row, transcription, post_processed, std::nullopt)
                            : history->save_entry(s.file_name, transcription, true, post_processed, std::nullopt);
    written = saved.has_value();
    if (!saved) {
      LOG_ERROR("Failed to save history entry: {}", saved.error().detail);
      // A draft row that no longer exists counts as settled: no new row replaces it and the item
      // is discarded. If row 12 was deleted during processing, its text is delivered but not
      // stored.
      handled = done.row && saved.error().code == utils::NOT_FOUND;
    }
  }
  bool text_stored = written;
  if (done.text.empty() || !history_on || written || handled) {
    if (s.item) core.deps.queue.discard(s.item->id);
  } else if (!s.item) {
    done.notice = std::string(texts::HISTORY_SAVE_FAILED);
  } else {
    // The history write failed but an item exists, so the raw and final texts are put on it. The
    // value returned says whether the text counts as stored; an error releases the item for a
    // retry.
    auto stored = core.deps.queue.checkpoint_result(s.item->id, done.raw, done.text, done.row);
    if (stored) {
      text_stored = *stored;
    } else {
      LOG_ERROR("Recovery text could not be saved: {}", stored.error().to_string());
      (void)core.deps.queue.release_for_retry(s.item->id, std::nullopt, done.row);
      done.notice = std::string(texts::HISTORY_SAVE_FAILED);
    }
  }
  if (!done.text.empty()) {
    telemetry::DictationTiming timing;
    timing.audio_ms = s.audio_ms;
    timing.processing_ms = s.processing_ms;
    timing.audio_saved_ms = s.item ? s.audio_saved_ms : std::nullopt;
    // The save time is left out when the text was stored neither in the history nor on the queue
    // item.
    if (text_stored) timing.text_saved_ms = telemetry::millis_between(request.key_up, core.deps.clock.now());
    host.record_event(timing);
  }
  // Nothing is posted to the main thread here, so the finished guard stays with finish_recording()
  // and reports when that coroutine ends.
  if (done.text.empty()) {
    clear_draft_mark(core, done.row);
    if (done.span && core.deps.telemetry) core.deps.telemetry->record_span(*done.span);
    notice_or_hide(host, done.notice);
    return;
  }
  std::optional<std::string> feature = done.feature;
  if (!feature && delivery::is_terminal_app(request.destination_bundle_id)) feature = "terminal";
  if (feature) host.emit("overlay-feature", json_text(*feature));
  // MainFinish cannot be copied because of its guard, so a shared pointer holds it and the posted
  // callback stays copyable. From here on the guard reports when this object, or the copy moved
  // out of it, is destroyed.
  auto main = std::make_shared<MainFinish>(MainFinish{std::move(finished), {}, done.notice, request.cancel_generation,
                                                      s.audio_ms});
  main->deliver.text = std::move(done.text);
  main->deliver.destination_bundle_id = request.destination_bundle_id;
  main->deliver.span = std::move(done.span);
  main->deliver.key_up = request.key_up;
  main->deliver.destination = std::move(destination);
  main->deliver.selection = std::move(done.selection);
  Core* core_ptr = &core;
  // If the main loop refuses the job, finish_on_main() does not run, so the overlay and the tray
  // are reset here.
  if (!host.post_to_main([core_ptr, main] { finish_on_main(*core_ptr, std::move(*main)); })) {
    LOG_ERROR("Failed to run paste on main thread: {}", "the main loop is gone");
    host.hide_recording_overlay();
    host.set_tray(Tray::Idle);
  }
}

}  // namespace

// Raw "helo" with text "Hello" gives ("helo", "Hello"). If both are equal the second is left out,
// and without a raw text the final text takes the first place.
std::pair<std::string, std::optional<std::string>> for_history(const Done& done) {
  if (done.raw.empty()) return {done.text, std::nullopt};
  return {done.raw, done.text != done.raw ? std::optional<std::string>(done.text) : std::nullopt};
}

// The list is read at the time of the call, so call this after the queue has changed.
void emit_queue(Core& core) {
  if (!core.host) return;
  core.host->emit("retry-queue-event", queue::queue_event_json(core.deps.queue.list()));
}

// core.host must be set, as it is used without a check. The request is taken by value because it
// has to survive the suspensions.
runtime::Task<void> finish_recording(Core& core, actions::StopRequest request) {
  Host& host = *core.host;
  // Built before the first suspension, so the early returns below report the end as well.
  FinishedGuard finished(&host);
  std::function<std::optional<std::vector<float>>()> stop = [&host, request] {
    return host.stop_recording(request.binding_id, request.cancel_generation);
  };
  std::optional<std::vector<float>> samples = co_await runtime::spawn_blocking(core.deps.rt, std::move(stop));
  if (!samples) {
    LOG_DEBUG("No samples retrieved from recording stop");
    end_quietly(core, host);
    co_return;
  }
  if (host.cancel_generation() != request.cancel_generation || samples->empty()) {
    end_quietly(core, host);
    co_return;
  }
  auto s = std::make_shared<Stopped>();
  s->samples = std::move(*samples);
  s->audio_ms = speech_ms(s->samples);
  s->file_name = fmt::format("mirn-{}.wav", core.deps.queue.now_s());
  const auto stop_time = core.deps.clock.now();
  // Read before finish_session() closes the router, and used if the audio has to be queued without
  // a saved item.
  s->capture_id = core.deps.router.capture_id();

  // Saving the recording runs on the blocking pool while the session finishes.
  auto [saved_tx, saved_rx] = utils::oneshot<bool>();
  auto saved_sender = std::make_shared<utils::OneshotSender<bool>>(std::move(saved_tx));
  Core* core_ptr = &core;
  const std::string bundle = request.bundle_id_at_stop;
  const auto key_up = request.key_up;
  const bool spawned = core.deps.rt.spawn_blocking([core_ptr, s, saved_sender, bundle, key_up] {
    if (!core_ptr->deps.settings().history_enabled) {
      discard_capture(*core_ptr);
    } else {
      auto item = finalize_capture(*core_ptr, s->samples, bundle);
      if (item) {
        s->item = std::move(*item);
      } else if (item.error().kind != utils::IoErrorKind::PermissionDenied) {
        LOG_ERROR("Could not save recovery audio before processing");
      }
    }
    s->audio_saved_ms = telemetry::millis_between(key_up, core_ptr->deps.clock.now());
    (void)saved_sender->send(true);
  });
  // If the pool refuses the job, this answer keeps the wait below from lasting forever.
  if (!spawned) (void)saved_sender->send(false);
  // The coroutine gives up its own reference, so a save job that throws closes the channel and the
  // wait below ends. Kept here, the sender would leave that wait hanging.
  saved_sender.reset();

  std::shared_ptr<delivery::CapturedDestination> captured;
  std::optional<SessionResult> result = co_await finish_session(core, host, request, captured);
  // Measured before the wait for the save job, so slow storage does not count as processing time.
  s->processing_ms = telemetry::millis_between(request.key_up, core.deps.clock.now());
  (void)co_await runtime::recv(saved_rx);

  std::function<std::shared_ptr<const delivery::Destination>()> wait = [core_ptr, request, captured] {
    return await_destination(*core_ptr, request, captured);
  };
  std::shared_ptr<const delivery::Destination> destination;
  // If the wait throws, destination stays null and the outcome is handled without it.
  try {
    destination = co_await runtime::spawn_blocking(core.deps.rt, std::move(wait));
  } catch (const std::exception&) {
  }

  if (!result) {
    on_cancelled(core, host, *s);
  } else if (auto* failure = std::get_if<Failure>(&*result)) {
    on_failure(core, host, request, *s, std::move(*failure));
  } else if (auto* done = std::get_if<Done>(&*result)) {
    on_done(core, host, request, *s, std::move(*done), std::move(destination), finished, stop_time);
  } else {
    // A result that is neither a failure nor a text is handled as an empty Done: the saved item is
    // discarded and the overlay is hidden.
    on_done(core, host, request, *s, Done{}, std::move(destination), finished, stop_time);
  }
}

void finish_on_main(Core& core, MainFinish finish) {
  Host& host = *core.host;
  // Moved into a local first, so the end is reported on each return path, after the work here.
  FinishedGuard finished = std::move(finish.finished);
  // A cancel may arrive between the post and this call. The text is then not delivered, but a
  // pending notice is still shown.
  if (host.cancel_generation() != finish.start_cancel_generation) {
    notice_or_hide(host, finish.notice);
    return;
  }
  // Copied because the arguments are moved into deliver(), while the text is needed afterwards.
  const std::string text = finish.deliver.text;
  const Delivered outcome = host.deliver(std::move(finish.deliver));
  bool idle = false;
  switch (outcome) {
    case Delivered::Handled:
      // Handled skips the tray, the notices and the paste record below.
      return;
    case Delivered::Pasted:
      host.set_tray(Tray::Idle);
      idle = true;
      if (finish.notice) {
        host.show_copy_notice(*finish.notice, text, true);
      } else {
        host.show_done(text, true);
      }
      break;
    case Delivered::InApp:
      if (finish.notice) {
        // idle stays false on this path although the tray goes idle, so the pet is not told that
        // the dictation is done.
        notice_or_hide(host, finish.notice);
      } else {
        host.set_tray(Tray::Idle);
        idle = true;
        host.show_done(text, false);
      }
      break;
  }
  host.record_paste(text, finish.audio_ms, outcome == Delivered::Pasted);
  // A dictation the user started from the pet ends with the pet: it celebrates neither
  // the day's first paste nor its next rare move on top of the dictation it hosted.
  if (idle && host.pet_widget_session()) host.pet_dictation_done();
}

}  // namespace pipeline
