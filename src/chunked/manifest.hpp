#pragma once
// The chunk plan of a long recording uploaded in pieces: where each piece starts and
// ends, the operation id it is uploaded under and what became of it. Pure values: no
// files, no clock (the time comes in as an argument). Audio is the queue's format, 16 kHz
// 16-bit mono PCM, so 32 bytes are one millisecond.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "utils/error.hpp"

namespace chunked {

struct Pending {
  bool operator==(const Pending&) const = default;
};
struct Done {
  std::string session_id;
  std::string raw;
  std::uint64_t audio_ms = 0;
  bool operator==(const Done&) const = default;
};
struct Stopped {
  std::string code;
  bool operator==(const Stopped&) const = default;
};
using State = std::variant<Pending, Done, Stopped>;

struct Chunk {
  std::uint64_t start = 0;  // inclusive byte offset, even
  std::uint64_t end = 0;    // exclusive byte offset, even
  std::string operation_id;
  State state;
  bool operator==(const Chunk&) const = default;
  // Done, but the service heard noticeably less than was sent.
  bool short_audio() const;
};

// What to do next with a plan.
struct Send {
  std::size_t index;
  bool operator==(const Send&) const = default;
};
struct Complete {
  bool operator==(const Complete&) const = default;
};
struct Stop {
  std::string code;
  bool operator==(const Stop&) const = default;
};
struct Expired {
  bool operator==(const Expired&) const = default;
};
using NextStep = std::variant<Send, Complete, Stop, Expired>;

// The verdict on one upload attempt.
struct Retry {
  bool operator==(const Retry&) const = default;
};
using ChunkOutcome = std::variant<Retry, Stop, Done>;

// The smallest target chunk length: the 10 s search span, the 1 s tail and one window.
inline constexpr std::uint64_t MIN_CHUNK_BYTES = 352'640;
inline constexpr std::size_t MAX_CHUNKS = 8;

struct Manifest {
  std::string parent;  // the whole recording's operation id, sent as `chunk_of`
  std::optional<std::string> retry_of;
  std::int64_t recorded_at = 0;  // Unix seconds
  std::uint64_t len = 0;         // bytes of the whole recording
  std::vector<Chunk> chunks;
  bool operator==(const Manifest&) const = default;

  // Cuts `pcm` at the quietest 20 ms near every `chunk_bytes`; nothing for an empty or
  // odd recording, chunk_bytes below MIN_CHUNK_BYTES, or more than eight chunks.
  static std::optional<Manifest> make(std::string parent, std::optional<std::string> retry_of,
                                      std::int64_t recorded_at, std::string_view pcm, std::uint64_t chunk_bytes);
  NextStep next(std::int64_t now) const;
  // Stores one upload's outcome on a pending chunk; false when nothing changed.
  bool record(std::size_t index, const ChunkOutcome& outcome);
  // The finished chunks' text so far, and whether it is the whole recording's.
  std::pair<std::string, bool> text() const;
  // chunk_of, chunk_index, chunk_count.
  std::vector<std::pair<std::string, std::string>> query(std::size_t index) const;
  bool valid() const;
  // The same cut of the same recording, whatever the chunks' states.
  bool same_identity(const Manifest& other) const;
};

// `<id>.chunks.json`: compact, keys in field order.
std::string manifest_json(const Manifest& manifest);
// Strict: a key given twice, a missing key or an unknown "kind" fails; extra keys are skipped.
[[nodiscard]] utils::Result<Manifest> parse_manifest(std::string_view text);

// The outcome of a failed upload: has_status false when no HTTP answer came (code
// "network"). Never Done.
ChunkOutcome classify(bool has_status, std::uint16_t status, std::string_view code);

}  // namespace chunked
