#pragma once
// Small pieces for runs over stored audio and for the session's checks: the route a
// stored recording takes, the WAV image of a batch upload, the paced player that streams
// stored audio at real-time speed, the version comparison of the preflight and the
// frontmost application's bundle id.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/stt_session.hpp"
#include "pipeline/session_args.hpp"
#include "pipeline/stream_router.hpp"
#include "runtime/async.hpp"
#include "utils/channel.hpp"
#include "utils/clock.hpp"

namespace platform {
class Workspace;
}

namespace pipeline {

inline constexpr std::uint64_t WAV_HEADER_BYTES = 44;
inline constexpr std::uint64_t PCM_BYTES_PER_SECOND = 32'000;

enum class RouteKind : std::uint8_t { Stream, Batch, Chunked, TooLong };
struct Route {
  RouteKind kind = RouteKind::Stream;
  std::uint64_t bytes = 0;  // batch: the byte limit; chunked: the piece length
  bool operator==(const Route&) const = default;
};

// The byte limit of one upload under `grant`: min(max_bytes − 44, max_seconds × 32,000),
// never below 0, made even.
std::uint64_t upload_cap(const api::SttSession& grant);
// The grant's chunk length in bytes when its `chunk_seconds` is usable (90 to 140 s).
std::optional<std::uint64_t> chunk_bytes(const api::SttSession& grant);

// How stored audio of `pcm_bytes` goes to recognition under `grant`.
Route route(const api::SttSession& grant, std::uint64_t pcm_bytes, PlanState plan);

// A 44-byte RIFF header (PCM, mono, 16 kHz, 16 bits) followed by the bytes unchanged.
std::vector<std::uint8_t> wav(const std::vector<std::uint8_t>& pcm);

// "a.b.c" of three unsigned decimal numbers (an optional leading "+" each), else none.
std::optional<std::array<std::uint64_t, 3>> parse_version(std::string_view text);
// True only when both read and `current` is lower than `minimum`.
bool outdated(std::string_view current, const std::optional<std::string>& minimum);

// The frontmost application's bundle id; empty when there is none or it has none.
std::string frontmost_bundle_id(const platform::Workspace& workspace);

// Plays `pcm` into `tx` at real-time speed: 3,200-byte pieces (100 ms) as floats
// (sample / 32,767), one every 100 ms; stops when the receiver goes, and closes the
// channel after the last piece.
runtime::Task<void> feed_paced(utils::Clock& clock, Pcm pcm, utils::Sender<Frame> tx);
// Starts feed_paced detached on the runtime and answers the receiving end at once.
utils::Receiver<Frame> paced(runtime::Runtime& rt, utils::Clock& clock, Pcm pcm);

}  // namespace pipeline
