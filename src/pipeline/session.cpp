/*
 * Carries one recording from the grant to a SessionResult through nested coroutines that share one
 * Run: preflight for live runs, the grant, run_granted for the journal and the draft, then the
 * socket stream or an upload route, and last finish_transcript, which picks the command or the
 * polish. The session's accounting runs alongside: an unsettled entry is put once the audio length
 * is known and removed when the polish call answers, while runs that stop without such a call
 * mostly settle the session themselves. Live runs also keep the recovery context and the queue's
 * text checkpoints up to date.
 */
#include "pipeline/session.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "api/api.hpp"
#include "api/unsettled.hpp"
#include "delivery/destination.hpp"
#include "draft/checkpoint.hpp"
#include "logging/log.hpp"
#include "managers/history/history_manager.hpp"
#include "pipeline/grant.hpp"
#include "pipeline/host.hpp"
#include "pipeline/live_text.hpp"
#include "pipeline/notices.hpp"
#include "pipeline/recovery.hpp"
#include "pipeline/stored_audio.hpp"
#include "pipeline/stream_router.hpp"
#include "pipeline/texts.hpp"
#include "pipeline/upload_routes.hpp"
#include "queue/queue.hpp"
#include "stt/soniox.hpp"
#include "utils/unicode.hpp"

