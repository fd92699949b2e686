/*
 * Both functions work without waiting: one hands the binding to the journal through the router,
 * the other first stores the shared recovery context and then drops the receiver it gets back.
 */
#include "pipeline/recovery.hpp"

#include <mutex>

namespace pipeline {

std::pair<bool, std::optional<utils::OneshotReceiver<utils::IoResult<void>>>> bind_capture(
    StreamRouter* router, const std::string& session_id, std::optional<std::int64_t> row) {
  if (!router) return {false, std::nullopt};
  std::optional<utils::OneshotReceiver<utils::IoResult<void>>> answer;
  // The lambda fills a local by reference; a null journal leaves it empty, which becomes (false,
  // none).
  router->with_journal([&](queue::capture::Capture* journal) {
    if (journal) answer.emplace(journal->bind(session_id, row));
  });
  const bool sent = answer.has_value();
  return {sent, std::move(answer)};
}

void publish_partial_recovery(LiveState& state, StreamRouter* router, const std::string& session_id,
                              std::optional<std::int64_t> row) {
  // Held until the function returns, so the context and the binding change together.
  std::unique_lock lock(state.recovery_mutex, std::try_to_lock);
  if (!lock.owns_lock()) return;
  state.RECOVERY_CONTEXT = RecoveryContext{session_id, row};
  // The answer is not awaited: the live-text path never waits.
  (void)bind_capture(router, session_id, row);
}

}  // namespace pipeline
