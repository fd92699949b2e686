/*
 * Takes the audio of a cancelled dictation, stores it in the queue, transcribes it and delivers
 * the text. esc_undo_transcription drives the steps in a fixed order: secure_audio enqueues,
 * run_recorded transcribes, then on_failed or keep_text decides what becomes of the queue item.
 * Only after that is deliver_undone posted to the main thread. The queue item's id ties the steps
 * together, and notices and tray changes go through the Host.
 */
#include "pipeline/esc_undo.hpp"

#include <memory>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "logging/log.hpp"
#include "managers/history/history_manager.hpp"
#include "pipeline/host.hpp"
#include "pipeline/notices.hpp"
#include "pipeline/session.hpp"
#include "pipeline/stop_task.hpp"
#include "queue/files.hpp"
#include "queue/queue.hpp"
#include "utils/error_codes.hpp"
#include "utils/uuid.hpp"

namespace pipeline {

namespace {

// At 16 kHz mono, 32000 samples / 16 = 2000 ms; the division rounds down.
constexpr std::uint64_t SAMPLES_PER_MS = 16;

// What delivery needs on the main thread, held on its own so that the coroutine may end first.
struct UndoDelivery {
  std::string text;
  std::string destination_bundle_id;
  std::optional<std::string> notice;
  std::uint64_t audio_ms = 0;
};

void show(Host& host, std::string_view notice) {
  host.show_notice(std::string(notice));
}

// A new dictation may have started while the undo ran, and its tray state must not be overwritten.
void idle_unless_recording(Host& host) {
  if (!host.is_recording()) host.set_tray(Tray::Idle);
}

// Main thread.
void deliver_undone(Host& host, const UndoDelivery& undo) {
  // The user is dictating into some field now: the text must not land in it.
  if (host.is_recording()) {
    host.write_clipboard(undo.text);
    return;
  }
  host.emit("overlay-feature", "\"undo\"");
  DeliverArgs args;
  args.text = undo.text;
  args.destination_bundle_id = undo.destination_bundle_id;
  args.may_join = false;
  // Only Pasted shows a result and records a paste here; Handled needs nothing more, and InApp
  // just hides the overlay.
  switch (host.deliver(std::move(args))) {
    case Delivered::Handled:
      return;
    case Delivered::Pasted:
      if (undo.notice) {
        host.show_copy_notice(*undo.notice, undo.text, true);
      } else {
        host.show_done(undo.text, true);
      }
      host.record_paste(undo.text, undo.audio_ms, true);
      return;
    case Delivered::InApp:
      host.hide_recording_overlay();
      return;
  }
}

// Runs the enqueue as a blocking job. An exception from it becomes an IoError, so the caller has a
// single kind of failure to check.
runtime::Task<utils::IoResult<queue::QueueItem>> secure_audio(Core& core, std::shared_ptr<std::vector<float>> samples,
                                                               std::string bundle_id, std::string operation_id) {
  Core* c = &core;
  auto job = [c, samples, bundle_id = std::move(bundle_id), operation_id = std::move(operation_id)] {
    queue::Queue::EnqueueArgs args;
    args.samples = *samples;
    args.app_bundle_id = bundle_id;
    args.processing = true;  // the retry worker leaves it alone while the undo runs
    args.operation_id = operation_id;
    return c->deps.queue.enqueue(args);
  };
  try {
    co_return co_await runtime::spawn_blocking(core.deps.rt, std::move(job));
  } catch (const std::exception& e) {
    co_return utils::io_fail(utils::IoErrorKind::Other, e.what());
  }
}

void on_failed(Core& core, Host& host, const std::string& item, const Failure& failure) {
  LOG_WARN("Esc-undo transcription failed: {}", failure.message);
  std::string notice = failure.message;
  // The item was enqueued as processing, so it has to be released before the retry worker takes
  // it. The limit mark is set only after a successful release; a failed release replaces the
  // failure's message instead.
  if (auto released = core.deps.queue.release_for_retry(item, failure.retry_of, failure.row); !released) {
    notice = std::string(texts::UNDO_NOT_QUEUED);
  } else if (failure.operation_limit) {
    (void)core.deps.queue.mark_operation_limit(item);
  }
  emit_queue(core);
  show(host, notice);
}

// The text reaches the history, or stays with the queue item for the retry worker; the
// notice that replaces the result's own when neither worked.
std::optional<std::string> keep_text(Core& core, const std::string& item, const Done& done) {
  if (!core.deps.settings().history_enabled) {
    // With history off there is nothing to save, and the text is still delivered, so the queue
    // item is finished.
    core.deps.queue.discard(item);
    return std::nullopt;
  }
  auto history = core.deps.history ? core.deps.history() : nullptr;
  auto [transcription, post_processed] = for_history(done);
  const std::string file_name = fmt::format("mirn-{}.wav", core.deps.queue.now_s());
  auto saved = history ? history->save_entry(file_name, transcription, true, post_processed, std::nullopt)
                       : utils::Result<managers::history::HistoryEntry>(utils::fail(utils::IO, "no history"));
  if (saved) {
    core.deps.queue.discard(item);
    return std::nullopt;
  }
  LOG_ERROR("Esc-undo: history save failed: {}", saved.error().detail);
  // Both must hold: the call succeeded and it reported true. Otherwise the item is released for a
  // retry and the user is told that the history save failed.
  auto kept = core.deps.queue.checkpoint_result(item, done.raw, done.text, std::nullopt);
  if (kept && *kept) return std::nullopt;
  (void)core.deps.queue.release_for_retry(item, std::nullopt, std::nullopt);
  return std::string(texts::HISTORY_SAVE_FAILED);
}

}  // namespace

runtime::Task<void> esc_undo_transcription(Core& core, std::vector<float> samples, std::string bundle_id,
                                           std::string destination_bundle_id) {
  Host& host = *core.host;
  // Computed here, like the PCM copy below, because `samples` is moved away before the enqueue.
  const std::uint64_t audio_ms = samples.size() / SAMPLES_PER_MS;
  const std::string pcm_text = queue::to_pcm(samples);
  Pcm pcm(pcm_text.begin(), pcm_text.end());
  auto uuid = utils::uuid_v4();
  // Starts as a failure, so a missing uuid and a failed enqueue leave by the same exit.
  utils::IoResult<queue::QueueItem> queued = utils::io_fail(utils::IoErrorKind::Other, "no operation id");
  std::string operation_id;
  if (uuid) {
    operation_id = uuid->to_string();
    auto shared = std::make_shared<std::vector<float>>(std::move(samples));
    std::string app = bundle_id;
    std::string op = operation_id;
    queued = co_await secure_audio(core, std::move(shared), std::move(app), std::move(op));
  }
  if (!queued) {
    idle_unless_recording(host);
    show(host, texts::UNDO_NOT_KEPT);
    co_return;
  }
  const std::string item = queued->id;
  std::optional<std::string> retry_item = item;
  std::optional<std::string> op = operation_id;
  std::optional<std::string> no_retry_of;
  std::optional<ChunkPlan> no_plan;
  std::string app = bundle_id;
  SessionResult result = co_await run_recorded(core, std::move(pcm), std::move(app), std::move(no_retry_of),
                                               std::move(op), std::move(retry_item), std::move(no_plan));
  idle_unless_recording(host);
  if (auto* failure = std::get_if<Failure>(&result)) {
    on_failed(core, host, item, *failure);
    co_return;
  }
  Done done;
  // Any other alternative leaves `done` empty and follows the no-text path.
  if (auto* got = std::get_if<Done>(&result)) done = std::move(*got);
  if (done.text.empty()) {
    core.deps.queue.discard(item);
    emit_queue(core);
    show(host, done.notice ? *done.notice : std::string(texts::UNDO_NO_TEXT));
    co_return;
  }
  // Has to come before done.text is moved into the delivery below, since keep_text reads it.
  std::optional<std::string> replaced = keep_text(core, item, done);
  emit_queue(core);
  // Shared, so the posted closure keeps it alive after the coroutine ends. A notice from keep_text
  // wins over the result's own.
  auto undo = std::make_shared<UndoDelivery>(
      UndoDelivery{std::move(done.text), std::move(destination_bundle_id), replaced ? replaced : done.notice, audio_ms});
  // The closure holds a plain pointer, so the host must outlive the posted call.
  Host* h = &host;
  (void)host.post_to_main([h, undo] { deliver_undone(*h, *undo); });
}

}  // namespace pipeline
