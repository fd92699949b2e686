#include "pipeline/live_text.hpp"

#include <string>
#include <utility>

#include "bridge/typed_events.hpp"
#include "pipeline/recovery.hpp"
#include "utils/unicode.hpp"

namespace pipeline {

namespace {

void on_update(const LiveText& ctx, const stt::Transcript& transcript) {
  if (!ctx.abort->load() && !ctx.key_up->released()) {
    std::optional<std::int64_t> row;
    {
      std::lock_guard lock(ctx.checkpoint->mutex);
      ctx.checkpoint->checkpoint.capture(transcript.raw(true), false);
      row = ctx.checkpoint->checkpoint.row();
    }
    if (ctx.live && ctx.state->GEN.load() == ctx.gen) {
      publish_partial_recovery(*ctx.state, ctx.router, ctx.session_id, row);
    }
  }
  if (ctx.events) {
    // A failed emit is dropped: the next update sends a fresh snapshot.
    (void)bridge::StreamTextEvent::emit(*ctx.events, std::string(utils::trim_start(transcript.committed())),
                                        transcript.tentative());
  }
}

}  // namespace

stt::soniox::Emit emit_stream_text(LiveText ctx) {
  auto shared = std::make_shared<const LiveText>(std::move(ctx));
  return [shared](const stt::Transcript& transcript) { on_update(*shared, transcript); };
}

}  // namespace pipeline
