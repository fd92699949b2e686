/*
 * Lets the retry queue's worker use the running app without knowing it. The worker calls a host
 * object, which passes each attempt to the pipeline and translates the outcome back into the
 * queue's own types. retry_worker creates the host and registers it in the app's state, where
 * abandon_row_items finds it again; before that, abandoning does nothing. The host only borrows
 * the queue, telemetry and session book, so they must outlive it.
 */
#include "lib/retry_queue_wiring.hpp"

#include <nlohmann/json.hpp>

#include "api/unsettled.hpp"
#include "framework/app.hpp"
#include "lib/dictation_wiring.hpp"
#include "managers/history/history_manager.hpp"
#include "pipeline/core.hpp"
#include "pipeline/grant.hpp"
#include "pipeline/install.hpp"
#include "pipeline/session.hpp"
#include "queue/queue.hpp"
#include "queue/worker.hpp"
#include "runtime/runtime.hpp"
#include "telemetry/buffer.hpp"

namespace lib {

using namespace queue;

namespace {

// Translates by name and not by number, so the two enums may order their values differently. A new
// queue result needs a case here, or it is counted as Failed.
telemetry::RetryResult wire_result(RetryResult result) {
  switch (result) {
    case RetryResult::Ok: return telemetry::RetryResult::Ok;
    case RetryResult::Failed: return telemetry::RetryResult::Failed;
    case RetryResult::Expired: return telemetry::RetryResult::Expired;
    case RetryResult::Deleted: return telemetry::RetryResult::Deleted;
  }
  return telemetry::RetryResult::Failed;
}

// Takes the result by value so that the texts can be moved out. Of a failure only the operation
// limit and retry_of reach the queue.
AttemptResult from_session(pipeline::SessionResult result) {
  if (auto* done = std::get_if<pipeline::Done>(&result)) return Transcription{std::move(done->raw), std::move(done->text)};
  if (auto* failed = std::get_if<pipeline::Failure>(&result)) {
    return queue::Failure{failed->operation_limit, std::move(failed->retry_of)};
  }
  // Neither done nor failed: the empty alternative tells the worker that the session ended without
  // a transcription or a failure.
  return std::monostate{};
}

// The worker's neighbours in the app. The pipeline is asked for at the first attempt,
// when start-up has long set up the web-service client it uses.
class AppRetryHost final : public RetryHost {
 public:
  AppRetryHost(framework::App& app, runtime::Runtime& rt, Queue& queue, telemetry::Buffer& telemetry,
               api::unsettled::Book& unsettled, Notify notify)
      : app_(app), rt_(rt), queue_(queue), telemetry_(telemetry), unsettled_(unsettled), notify_(std::move(notify)) {}

  bool offline() override {
    auto core = built_pipeline_core(app_);
    // Without a pipeline or an offline check the answer is false, so a missing check is never
    // taken for being offline.
    return core && core->deps.offline_now && core->deps.offline_now();
  }
  runtime::Task<AttemptResult> run_recorded(RecordedRun run) override {
    auto core = built_pipeline_core(app_);
    // With no pipeline the attempt ends as a failure with default fields, not as the empty result.
    if (!core) co_return queue::Failure{};
    pipeline::Pcm pcm(run.pcm.begin(), run.pcm.end());
    std::optional<std::string> operation_id = std::move(run.operation_id);
    std::optional<std::string> item = std::move(run.item_id);
    // The manifest and the recording time travel together as the chunk plan, so this path always
    // gives the pipeline one.
    std::optional<pipeline::ChunkPlan> plan = pipeline::ChunkPlan{std::move(run.manifest), run.recorded_at};
    pipeline::SessionResult result = co_await pipeline::run_recorded(
        *core, std::move(pcm), std::move(run.app_bundle_id), std::move(run.retry_of), std::move(operation_id),
        std::move(item), std::move(plan));
    co_return from_session(std::move(result));
  }
  std::optional<std::uint64_t> unsettled_audio_ms(const std::string& session_id) override {
    auto row = unsettled_.get(session_id);
    // No row in the book means no value, which differs from a session with 0 ms of audio.
    if (!row) return std::nullopt;
    return row->audio_ms;
  }
  runtime::Task<void> settle_abandoned(std::string session_id, std::uint64_t audio_ms) override {
    auto core = built_pipeline_core(app_);
    // Without a pipeline there is no web-service client to settle with, so the task ends at once
    // and the session is left as it is.
    if (!core) co_return;
    std::string reason = "abandoned";
    co_await pipeline::settle_session(core->deps.api, std::move(session_id), std::move(reason), audio_ms);
  }
  std::shared_ptr<managers::history::HistoryManager> history() override {
    // Looked up on every call and possibly null, so the host does not depend on when the history
    // is registered.
    return app_.state().try_get<managers::history::HistoryManager>();
  }
  void notify(std::string_view body) override { notify_(body); }
  void record_retry(RetryResult result) override { telemetry_.event(telemetry::SttRetry{wire_result(result)}); }
  void emit(const std::vector<QueueItem>& items) override {
    (void)app_.emit("retry-queue-event", queue_event_json(items));
  }

  runtime::Runtime& rt() { return rt_; }
  Queue& queue() { return queue_; }

 private:
  // The references are borrowed for the host's whole life; only the notify function is owned.
  framework::App& app_;
  runtime::Runtime& rt_;
  Queue& queue_;
  telemetry::Buffer& telemetry_;
  api::unsettled::Book& unsettled_;
  Notify notify_;
};

}  // namespace

runtime::Task<void> retry_worker(framework::App& app, runtime::Runtime& rt, queue::Queue& queue,
                                 telemetry::Buffer& telemetry, api::unsettled::Book& unsettled, Notify notify) {
  // Kept by the state container for the run, which outlives the worker task.
  auto host = std::make_shared<AppRetryHost>(app, rt, queue, telemetry, unsettled, std::move(notify));
  // This function is not a coroutine, so the host is registered as soon as it is called, even
  // before the returned task is spawned. The state's share keeps the host alive after the local
  // pointer goes, which the task needs because it is given only a reference.
  app.state().manage(host);
  return queue_worker(queue, *host);
}

void abandon_row_items(framework::App& app, std::int64_t history_id) {
  auto host = app.state().try_get<AppRetryHost>();
  if (!host) return;
  // The host goes along as a shared pointer, so work still running on the runtime can keep it
  // alive after this call returns.
  queue::abandon_row_items(host->queue(), host, host->rt(), history_id);
}

}  // namespace lib
