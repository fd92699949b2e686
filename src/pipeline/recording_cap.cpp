/*
 * Times one recording in a single coroutine that suspends three times: for the granted seconds,
 * until the warning instant and until the deadline. Both instants are computed from the
 * dictation's start, so a grant that arrives late does not lengthen the recording.
 */
#include "pipeline/recording_cap.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "bridge/typed_events.hpp"
#include "logging/log.hpp"
#include "utils/check.hpp"

namespace pipeline {

namespace {

// Whole seconds left, rounded up; 0 once the deadline has passed.
std::uint32_t seconds_left(utils::Clock::Instant now, utils::Clock::Instant deadline) {
  if (now >= deadline) return 0;
  const auto left = deadline - now;
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(left);
  std::uint64_t seconds = static_cast<std::uint64_t>(whole.count());
  // The cast truncates, so 29.2 s left gives whole = 29 and this step makes it 30.
  if (left > whole) ++seconds;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(seconds, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

runtime::Task<void> cap_recording(CapDeps deps, std::uint64_t gen, utils::Clock::Instant started_at, Flag capped,
                                  utils::OneshotReceiver<std::uint32_t> cap_rx) {
  MIRN_CHECK(deps.clock);
  auto granted = co_await runtime::recv(cap_rx);
  const std::uint32_t cap = granted ? *granted : DEFAULT_CAP_S;
  const auto deadline = started_at + std::chrono::seconds(cap);
  // The min keeps the warning from falling before the start: a cap of 20 gives warn_at =
  // started_at, a cap of 600 gives started_at + 570 s.
  const auto warn_at = deadline - std::chrono::seconds(std::min(cap, CAP_WARNING_LEAD_S));
  co_await runtime::sleep_until(*deps.clock, warn_at);
  if (!deps.state->is_live(gen)) co_return;
  if (deps.events) (void)bridge::RecordingLimitEvent::emit(*deps.events, seconds_left(deps.clock->now(), deadline));
  co_await runtime::sleep_until(*deps.clock, deadline);
  if (!deps.state->is_live(gen)) co_return;
  LOG_INFO("{} s cap: stopping the recording", cap);
  // Set before force_stop, so whatever the stop sets off already finds the recording marked.
  capped->store(true);
  if (deps.force_stop) deps.force_stop();
}

}  // namespace pipeline
