#pragma once
// The retry worker: a pass every 5 s or when the queue's wake-up signal fires. A pass
// gives up items recorded 24 hours ago (delivering what text their chunk plan holds),
// then tries the due ones oldest first while the machine has a route to the internet:
// a text an earlier attempt stored is delivered as it is, otherwise the dictation runs
// again over the recorded audio. The text lands in the history row that waits for it
// (or a new one) and the item's files go. A failed attempt backs off and ends the pass.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "chunked/manifest.hpp"
#include "queue/item.hpp"
#include "queue/queue.hpp"
#include "runtime/async.hpp"

namespace managers::history {
class HistoryManager;
}
namespace runtime {
class Runtime;
}

namespace queue {

// What one run over the recorded audio ended with: nothing, the text, or a failure.
struct Transcription {
  std::string raw;   // the transcript as recognised
  std::string text;  // the final text; empty: nothing was said
};
using AttemptResult = std::variant<std::monostate, Transcription, Failure>;

// How a retried dictation ended, for the usage events.
enum class RetryResult : std::uint8_t { Ok, Failed, Expired, Deleted };

// The inputs of one run over stored audio.
struct RecordedRun {
  std::string item_id;
  std::string operation_id;  // the item's, else its id
  std::string app_bundle_id;
  std::int64_t recorded_at = 0;
  std::string pcm;  // 16-bit little-endian mono at 16 kHz
  std::optional<std::string> retry_of;
  std::optional<chunked::Manifest> manifest;
};

// What the worker needs of the rest of the app. Called on the worker's task.
class RetryHost {
 public:
  virtual ~RetryHost() = default;
  // True when no route to the internet exists; asked only while something is queued.
  virtual bool offline() = 0;
  virtual runtime::Task<AttemptResult> run_recorded(RecordedRun run) = 0;
  // The audio length the book of unsettled speech sessions holds; nothing when it has none.
  virtual std::optional<std::uint64_t> unsettled_audio_ms(const std::string& session_id) = 0;
  // Closes the session with the service as abandoned; a failure only leaves it on the book.
  virtual runtime::Task<void> settle_abandoned(std::string session_id, std::uint64_t audio_ms) = 0;
  // The history; null while start-up has not made it.
  virtual std::shared_ptr<managers::history::HistoryManager> history() = 0;
  virtual void notify(std::string_view body) = 0;
  virtual void record_retry(RetryResult result) = 0;
  // Announces the whole queue to the pages.
  virtual void emit(const std::vector<QueueItem>& items) = 0;
};

// Runs until its runtime stops; waits on the queue's clock.
runtime::Task<void> queue_worker(Queue& queue, RetryHost& host);
// One pass over the queue at the queue clock's present time.
runtime::Task<void> run_pass(Queue& queue, RetryHost& host);

// Writes the text of the item's chunk plan to the history (a partial text marked so);
// answers the row that holds it, nothing when no text reached the history.
std::optional<std::int64_t> deliver_queue_result(Queue& queue, RetryHost& host, const QueueItem& item);
// Settles the item's open session as abandoned, deletes its files and records `result`.
runtime::Task<void> abandon_queue_item(Queue& queue, RetryHost& host, QueueItem item, RetryResult result);

// The user deleted history row `history_id`: every queued dictation that fills it is
// abandoned (its open speech session settled, its files deleted) and the queue announced.
// The items are held at once, so the worker leaves them alone; the settles and deletions
// run on `rt`, and `host` is kept until they are done. Any thread.
void abandon_row_items(Queue& queue, std::shared_ptr<RetryHost> host, runtime::Runtime& rt, std::int64_t history_id);

}  // namespace queue
