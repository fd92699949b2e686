/*
 * Turns recorded audio into a transcript or a session result by uploading it as WAV.
 * `single_batch` takes stored bytes or collects live frames, snapshots them into the queue when
 * there is an operation id, and then uploads. `chunked_batch` asks its manifest for the next step,
 * sends one chunk under a grant of its own, records the outcome and saves the plan before it asks
 * again. Both change the session's state through the references in `RouteCtx`, and drop the
 * unsettled rows of sessions that need no later settling.
 */
#include "pipeline/upload_routes.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "api/api.hpp"
#include "api/unsettled.hpp"
#include "bridge/typed_events.hpp"
#include "chunked/manifest.hpp"
#include "logging/log.hpp"
#include "pipeline/grant.hpp"
#include "pipeline/host.hpp"
#include "pipeline/live.hpp"
#include "pipeline/stored_audio.hpp"
#include "pipeline/texts.hpp"
#include "queue/queue.hpp"

namespace pipeline {

namespace {

constexpr std::uint64_t RESERVE_BYTES = 960'000;  // 30 s
// Must equal RESERVE_BYTES / 32,000, or the warning would announce a different time from the one
// that is left.
constexpr std::uint32_t WARNING_LEAD_S = 30;

std::string as_text(const Pcm& pcm) { return std::string(pcm.begin(), pcm.end()); }

// A retry keeps the id it was started for, so repeated failures stay filed under one id; a first
// attempt uses its own session id, as it stands at the moment of the call.
std::string retry_id(const RouteCtx& ctx) { return ctx.args.retry_of.value_or(ctx.session_id); }

// Little-endian 16-bit output, two bytes per sample, with the fraction cut off: 0.5 becomes
// 16,383.5, then 16,383 (0x3FFF), stored as FF 3F. Samples outside −1 to 1 are clipped first,
// since they would not fit 16 bits.
void append_sample(Pcm& out, float sample) {
  float scaled = std::clamp(sample, -1.0F, 1.0F) * 32'767.0F;
  scaled = std::clamp(scaled, -32'768.0F, 32'767.0F);
  const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(scaled));
  out.push_back(static_cast<std::uint8_t>(value & 0xff));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// A live batch recording: the frames up to the byte limit.
runtime::Task<Pcm> collect_live(RouteCtx ctx) {
  const std::uint64_t cap = upload_cap(ctx.grant);
  // A cap of 30 s or less gets no warning, and the test also keeps the unsigned subtraction from
  // wrapping. With a cap of 3,840,000 bytes (120 s) the warning comes at 2,880,000 bytes, after 90
  // s.
  const bool countdown = cap > RESERVE_BYTES;
  const std::uint64_t warn_at = countdown ? cap - RESERVE_BYTES : 0;
  Pcm bytes;
  // Reserves 30 s at most, however large the grant; longer recordings grow the buffer.
  bytes.reserve(std::min(cap, RESERVE_BYTES));
  bool warned = false;
  for (;;) {
    // An empty answer means the channel has ended, which is how a recording below the cap
    // finishes.
    auto frame = co_await runtime::recv(ctx.args.frames);
    if (!frame) break;
    for (float sample : *frame) {
      append_sample(bytes, sample);
      if (countdown && !warned && bytes.size() >= warn_at) {
        warned = true;
        if (ctx.args.events) (void)bridge::RecordingLimitEvent::emit(*ctx.args.events, WARNING_LEAD_S);
      }
      if (bytes.size() >= cap) break;
    }
    if (bytes.size() >= cap) {
      // The cap is even, so the size normally meets it exactly. With a cap of 0 the first sample
      // has already added two bytes, and this removes them.
      bytes.resize(cap);
      LOG_INFO("batch cap ({} s): stopping the recording", ctx.grant.max_seconds);
      // Set before the stop is forced; `single_batch` reads the flag later to mark the transcript
      // as capped.
      ctx.args.capped->store(true);
      if (ctx.host) ctx.host->force_stop();
      break;
    }
  }
  co_return bytes;
}

// The recording as the queue item's batch audio. A live dictation's snapshot waits for
// its journal's finalize, which writes the same item.
runtime::Task<utils::IoResult<bool>> batch_checkpoint(Core& core, std::string operation_id, Pcm bytes, bool live) {
  // The job owns its copy of the audio but only points at the core, which must outlive it. It runs
  // on a blocking thread, so neither the disk write nor the wait for `recovery_mutex` stalls the
  // runtime.
  Core* c = &core;
  auto job = [c, operation_id = std::move(operation_id), pcm = as_text(bytes), live]() -> utils::IoResult<bool> {
    if (!live) return c->deps.queue.checkpoint_batch_pcm(operation_id, pcm);
    std::lock_guard lock(c->state.recovery_mutex);
    return c->deps.queue.checkpoint_batch_pcm(operation_id, pcm);
  };
  try {
    co_return co_await runtime::spawn_blocking(core.deps.rt, std::move(job));
  } catch (const std::exception& e) {
    // A thrown exception becomes an ordinary I/O error, so callers have one failure path to
    // handle.
    co_return utils::io_fail(utils::IoErrorKind::Other, e.what());
  }
}

runtime::Task<utils::IoResult<bool>> save_chunk_plan(Core& core, std::string id, chunked::Manifest manifest) {
  Core* c = &core;
  auto job = [c, id = std::move(id), manifest = std::move(manifest)] {
    return c->deps.queue.checkpoint_chunks(id, manifest);
  };
  try {
    co_return co_await runtime::spawn_blocking(core.deps.rt, std::move(job));
  } catch (const std::exception& e) {
    co_return utils::io_fail(utils::IoErrorKind::Other, e.what());
  }
}

// The answer named another session: the dictation goes on under that one.
void adopt_session(RouteCtx& ctx, const std::string& answered) {
  // Copied first, because `ctx.session_id` refers to the session task's own string and is
  // overwritten below, while the old id is still needed to rebind and to clear the book.
  const std::string old_id = ctx.session_id;
  if (ctx.live) {
    // A failed rebind is only logged: the upload has already been answered, and its transcript is
    // still delivered.
    if (auto moved = ctx.core.deps.queue.rebind_held_session(old_id, answered); !moved) {
      LOG_WARN("recovery session rebind failed: {}", moved.error().to_string());
    }
    std::lock_guard lock(ctx.core.state.recovery_mutex);
    if (ctx.core.state.RECOVERY_CONTEXT) ctx.core.state.RECOVERY_CONTEXT->session_id = answered;
  }
  ctx.core.deps.api.unsettled().remove(old_id);
  ctx.session_id = answered;
}

stt::StreamOutcome transcript(std::string text, std::uint64_t audio_ms, bool capped) {
  stt::StreamOutcome outcome;
  outcome.text = std::move(text);
  outcome.audio_ms = audio_ms;
  outcome.capped = capped;
  return outcome;
}

// Carries the audio inside the failure, because the queue could not be shown to hold it. The
// general message is replaced by the one about the snapshot.
Failure snapshot_failure(const std::string& error, std::string retry, const Pcm& bytes) {
  Failure failure = stt_failed(error, std::move(retry));
  failure.batch_pcm = as_text(bytes);
  failure.message = std::string(texts::BATCH_SNAPSHOT_UNAVAILABLE);
  return failure;
}

// One chunk's own grant; a grant that cannot take the chunk is cancelled.
runtime::Task<std::expected<api::SttSession, Failure>> chunk_grant(RouteCtx& ctx, const chunked::Manifest& plan,
                                                                   std::size_t index) {
  const chunked::Chunk& chunk = plan.chunks[index];
  std::optional<std::string> retry_of = plan.retry_of;
  std::optional<std::string> operation_id = chunk.operation_id;
  auto granted = co_await open_stt_session(ctx.core.deps.api, ctx.core.deps.queue, std::move(retry_of),
                                           std::move(operation_id), PlanState::WithManifest);
  if (!granted) co_return std::unexpected(std::move(granted.error()));
  const std::uint64_t length = chunk.end - chunk.start;
  // The upload must fit whole: a chunk of 3,840,000 bytes needs `max_seconds` of at least 120 and
  // `max_bytes` of at least 3,840,044, header included. The grant must also still offer a usable
  // chunk length.
  if (granted->transport != "batch" || !chunk_bytes(*granted) || upload_cap(*granted) < length) {
    co_await settle_cancelled(ctx.core.deps.api, *granted);
    co_return std::unexpected(keep_long(retry_id(ctx)));
  }
  co_return std::move(*granted);
}

// Uploads chunk `index`; the outcome to record, or the failure that ends the run.
runtime::Task<std::expected<chunked::ChunkOutcome, Failure>> send_chunk(RouteCtx& ctx, const chunked::Manifest& plan,
                                                                        std::size_t index) {
  // Each chunk has its own session, so the book entries handled here are for
  // `granted->session_id`, not for the session in `ctx`.
  auto granted = co_await chunk_grant(ctx, plan, index);
  if (!granted) co_return std::unexpected(std::move(granted.error()));
  const chunked::Chunk& chunk = plan.chunks[index];
  const Pcm& pcm = *ctx.args.recorded_pcm;
  Pcm piece(pcm.begin() + static_cast<std::ptrdiff_t>(chunk.start), pcm.begin() + static_cast<std::ptrdiff_t>(chunk.end));
  std::vector<api::QueryPair> pairs;
  for (auto& [key, value] : plan.query(index)) pairs.push_back({key, value});
  std::vector<std::uint8_t> body = wav(piece);
  std::optional<std::string> retry_of = plan.retry_of;
  std::optional<std::string> operation_id = chunk.operation_id;
  // Copies go into the call, since `granted->session_id` is needed again after the answer.
  std::string upload_url = granted->upload_url;
  std::string session_id = granted->session_id;
  auto answer = co_await ctx.core.deps.api.upload_batch(std::move(upload_url), std::move(session_id), std::move(pairs),
                                                        std::move(body), std::move(retry_of), std::move(operation_id));
  if (answer) {
    // The upload closed the chunk's session: nothing is left to settle for it.
    ctx.core.deps.api.unsettled().remove(granted->session_id);
    co_return chunked::Done{answer->session_id.value_or(granted->session_id), answer->raw_text, answer->audio_ms};
  }
  LOG_WARN("stt/batch failed: {}", answer.error());
  const auto* http = answer.error().http_error();
  // Without an HTTP answer the code is "network" and the status 0, and `classify` is told so by
  // its first argument.
  const std::string code = http ? http->code : std::string("network");
  chunked::ChunkOutcome outcome = chunked::classify(http != nullptr, http ? http->status : 0, code);
  // A stop leaves nothing to settle for this chunk; a passing failure keeps its row in the book.
  if (std::holds_alternative<chunked::Stop>(outcome)) ctx.core.deps.api.unsettled().remove(granted->session_id);
  // A passing failure waits for the retry queue's back-off rather than being sent again at
  // once, which would hammer a struggling service in a tight loop.
  if (std::holds_alternative<chunked::Retry>(outcome)) co_return std::unexpected(stt_failed(code, retry_id(ctx)));
  co_return outcome;
}

// The plan of this run: the stored one, or a new cut after the recording is safe as the
// item's batch audio. Nothing: the run ends with the result in `end`.
runtime::Task<std::optional<chunked::Manifest>> chunk_plan(RouteCtx& ctx, std::uint64_t chunk_len, RouteEnd& end) {
  // Dereferences `chunk_plan`, `recorded_pcm` and `operation_id` unchecked; `chunked_batch` has
  // tested them before the call.
  const ChunkPlan& given = *ctx.args.chunk_plan;
  // A resumed run keeps its stored cut, even if the present grant suggests another chunk length.
  if (given.manifest) co_return *given.manifest;
  const Pcm& pcm = *ctx.args.recorded_pcm;
  std::string operation_id = *ctx.args.operation_id;
  Pcm snapshot = pcm;
  auto stored = co_await batch_checkpoint(ctx.core, std::move(operation_id), std::move(snapshot), false);
  if (!stored) {
    end = SessionResult(stt_failed(stored.error().to_string(), retry_id(ctx)));
    co_return std::nullopt;
  }
  // The write did not fail but answered false: the run ends with neither transcript nor failure,
  // and no chunk is sent.
  if (!*stored) {
    ctx.core.deps.api.unsettled().remove(ctx.session_id);
    end = SessionResult(std::monostate{});
    co_return std::nullopt;
  }
  auto made = chunked::Manifest::make(*ctx.args.operation_id, ctx.args.retry_of, given.recorded_at,
                                      std::string_view(reinterpret_cast<const char*>(pcm.data()), pcm.size()),
                                      chunk_len);
  if (!made) {
    ctx.core.deps.api.unsettled().remove(ctx.session_id);
    end = SessionResult(keep_long(retry_id(ctx)));
  }
  // Empty when no plan could be made; `end` has been set by then, as the caller expects.
  co_return made;
}

// Shared by a stopped and an expired plan. The user sees the same text for both, and only a stop
// has a code to log.
RouteEnd plan_ended(const chunked::Manifest& plan, const std::optional<std::string>& stop_code) {
  if (stop_code) LOG_WARN("chunk group stopped: {}", *stop_code);
  Failure failure;
  failure.message = std::string(texts::CHUNKS_PARTIAL);
  failure.retry_of = plan.retry_of;
  failure.operation_limit = true;
  failure.keep_audio = true;
  return SessionResult(std::move(failure));
}

}  // namespace

Failure upload_failure(api::unsettled::Book& book, const api::ApiError& error, const std::string& session_id,
                       const std::string& retry, const Pcm& bytes) {
  const auto* http = error.http_error();
  const std::string code = http ? http->code : std::string("network");
  const std::uint16_t status = http ? http->status : 0;
  // Tested first, so an operation refusal wins even when its status is 413 or 401.
  std::optional<Failure> failure = terminal_operation_failure(code, retry);
  if (!failure && status == 413) return Failure::rejected(book, session_id, std::string(texts::TOO_LONG_TO_SEND));
  if (!failure && status == 401 && code == "logged_out") {
    return Failure::rejected(book, session_id, std::string(texts::SIGNED_OUT));
  }
  if (!failure) {
    // A 422 removes the row, while a 503 or a network failure (status 0) leaves it, because the
    // session may still be open.
    if (status >= 400 && status <= 499) book.remove(session_id);
    failure = stt_failed(error.to_string(), retry);
  }
  failure->batch_pcm = as_text(bytes);
  return std::move(*failure);
}

runtime::Task<RouteEnd> single_batch(RouteCtx ctx) {
  Pcm bytes;
  if (ctx.args.recorded_pcm) {
    bytes = *ctx.args.recorded_pcm;
  } else {
    bytes = co_await collect_live(ctx);
    // Tested only after live collection, before anything is stored or sent; an aborted dictation
    // ends without a result.
    if (ctx.args.abort->load()) {
      ctx.core.deps.api.unsettled().remove(ctx.session_id);
      co_return SessionResult(std::monostate{});
    }
  }
  if (ctx.args.operation_id) {
    std::string operation_id = *ctx.args.operation_id;
    // A copy, since `bytes` is still needed for the upload and for a failure that keeps the audio.
    Pcm snapshot = bytes;
    auto stored = co_await batch_checkpoint(ctx.core, std::move(operation_id), std::move(snapshot), ctx.live);
    if (!stored) co_return SessionResult(snapshot_failure(stored.error().to_string(), retry_id(ctx), bytes));
    // A false answer counts as a failure only while history is enabled; with history off the
    // upload goes ahead without a snapshot.
    if (!*stored && ctx.core.deps.settings().history_enabled) {
      co_return SessionResult(snapshot_failure("batch recovery snapshot unavailable", retry_id(ctx), bytes));
    }
  }
  std::vector<std::uint8_t> body = wav(bytes);
  std::string upload_url = ctx.grant.upload_url;
  std::string session_id = ctx.session_id;
  std::optional<std::string> retry_of = ctx.args.retry_of;
  std::optional<std::string> operation_id = ctx.args.operation_id;
  std::vector<api::QueryPair> no_pairs;
  auto answer = co_await ctx.core.deps.api.upload_batch(std::move(upload_url), std::move(session_id),
                                                        std::move(no_pairs), std::move(body), std::move(retry_of),
                                                        std::move(operation_id));
  if (!answer) {
    LOG_WARN("stt/batch failed: {}", answer.error());
    co_return SessionResult(
        upload_failure(ctx.core.deps.api.unsettled(), answer.error(), ctx.session_id, retry_id(ctx), bytes));
  }
  if (answer->session_id && *answer->session_id != ctx.session_id) adopt_session(ctx, *answer->session_id);
  // The retry has succeeded, so the session it replaces is settled as abandoned, with the audio
  // length from its row in the book, or 0 if it has none.
  if (ctx.args.retry_of) {
    const auto row = ctx.core.deps.api.unsettled().get(*ctx.args.retry_of);
    std::string retried = *ctx.args.retry_of;
    std::string reason = "abandoned";
    co_await settle_session(ctx.core.deps.api, std::move(retried), std::move(reason), row ? row->audio_ms : 0);
  }
  co_return transcript(std::move(answer->raw_text), answer->audio_ms, ctx.args.capped->load());
}

runtime::Task<RouteEnd> chunked_batch(RouteCtx ctx, std::uint64_t chunk_len) {
  // Chunks can be resumed only from a queue item, so a run that lacks one of these parts keeps the
  // audio instead of uploading.
  if (!ctx.args.retry_item || !ctx.args.operation_id || !ctx.args.chunk_plan || !ctx.args.recorded_pcm) {
    ctx.core.deps.api.unsettled().remove(ctx.session_id);
    co_return SessionResult(keep_long(retry_id(ctx)));
  }
  RouteEnd end = SessionResult(std::monostate{});
  std::optional<chunked::Manifest> plan = co_await chunk_plan(ctx, chunk_len, end);
  if (!plan) co_return end;
  if (plan->len != ctx.args.recorded_pcm->size()) {
    // A stored plan of another cut cannot address this audio.
    ctx.core.deps.api.unsettled().remove(ctx.session_id);
    co_return SessionResult(keep_long(retry_id(ctx)));
  }
  for (;;) {
    // Asked anew each round with the current time, so a plan can also expire between two chunks.
    const chunked::NextStep step = plan->next(ctx.core.deps.queue.now_s());
    if (std::holds_alternative<chunked::Complete>(step)) {
      std::uint64_t audio_ms = 0;
      // Relies on `Complete` meaning that every chunk is `Done`; `std::get` throws for any other
      // state.
      for (const auto& chunk : plan->chunks) audio_ms += std::get<chunked::Done>(chunk.state).audio_ms;
      co_return transcript(plan->text().first, audio_ms, ctx.args.capped->load());
    }
    if (const auto* stop = std::get_if<chunked::Stop>(&step)) co_return plan_ended(*plan, stop->code);
    if (std::holds_alternative<chunked::Expired>(step)) co_return plan_ended(*plan, std::nullopt);
    const std::size_t index = std::get<chunked::Send>(step).index;
    auto outcome = co_await send_chunk(ctx, *plan, index);
    // Leaves before `record`, so the plan still lists this chunk as unsent and a later run starts
    // with it.
    if (!outcome) co_return SessionResult(std::move(outcome.error()));
    if (!plan->record(index, *outcome)) co_return SessionResult(stt_failed("chunk result not recorded", retry_id(ctx)));
    std::string item = *ctx.args.retry_item;
    chunked::Manifest checkpoint = *plan;
    auto saved = co_await save_chunk_plan(ctx.core, std::move(item), std::move(checkpoint));
    // The run goes on with the plan in memory. Each save writes the whole manifest, so the next
    // successful one also covers this chunk.
    if (!saved) LOG_WARN("chunk plan checkpoint failed: {}", saved.error().to_string());
  }
}

}  // namespace pipeline
