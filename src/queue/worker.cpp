#include "queue/worker.hpp"

#include <limits>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>
#include <fmt/format.h>

#include "logging/log.hpp"
#include "managers/history/history_manager.hpp"
#include "queue/files.hpp"
#include "queue/texts.hpp"
#include "utils/debug_fmt.hpp"
#include "utils/error_codes.hpp"
#include "utils/unicode.hpp"

namespace queue {
namespace {

constexpr auto WORKER_PERIOD = std::chrono::seconds(5);
// An item this old (in seconds since it was recorded) is given up.
constexpr std::int64_t LAST_AGE_S = 86'399;

using managers::history::HistoryManager;

std::int64_t age_s(std::int64_t now, std::int64_t recorded_at) {
  if (recorded_at < 0 && now > std::numeric_limits<std::int64_t>::max() + recorded_at) {
    return std::numeric_limits<std::int64_t>::max();
  }
  if (recorded_at > 0 && now < std::numeric_limits<std::int64_t>::min() + recorded_at) {
    return std::numeric_limits<std::int64_t>::min();
  }
  return now - recorded_at;
}

bool expired(const QueueItem& item, std::int64_t now) { return age_s(now, item.recorded_at) > LAST_AGE_S; }

std::string new_row_name(const QueueItem& item) { return fmt::format("mirn-{}.wav", item.recorded_at); }

bool is_cancellation(const boost::system::system_error& e) {
  return e.code() == boost::asio::error::operation_aborted;
}

void back_off(Queue& queue, QueueItem& item, std::int64_t now) {
  if (auto saved = queue.mark_failed_with_backoff(item, now); !saved) {
    LOG_WARN("queue backoff save ({})", saved.error().to_string());
  }
}

// The history's columns for a transcription: the final text beside the raw transcript
// when they differ, else the one text alone.
std::pair<std::string, std::optional<std::string>> history_texts(const Transcription& t) {
  if (t.raw.empty()) return {t.text, std::nullopt};
  if (t.text.empty()) return {t.raw, std::nullopt};
  return {t.raw, t.text != t.raw ? std::optional<std::string>(t.text) : std::nullopt};
}

// What an attempt starts from: the stored text, else the recorded audio.
struct Input {
  std::optional<StoredResult> stored;
  std::string pcm;
};

utils::IoResult<Input> read_input(Queue& queue, const QueueItem& item) {
  auto folder = queue.checked_folder();
  if (!folder) return std::unexpected(folder.error());
  if (!valid_id(item.id)) return other_error("invalid queue id");
  auto stored = queue.read_result(item.id);
  if (!stored) return std::unexpected(stored.error());
  if (*stored) return Input{std::move(**stored), {}};
  auto pcm = read_private(*folder / (item.id + ".batch.pcm"), PCM_LIMIT);
  if (!pcm && pcm.error().kind == utils::IoErrorKind::NotFound) pcm = read_private(*folder / (item.id + ".pcm"), PCM_LIMIT);
  if (!pcm) return std::unexpected(pcm.error());
  // A recording cut short in the middle of a sample still holds every sample before the
  // cut; only the odd byte goes. Empty audio is answered as it is: there is nothing to run.
  pcm->resize(pcm->size() & ~std::size_t{1});
  return Input{std::nullopt, std::move(*pcm)};
}

enum class Delivery : std::uint8_t { Done, Failed };

// A row that holds a dictation's final text: neither waiting (blank), nor a draft, nor a
// partial text.
bool holds_final_text(const managers::history::HistoryEntry& row) {
  if (utils::trim(row.transcription_text).empty()) return false;
  const auto& prompt = row.post_process_prompt;
  return !prompt || (*prompt != managers::history::RECOVERY_PROMPT && *prompt != managers::history::PARTIAL_PROMPT);
}

// Writes a transcription into the item's row, or a new row when the item has none or its
// row cannot take it. A row the user deleted meanwhile is not brought back.
std::pair<Delivery, std::string> deliver_transcription(RetryHost& host, const QueueItem& item,
                                                       const Transcription& result) {
  auto history = host.history();
  if (result.text.empty()) {
    if (item.history_id && history) (void)history->delete_entry(*item.history_id);
    return {Delivery::Done, {}};
  }
  if (!history) return {Delivery::Failed, "no history"};
  auto [text, polished] = history_texts(result);
  if (item.history_id) {
    // The dictation's text is there already: audio kept after a failed write may be cut
    // short, and what it gives must never replace the text the user got.
    auto row = history->get_entry_by_id(*item.history_id);
    if (row && *row && holds_final_text(**row)) return {Delivery::Done, {}};
    auto updated = history->update_transcription(*item.history_id, text, polished, std::nullopt);
    if (updated) {
      host.notify(TEXT_READY);
      return {Delivery::Done, {}};
    }
    if (updated.error().code == utils::NOT_FOUND) return {Delivery::Done, {}};
  }
  auto saved = history->save_entry(new_row_name(item), text, true, polished, std::nullopt);
  if (!saved) return {Delivery::Failed, saved.error().detail};
  host.notify(TEXT_READY);
  return {Delivery::Done, {}};
}

// A text an earlier attempt obtained goes to the history as it is; otherwise whatever the
// chunk plan holds.
runtime::Task<void> expire_item(Queue& queue, RetryHost& host, QueueItem item) {
  auto stored = queue.read_result(item.id);
  if (stored && *stored && !(*stored)->text.empty()) {
    (void)deliver_transcription(host, item, Transcription{(*stored)->raw, (*stored)->text});
  } else {
    (void)deliver_queue_result(queue, host, item);
  }
  co_await abandon_queue_item(queue, host, std::move(item), RetryResult::Expired);
}

// The stored text of an earlier attempt, or a new run over the audio along the pinned
// plan; nothing when the plan cannot be had (the item is then dealt with here).
runtime::Task<std::optional<AttemptResult>> attempt(Queue& queue, RetryHost& host, QueueItem& item, Input input,
                                                    std::int64_t now) {
  if (input.stored) {
    if (item.retry_of) {
      std::string session = *item.retry_of;
      const std::uint64_t audio_ms = host.unsettled_audio_ms(session).value_or(0);
      co_await host.settle_abandoned(std::move(session), audio_ms);
    }
    co_return AttemptResult(Transcription{std::move(input.stored->raw), std::move(input.stored->text)});
  }
  auto folder = queue.checked_folder();
  auto stored_plan = folder ? Queue::read_manifest(*folder, item.id)
                            : utils::IoResult<std::optional<chunked::Manifest>>(std::unexpected(folder.error()));
  auto plan = Queue::pinned_plan(item, stored_plan);
  if (!plan) {
    LOG_WARN("chunk manifest unavailable; retaining item (corrupt: {})", plan.error().corrupt);
    if (!plan.error().corrupt) {
      back_off(queue, item, now);
    } else {
      item.last_error = std::string(STATE_OPERATION_LIMIT);
      if (auto saved = queue.save(item); !saved) LOG_WARN("queue backoff save ({})", saved.error().to_string());
    }
    co_return std::nullopt;
  }
  RecordedRun run{item.id,        item.key(),           item.app_bundle_id,           item.recorded_at,
                  std::move(input.pcm), std::move(plan->pin), std::move(plan->manifest)};
  AttemptResult result = co_await host.run_recorded(std::move(run));
  co_return result;
}

// After a failed attempt: back-off, or the stop for good with the plan's partial text
// delivered. Always ends the pass.
void after_failed_attempt(Queue& queue, RetryHost& host, QueueItem& item, const Failure& failure, std::int64_t now) {
  queue.after_failure(item, failure, now);
  if (failure.operation_limit) {
    if (auto row = deliver_queue_result(queue, host, item)) item.history_id = row;
  }
  // In memory first, so that an item whose record cannot be saved still backs off.
  queue.remember_backoff(item);
  if (auto saved = queue.save(item); !saved) LOG_WARN("queue save ({})", saved.error().to_string());
  host.record_retry(RetryResult::Failed);
}

// Audio without a single sample can never give a text, however often it is tried: the
// item ends now with what its plan holds, and a waiting row that would stay empty goes,
// as after an empty transcription.
runtime::Task<void> give_up_silent(Queue& queue, RetryHost& host, QueueItem item) {
  LOG_WARN("queued audio of {} holds no sample; giving up the item", item.id);
  if (!deliver_queue_result(queue, host, item) && item.history_id) {
    if (auto history = host.history()) (void)history->delete_entry(*item.history_id);
  }
  co_await abandon_queue_item(queue, host, std::move(item), RetryResult::Failed);
}

// One attempt for one due item; false ends the pass.
runtime::Task<bool> process_item(Queue& queue, RetryHost& host, QueueItem item, std::int64_t now) {
  queue.count_attempt(item);
  auto input = read_input(queue, item);
  if (!input) {
    LOG_WARN("queue input unavailable; retaining item ({})", utils::io_kind_text(input.error().kind));
    back_off(queue, item, now);
    co_return true;
  }
  if (!input->stored && input->pcm.empty()) {
    co_await give_up_silent(queue, host, std::move(item));
    co_return true;
  }
  LOG_INFO("retrying queued utterance {} (attempt {})", item.id, item.attempts);
  const bool from_stored = input->stored.has_value();
  std::optional<AttemptResult> result = co_await attempt(queue, host, item, std::move(*input), now);
  if (!result) co_return true;

  // The user may have deleted the dictation meanwhile; the pipeline may have moved it to
  // another session or row.
  auto folder = queue.checked_folder();
  auto current = folder ? Queue::read_item(*folder / (item.id + ".json")) : std::nullopt;
  if (!current) co_return true;
  item.retry_of = current->retry_of;
  item.history_id = current->history_id;
  if (expired(item, now)) {
    co_await expire_item(queue, host, item);
    co_return true;
  }
  auto* transcription = std::get_if<Transcription>(&*result);
  if (!transcription) {
    // A run that ended with nothing while its item is still there counts as failed.
    const auto* failed = std::get_if<Failure>(&*result);
    after_failed_attempt(queue, host, item, failed ? *failed : Failure{}, now);
    co_return false;
  }
  utils::IoResult<void> checkpoint{};
  if (!from_stored) checkpoint = queue.store_result(item.id, StoredResult{transcription->raw, transcription->text});
  auto [delivered, error] = deliver_transcription(host, item, *transcription);
  if (delivered == Delivery::Done) {
    (void)queue.delete_files(item.id);
    host.record_retry(RetryResult::Ok);
    co_return true;
  }
  LOG_WARN("queue result not saved to history: {}", error);
  if (!checkpoint) LOG_WARN("queue result checkpoint ({})", checkpoint.error().to_string());
  back_off(queue, item, now);
  co_return true;
}

}  // namespace

std::optional<std::int64_t> deliver_queue_result(Queue& queue, RetryHost& host, const QueueItem& item) {
  auto folder = queue.checked_folder();
  if (!folder) return std::nullopt;
  auto manifest = Queue::read_manifest(*folder, item.id);
  if (!manifest || !*manifest) return std::nullopt;
  auto [text, complete] = (*manifest)->text();
  if (text.empty()) return std::nullopt;
  std::optional<std::string> label;
  if (!complete) label = std::string(managers::history::PARTIAL_PROMPT);
  auto history = host.history();
  auto announce = [&] { host.notify(label ? PARTIAL_READY : TEXT_READY); };
  if (item.history_id && history) {
    auto row = history->get_entry_by_id(*item.history_id);
    if (row && !*row) return std::nullopt;  // deleted by the user: nothing to fill
    if (row) {
      const auto& entry = **row;
      if (entry.transcription_text == text) return entry.id;
      const bool open = utils::trim(entry.transcription_text).empty() ||
                        entry.post_process_prompt == std::string(managers::history::PARTIAL_PROMPT);
      if (open && history->update_transcription(entry.id, text, std::nullopt, label)) {
        announce();
        return entry.id;
      }
    }
  }
  auto saved = history ? history->save_entry(new_row_name(item), text, true, std::nullopt, label)
                       : utils::Result<managers::history::HistoryEntry>(utils::fail(utils::IO, "no history"));
  if (!saved) {
    LOG_WARN("partial recovery not saved to history: {}", saved.error().detail);
    return std::nullopt;
  }
  announce();
  return saved->id;
}

runtime::Task<void> abandon_queue_item(Queue& queue, RetryHost& host, QueueItem item, RetryResult result) {
  if (item.retry_of) {
    if (auto audio_ms = host.unsettled_audio_ms(*item.retry_of)) {
      std::string session = *item.retry_of;
      co_await host.settle_abandoned(std::move(session), *audio_ms);
    }
  }
  (void)queue.delete_files(item.id);
  host.record_retry(result);
}

namespace {

runtime::Task<void> abandon_all(Queue& queue, std::shared_ptr<RetryHost> host, std::vector<QueueItem> items) {
  for (auto& item : items) {
    const std::string id = item.id;
    co_await abandon_queue_item(queue, *host, std::move(item), RetryResult::Deleted);
    queue.unhold(id);
  }
  host->emit(queue.list());
}

}  // namespace

void abandon_row_items(Queue& queue, std::shared_ptr<RetryHost> host, runtime::Runtime& rt, std::int64_t history_id) {
  std::vector<QueueItem> items;
  for (auto& item : queue.list()) {
    if (item.history_id != history_id || queue.held(item.id)) continue;
    queue.hold(item.id);
    items.push_back(std::move(item));
  }
  if (items.empty()) return;
  runtime::spawn(rt, abandon_all(queue, std::move(host), std::move(items)), "queue abandon");
}

runtime::Task<void> run_pass(Queue& queue, RetryHost& host) {
  const std::int64_t now = queue.now_s();
  bool changed = false;
  const auto items = queue.list();
  queue.prune_backoff(items);
  queue.purge_orphans(items);
  const bool offline = !items.empty() && host.offline();
  const bool just_back_online = queue.swap_offline(offline) && !offline;
  for (const auto& item : items) {
    if (expired(item, now)) {
      changed = true;
      co_await expire_item(queue, host, item);
      continue;
    }
    if (!queue.due(item, now, offline, just_back_online)) continue;
    changed = true;
    if (!co_await process_item(queue, host, item, now)) break;
  }
  if (changed) host.emit(queue.list());
}

namespace {

// Only a folder read whole counts: one that could not be read may still hold items.
bool folder_empty(const Queue& queue) {
  auto folder = queue.checked_folder();
  if (!folder) return false;
  auto items = Queue::list_in(*folder);
  return items && items->empty();
}

}  // namespace

runtime::Task<void> queue_worker(Queue& queue, RetryHost& host) {
  // The first wait is timed so that launch sweeps what an earlier run left. Afterwards an
  // empty folder has nothing to become due or expire, and every way in gives the wake-up,
  // so the worker sleeps until one instead of passing every period for nothing.
  bool nothing_queued = false;
  for (;;) {
    auto woken = runtime::notified(queue.wake());
    if (nothing_queued) {
      co_await std::move(woken);
    } else {
      (void)co_await runtime::with_timeout(std::move(woken), WORKER_PERIOD, queue.clock());
    }
    try {
      co_await run_pass(queue, host);
    } catch (const boost::system::system_error& e) {
      if (is_cancellation(e)) throw;
      LOG_ERROR("queue pass failed: {}", e.what());
    } catch (const std::exception& e) {
      LOG_ERROR("queue pass failed: {}", e.what());
    }
    nothing_queued = folder_empty(queue);
  }
}

}  // namespace queue
