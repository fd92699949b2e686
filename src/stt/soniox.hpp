#pragma once
// One dictation's streaming session with the speech service over one WSS connection.
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "api/stt_session.hpp"
#include "runtime/async.hpp"
#include "stt/stream_result.hpp"
#include "stt/transcript.hpp"
#include "utils/channel.hpp"
#include "utils/clock.hpp"
#include "utils/net_config.hpp"

namespace stt {

// 16 kHz mono samples, nominally -1.0 … 1.0.
using Frame = std::vector<float>;

}  // namespace stt

namespace stt::soniox {

// The live-text emitter; runs in the session task after each applied message, so it must
// return quickly.
using Emit = std::function<void(const Transcript&)>;

// Where the session's time and trust come from; tests inject a fake clock and the test CA.
struct SessionEnv {
  utils::Clock* clock = &utils::real_clock();
  utils::NetConfig net = utils::net_config_from_env();
};

// Streams `frames` to the service named by `grant` until the channel closes (or the
// grant's budget is used up), then finalizes and returns the text. `grant` and `frames`
// are borrowed until the result is in; `cancel` is read once, when the stream ends.
// Runs on the awaiting coroutine's executor (its own strand); a normally finished socket
// is closed by a detached drain task on the same executor. Never throws.
runtime::Task<StreamResult> run_session(const api::SttSession& grant, utils::Receiver<Frame>& frames,
                                        std::shared_ptr<std::atomic<bool>> cancel, Emit emit,
                                        SessionEnv env);

}  // namespace stt::soniox