namespace pipeline {

namespace {

using namespace std::chrono_literals;

// Measured with scalar_count, not in bytes; a selection of exactly 4000 is still accepted.
constexpr std::size_t MAX_SELECTION = 4'000;

bool blank(std::string_view text) { return utils::trim(text).empty(); }

std::size_t scalar_count(std::string_view text) {
  std::size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the two bytes C3 A9 (one
  // accented letter) add 1.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// Empty when either instant is missing, so a span field stays unset rather than holding a false
// duration.
std::optional<std::uint64_t> ms_between(std::optional<utils::Clock::Instant> from,
                                        std::optional<utils::Clock::Instant> to) {
  if (!from || !to) return std::nullopt;
  return telemetry::millis_between(*from, *to);
}

// Arguments are bound to named values before the co_await (see the style guide on g++ 12).
runtime::Task<void> settle(Core& core, const std::string& session_id, std::string_view reason,
                           std::uint64_t audio_ms) {
  std::string id = session_id;
  std::string why(reason);
  co_await settle_session(core.deps.api, std::move(id), std::move(why), audio_ms);
}

// False once GEN has moved on from the value this run read at its start; the run must then leave
// the shared recovery context to its successor.
bool current(Core& core, std::uint64_t gen) { return core.state.GEN.load() == gen; }

// A status from 400 to 499.
bool client_error(const api::ApiError& error) {
  const auto* http = error.http_error();
  // An error without an HTTP status gives false. Both polish paths use this to decide on the
  // unsettled entry: a 4xx removes it, other failures leave it in place.
  return http && http->status >= 400 && http->status <= 499;
}

// Everything the session steps share.
struct Run {
  // Both references must outlive the run. args is the parameter of run_dictation_session, which
  // stays in its coroutine frame while the nested steps are awaited, so no step may be detached
  // from it.
  Core& core;
  SessionArgs& args;
  // Null for a run without an app even when the core has a host, which keeps such a run from
  // showing notices or sending host events.
  Host* host;
  bool live;
  std::uint64_t gen;
  bool offline = false;
  std::string session_id;
  api::SttSession grant;
  // Set in run_granted after the journal binding; row() dereferences it, so no earlier step may
  // call row().
  std::shared_ptr<SharedCheckpoint> draft;

  std::optional<std::int64_t> row() {
    // The live-text emitter holds the same checkpoint, so reads take its mutex.
    std::lock_guard lock(draft->mutex);
    return draft->checkpoint.row();
  }
  bool released() const { return args.key_up->released(); }
  KeyUp key_up() const { return args.key_up->get(); }
};

// Grace and start checks; false ends the session with nothing.
runtime::Task<bool> preflight(Run& run) {
  Core& core = run.core;
  SessionArgs& args = run.args;
  Host* host = run.host;
  co_await runtime::sleep(core.deps.clock, core.deps.grace);
  // Checked after the grace wait, so a press that was aborted, lost its audio source or became
  // part of a chord in that time ends here. No session has been requested yet, so there is nothing
  // to settle.
  if (args.abort->load() || args.frames.senders_gone() || (host && host->chord_interrupted())) co_return false;

  const std::optional<std::string> min_version = min_version_of(core.deps.api.cached_me());
  // All the conditions must hold: an outdated app with no update ready goes on dictating.
  if (outdated(core.deps.app_version, min_version) && host && host->update_ready()) {
    host->cancel_current_operation();
    host->show_notice(std::string(texts::UPDATE_REQUIRED));
    host->show_main_window();
    host->emit("check-for-updates", "null");
    co_return false;
  }
  bool secure = false;
  if (args.secure_probe) {
    auto answer = co_await runtime::recv(*args.secure_probe);  // a failed probe: not a password field
    secure = answer && *answer;
  }
  if (secure) {
    if (host) {
      host->cancel_current_operation();
      host->show_notice(std::string(texts::PASSWORD_FIELD));
      host->record_event(telemetry::SecureFieldBlocked{});
    }
    co_return false;
  }
  // A run with in_app_try set goes on without the accessibility permission.
  if (host && !host->accessibility_trusted() && !host->in_app_try()) {
    host->cancel_current_operation();
    host->show_notice(std::string(texts::NEEDS_ACCESSIBILITY));
    host->show_main_window();
    co_return false;
  }
  // Placed after the refusals above, which return first, so a password field or a missing
  // permission ends the dictation before the journal gets allow().
  if (host) {
    core.deps.router.with_journal([](queue::capture::Capture* journal) {
      if (journal) journal->allow();
    });
  }
  // Being offline does not end the run here. The grant is still requested, and the flag later
  // changes the message of a failure that keeps its audio.
  run.offline = core.deps.offline_now ? core.deps.offline_now() : false;
  if (host) {
    host->set_offline(run.offline);
    host->show_listening_overlay(core.deps.router.first_frame_at().has_value());
  }
  co_return true;
}

// Binds the journal to the granted session; a failure ends the session.
runtime::Task<std::optional<Failure>> bind_journal(Run& run) {
  Core& core = run.core;
  std::optional<utils::OneshotReceiver<utils::IoResult<void>>> reply;
  // A run that is no longer current skips this, since it would overwrite the context of a newer
  // dictation.
  if (run.live && current(core, run.gen)) {
    {
      // The inner scope releases the mutex before the co_await below; a lock held over a
      // suspension could block other threads and be released on the wrong one.
      std::lock_guard lock(core.state.recovery_mutex);
      core.state.RECOVERY_CONTEXT = RecoveryContext{run.session_id, std::nullopt};
    }
    auto bound = bind_capture(run.args.app ? &core.deps.router : nullptr, run.session_id, std::nullopt);
    reply = std::move(bound.second);
  }
  std::optional<std::string> error;
  // Done for runs over stored audio too. If it fails, the journal's reply is not awaited and this
  // error is the one logged.
  if (auto held = core.deps.queue.bind_unowned_hold(run.session_id, run.args.operation_id); !held) {
    error = held.error().to_string();
  }
  // No reply means there was no journal to bind, which counts as success. A reply that closes
  // unanswered counts as a failure, as does an I/O error inside it.
  if (!error && reply) {
    auto answer = co_await runtime::recv(*reply);
    if (!answer) {
      error = "journal ownership unavailable";
    } else if (!*answer) {
      error = answer->error().to_string();
    }
  }
  if (!error) co_return std::nullopt;
  LOG_WARN("journal binding failed for {}: {}", run.session_id, *error);
  // Recognition has not begun, so the session is settled with 0 ms of audio, while the failure
  // keeps the recording and names the session for a retry.
  co_await settle(core, run.session_id, "abandoned", 0);
  Failure failure;
  failure.message = std::string(texts::JOURNAL_BIND_FAILED);
  failure.retry_of = run.session_id;
  failure.keep_audio = true;
  co_return failure;
}

stt::soniox::Emit live_text_emitter(Run& run) {
  LiveText ctx;
  ctx.abort = run.args.abort;
  ctx.key_up = run.args.key_up;
  // Events and router are passed only with an app, so a run over stored audio publishes no live
  // text through them. The state and router pointers lead into the core, which must outlive the
  // emitter.
  ctx.events = run.args.app ? run.args.events : nullptr;
  ctx.checkpoint = run.draft;
  ctx.live = run.live;
  ctx.gen = run.gen;
  ctx.session_id = run.session_id;
  ctx.state = &run.core.state;
  ctx.router = run.args.app ? &run.core.deps.router : nullptr;
  return emit_stream_text(std::move(ctx));
}

// The voice edit command: rewrites the destination's selection by the spoken instruction.
runtime::Task<SessionResult> run_command(Run& run, const std::string& instruction, std::uint64_t audio_ms,
                                         bool partial, const std::string& bundle_id, telemetry::Span span) {
  Core& core = run.core;
  const auto row = run.row();
  std::shared_ptr<const delivery::Destination> destination;
  if (run.args.destination && run.args.destination->destination) destination = run.args.destination->destination->get();
  std::optional<std::string> selection;
  if (destination && run.host) {
    Host* host = run.host;
    // Captures the shared_ptr by value, so the destination stays alive while the blocking thread
    // reads from it.
    auto read = [host, destination] { return host->selected_text(*destination); };
    // A read that throws leaves the selection empty, and the command is then refused as if nothing
    // were selected.
    try {
      selection = co_await runtime::spawn_blocking(core.deps.rt, std::move(read));
    } catch (const std::exception&) {
    }
  }
  // Settles as cancelled because no polish request has been sent yet. The lambda captures by
  // reference and is itself a coroutine, so each call must be awaited at once, while these locals
  // exist.
  auto refuse = [&](std::string_view notice) -> runtime::Task<SessionResult> {
    co_await settle(core, run.session_id, "cancel", audio_ms);
    co_return Done::command_failed(row, span, instruction, std::string(notice));
  };
  if (!selection) co_return co_await refuse(texts::COMMAND_NO_SELECTION);
  if (scalar_count(*selection) > MAX_SELECTION) co_return co_await refuse(texts::COMMAND_SELECTION_TOO_LONG);
  // Checked again because the read took time and the destination may no longer be ready. run.host
  // needs no null check: a selection exists only when a host was there to read it.
  if (run.args.abort->load() || !destination || !run.host->destination_ready(*destination)) {
    co_return co_await refuse(texts::COMMAND_NO_SELECTION);
  }
  api::PolishReq req;
  req.session_id = run.session_id;
  req.raw_text = instruction;
  req.app_bundle_id = bundle_id;
  req.audio_ms = audio_ms;
  req.stt_partial = partial;
  req.mode = "command";
  req.selected_text = selection;
  auto answer = co_await core.deps.api.polish(std::move(req));
  // Saved before the abort check, so an aborted command still leaves its text in the queue.
  // Without a polished answer the instruction fills both text arguments.
  if (run.live) {
    const bool good = answer && answer->polished;
    auto saved = core.deps.queue.checkpoint_text(run.session_id, instruction, good ? answer->text : instruction, row);
    if (!saved) LOG_WARN("completed recovery checkpoint failed: {}", saved.error().to_string());
  }
  if (run.args.abort->load()) co_return std::monostate{};
  if (!answer) {
    LOG_WARN("command failed for {}: {}", run.session_id, answer.error().to_string());
    if (client_error(answer.error())) run.core.deps.api.unsettled().remove(run.session_id);
    co_return Done::command_failed(row, span, instruction, std::string(texts::COMMAND_FAILED));
  }
  run.core.deps.api.unsettled().remove(run.session_id);
  const bool is_command = answer->mode && *answer->mode == "command";
  // The reply must confirm the command mode, be polished and hold text; otherwise the selection
  // could be replaced by something that is not a rewrite of it.
  if (is_command && answer->polished && !blank(answer->text)) {
    Done done;
    done.row = row;
    done.span = span;
    done.text = answer->text;
    done.raw = instruction;
    done.selection = selection;
    co_return done;
  }
  // A command reply without usable text and without a fallback reason is reported as no speech.
  // With a reason, or with another mode, the command counts as failed.
  const bool heard_nothing = is_command && !answer->fallback_reason;
  co_return Done::command_failed(row, span, instruction,
                                 std::string(heard_nothing ? texts::NO_SPEECH : texts::COMMAND_FAILED));
}

runtime::Task<SessionResult> run_polish(Run& run, const std::string& transcript, std::uint64_t audio_ms, bool partial,
                                        bool capped, const std::string& bundle_id, telemetry::Span span) {
  Core& core = run.core;
  const auto row = run.row();
  std::optional<std::string> context;
  if (run.args.context_task) {
    auto read = co_await runtime::recv(*run.args.context_task);
    // Two levels of optional: a closed channel gives no read, and an answered probe may itself
    // hold no text. Both leave the context empty, and the polish goes on without it.
    if (read) context = std::move(*read);
  }
  std::optional<std::string> notice;
  // Either the recogniser's own outcome or the shared flag marks the recording as capped. A grant
  // of 300 s gives the notice with 300 filled in; a grant of 600 s gives the fixed ten-minute
  // text.
  if (capped || run.args.capped->load()) {
    notice = run.grant.max_seconds <= 599 ? fmt::format(fmt::runtime(texts::CAPPED_SECONDS), run.grant.max_seconds)
                                          : std::string(texts::CAPPED_TEN_MINUTES);
  }
  api::PolishReq req;
  req.session_id = run.session_id;
  req.raw_text = transcript;
  req.app_bundle_id = bundle_id;
  req.audio_ms = audio_ms;
  req.stt_partial = partial || capped;
  req.context_before = context;
  // The setting holds for every run, the ones over stored audio (which show nothing) too.
  if (core.host && core.host->polish_off()) req.polish_level = "none";
  auto answer = co_await core.deps.api.polish(std::move(req));
  if (run.live) {
    // Any text that is not blank is good enough here, polished or not, unlike in the command path.
    // Otherwise the transcript is saved in both places.
    const bool good = answer && !blank(answer->text);
    auto saved = core.deps.queue.checkpoint_text(run.session_id, transcript, good ? answer->text : transcript, row);
    if (!saved) LOG_WARN("completed recovery checkpoint failed: {}", saved.error().to_string());
  }
  if (run.args.abort->load()) co_return std::monostate{};
  span.t_polish = ms_between(run.key_up().released_at, core.deps.clock.now());
  Done done;
  done.row = row;
  done.raw = transcript;
  // A failed polish does not lose the dictation: the raw transcript becomes the text, with a
  // notice that it is unpolished.
  if (!answer) {
    LOG_WARN("polish failed for {}: {}", run.session_id, answer.error().to_string());
    if (client_error(answer.error())) run.core.deps.api.unsettled().remove(run.session_id);
    done.text = transcript;
    done.notice = std::string(texts::UNPOLISHED);
  } else {
    run.core.deps.api.unsettled().remove(run.session_id);
    if (blank(answer->text)) {
      done.text = transcript;
      done.notice = std::string(texts::UNPOLISHED);
    } else {
      done.text = answer->text;
      // The unpolished notice wins over the capped one, which is shown only with polished text.
      done.notice = answer->polished ? notice : std::optional<std::string>(std::string(texts::UNPOLISHED));
    }
  }
  if (run.host) {
    // Gets both the transcript and the text chosen so far. A match replaces the text, so the
    // unpolished notice no longer applies and is dropped, while a capped notice stays.
    if (auto snippet = run.host->expand_snippet(transcript, done.text)) {
      done.text = std::move(*snippet);
      done.feature = "snippet";
      if (done.notice && *done.notice == texts::UNPOLISHED) done.notice.reset();
    }
  }
  done.span = std::move(span);
  co_return done;
}

// A transcript exists: checkpoints, the span, then the command or polish. An uploaded
// transcript (`streamed` false) has no socket instants.
runtime::Task<SessionResult> finish_transcript(Run& run, stt::StreamOutcome outcome, bool streamed) {
  Core& core = run.core;
  // Put before the checkpoints and the polish request, so the session and its audio length are on
  // record if the run stops between them.
  run.core.deps.api.unsettled().put(run.session_id, outcome.audio_ms);
  {
    // The scope ends before row(), which locks the same mutex.
    std::lock_guard lock(run.draft->mutex);
    run.draft->checkpoint.capture(outcome.text, true);
  }
  const auto row = run.row();
  if (run.live) {
    if (current(core, run.gen)) {
      std::lock_guard lock(core.state.recovery_mutex);
      core.state.RECOVERY_CONTEXT = RecoveryContext{run.session_id, row};
    }
    if (!blank(outcome.text)) {
      // The transcript goes in as both raw and final text before the polish is requested; the
      // later checkpoint replaces it with the polished text when there is one.
      auto saved = core.deps.queue.checkpoint_text(run.session_id, outcome.text, outcome.text, row);
      if (!saved) LOG_WARN("raw recovery checkpoint failed: {}", saved.error().to_string());
    }
  }
  // Three ways on: an error settles the session and returns the raw transcript with a notice,
  // without polishing; false settles it as cancelled and returns nothing; true continues below.
  if (run.args.retry_item && !blank(outcome.text)) {
    auto found = core.deps.queue.checkpoint_retry_raw(*run.args.retry_item, run.args.operation_id, run.session_id,
                                                      outcome.text, row);
    if (!found) {
      LOG_WARN("retry raw recovery checkpoint failed: {}", found.error().to_string());
      co_await settle(core, run.session_id, "abandoned", outcome.audio_ms);
      Done done;
      done.row = row;
      done.text = outcome.text;
      done.raw = outcome.text;
      done.notice = std::string(texts::RETRY_CHECKPOINT_FAILED);
      co_return done;
    }
    if (!*found) {
      co_await settle(core, run.session_id, "cancel", outcome.audio_ms);
      co_return std::monostate{};
    }
  }
  telemetry::Span span;
  span.session_id = run.session_id;
  span.audio_ms = outcome.audio_ms;
  // Empty for stored audio, whose key-up slot carries no release instant, so the times measured
  // from it stay unset.
  const std::optional<utils::Clock::Instant> released = run.key_up().released_at;
  if (streamed) {
    span.t_ws_open = ms_between(run.args.started_at, outcome.t_ws_open);
    span.t_fin = ms_between(released, outcome.t_fin);
  }
  // The router's first frame belongs to the live capture, so a run without a host must not take it
  // as its own.
  if (run.host) span.t_first_sample = ms_between(run.args.started_at, core.deps.router.first_frame_at());
  if (blank(outcome.text)) {
    co_await settle(core, run.session_id, "no_speech", outcome.audio_ms);
    Done done;
    done.row = row;
    done.span = span;
    done.notice = std::string(texts::NO_SPEECH);
    co_return done;
  }
  if (run.host) {
    if (run.args.command) run.host->emit("overlay-feature", "\"command\"");
    run.host->emit("stream-phase-event", R"({"phase":"working","kind":"polishing"})");
  }
  const std::string bundle_id = run.key_up().app_bundle_id;
  if (run.args.command) {
    co_return co_await run_command(run, outcome.text, outcome.audio_ms, outcome.partial || outcome.capped, bundle_id,
                                   std::move(span));
  }
  co_return co_await run_polish(run, outcome.text, outcome.audio_ms, outcome.partial, outcome.capped, bundle_id,
                                std::move(span));
}

runtime::Task<SessionResult> stream(Run& run) {
  Core& core = run.core;
  // Stored audio is replayed as paced frames. Otherwise the live receiver is moved out of args, so
  // this step can run only once for a session.
  utils::Receiver<Frame> frames =
      run.args.recorded_pcm ? paced(core.deps.rt, core.deps.clock, *run.args.recorded_pcm) : std::move(run.args.frames);
  stt::soniox::Emit emit = live_text_emitter(run);
  // A copy, so setting the clock leaves the core's shared environment as it was.
  stt::soniox::SessionEnv env = core.deps.stt;
  env.clock = &core.deps.clock;
  auto abort = run.args.abort;
  stt::StreamResult result = co_await stt::soniox::run_session(run.grant, frames, abort, std::move(emit), env);
  if (auto* failed = std::get_if<stt::Failed>(&result)) {
    LOG_WARN("stt failed for {}: {}", run.session_id, failed->error);
    // Left as unsettled rather than settled here, and the failure carries the draft's row so that
    // the caller can find it.
    run.core.deps.api.unsettled().put(run.session_id, failed->audio_ms);
    Failure failure = stt_failed(failed->error, run.session_id);
    failure.row = run.row();
    co_return failure;
  }
  if (auto* cancelled = std::get_if<stt::Cancelled>(&result)) {
    // Cancelled while the key was still down: the draft's history row is deleted. After the
    // release the row is kept.
    if (!run.released()) {
      if (auto row = run.row()) {
        if (auto history = core.deps.history ? core.deps.history() : nullptr) (void)history->delete_entry(*row);
      }
    }
    co_await settle(core, run.session_id, "cancel", cancelled->audio_ms);
    co_return std::monostate{};
  }
  co_return co_await finish_transcript(run, std::move(std::get<stt::Finished>(result).outcome), true);
}

runtime::Task<SessionResult> run_granted(Run& run) {
  if (auto failure = co_await bind_journal(run)) co_return std::move(*failure);
  if (run.args.abort->load()) {
    // A batch grant aborted at this point only has its unsettled entry removed; other transports
    // settle with 0 ms, as no audio has been sent.
    if (run.grant.transport == "batch") {
      run.core.deps.api.unsettled().remove(run.session_id);
    } else {
      co_await settle(run.core, run.session_id, "cancel", 0);
    }
    co_return std::monostate{};
  }
  std::optional<draft::Env> env;
  if (run.args.app) {
    Core* core = &run.core;
    // Captures the core and not the run: the checkpoint is also handed to the core's state and may
    // outlive this coroutine. The history setting is read at each call, so a change takes effect
    // during the dictation.
    env = draft::Env{[core] { return core->deps.settings().history_enabled; }, core->deps.history, &core->deps.clock};
  }
  const bool keeps_drafts = env.has_value();
  run.draft = std::make_shared<SharedCheckpoint>(draft::Checkpoint(std::move(env), run.session_id));
  if (keeps_drafts) track_draft(run.core.state, run.draft);
  // A live dictation picks by the transport alone; the batch route then collects its frames.
  Route chosen{run.grant.transport == "batch" ? RouteKind::Batch : RouteKind::Stream, 0};
  // Stored audio has a known length, so route can also pick the chunked upload or TooLong, which a
  // live dictation cannot reach from the line above.
  if (run.args.recorded_pcm) chosen = route(run.grant, run.args.recorded_pcm->size(), plan_state(run.args.chunk_plan));
  if (chosen.kind == RouteKind::TooLong) {
    co_await settle_cancelled(run.core.deps.api, run.grant);
    // A retry is kept under the session it retries, a first run under its own.
    co_return keep_long(run.args.retry_of.value_or(run.session_id));
  }
  if (chosen.kind == RouteKind::Stream) co_return co_await stream(run);
  RouteCtx ctx{run.core, run.args, run.host, run.live, run.session_id, run.grant};
  RouteEnd end;
  if (chosen.kind == RouteKind::Batch) {
    end = co_await single_batch(ctx);
  } else {
    end = co_await chunked_batch(ctx, chosen.bytes);
  }
  // A route ends either with a final result, returned as it is, or with a transcript, which joins
  // the same path as a streamed one but without socket times.
  if (auto* result = std::get_if<SessionResult>(&end)) co_return std::move(*result);
  co_return co_await finish_transcript(run, std::move(std::get<stt::StreamOutcome>(end)), false);
}

}  // namespace

runtime::Task<SessionResult> run_dictation_session(Core& core, SessionArgs args) {
  // Filled by position, so the order must match the fields of Run. The start instant decides
  // whether the run is live, and GEN is read once, before the first suspension.
  Run run{core, args, args.app ? core.host : nullptr, args.started_at.has_value(), core.state.GEN.load()};
  if (run.live && !co_await preflight(run)) co_return std::monostate{};

  auto granted = co_await open_stt_session(core.deps.api, core.deps.queue, args.retry_of, args.operation_id,
                                           plan_state(args.chunk_plan));
  if (!granted) {
    Failure failure = std::move(granted.error());
    if (failure.keep_audio && run.offline) failure.message = std::string(texts::OFFLINE_KEPT);
    // The failure goes back to the caller for stored audio, for kept audio and after the key's
    // release. A live dictation with the key still down and nothing to keep is cancelled here with
    // a notice and returns nothing.
    if (!run.live || failure.keep_audio || run.released()) co_return failure;
    if (run.host) {
      run.host->cancel_current_operation();
      run.host->show_notice(failure.message);
    }
    co_return std::monostate{};
  }
  run.grant = std::move(*granted);
  if (run.offline && run.host) run.host->set_offline(false);
  if (args.cap_tx) {
    // A batch grant sends no limit. Dropping the sender then ends the cap task's wait with no
    // value, and it falls back to DEFAULT_CAP_S; a streamed grant of 300 s makes it count to 300.
    if (run.grant.transport != "batch") (void)args.cap_tx->send(run.grant.max_seconds);
    args.cap_tx.reset();
  }
  run.session_id = run.grant.session_id;
  co_return co_await run_granted(run);
}

runtime::Task<SessionResult> run_recorded(Core& core, Pcm pcm, std::string app_bundle_id,
                                          std::optional<std::string> retry_of,
                                          std::optional<std::string> operation_id,
                                          std::optional<std::string> retry_item, std::optional<ChunkPlan> chunk_plan) {
  SessionArgs args;  // its frames channel is closed: the stream plays `pcm` instead
  // The slot is filled in advance because no key will be released: it supplies the bundle id for
  // the polish request and no release instant.
  args.key_up = std::make_shared<KeyUpSlot>(KeyUp{std::move(app_bundle_id), std::nullopt});
  args.retry_of = std::move(retry_of);
  args.operation_id = std::move(operation_id);
  args.retry_item = std::move(retry_item);
  args.recorded_pcm = std::move(pcm);
  args.chunk_plan = std::move(chunk_plan);
  SessionResult result = co_await run_dictation_session(core, std::move(args));
  co_return result;
}

}  // namespace pipeline
