/*
 * Decides how stored 16-bit PCM is sent to a speech session and prepares it for that. route()
 * weighs the size limits of upload_cap() and chunk_bytes() against the plan state, wav() wraps PCM
 * for upload, and paced() replays it as float frames through a channel at about speaking pace. The
 * version check and the bundle id lookup stand apart from this path.
 */
#include "pipeline/stored_audio.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <utility>

#include "platform/workspace.hpp"

namespace pipeline {

namespace {

// Both bounds are allowed: 90 and 140 seconds pass, while 89 and 141 make chunk_bytes() return
// nothing.
constexpr std::uint32_t MIN_CHUNK_S = 90;
constexpr std::uint32_t MAX_CHUNK_S = 140;
// At 16,000 samples a second and two bytes each, 3,200 bytes hold 100 ms of audio, which matches
// the pause after each piece.
constexpr std::size_t PACED_PIECE_BYTES = 3'200;
constexpr auto PACED_PIECE_TIME = std::chrono::milliseconds(100);

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xff));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xff));
}

void put_tag(std::vector<std::uint8_t>& out, std::string_view tag) { out.insert(out.end(), tag.begin(), tag.end()); }

std::optional<std::uint64_t> read_part(std::string_view part) {
  // from_chars does not accept a plus sign, so one is removed here. "+7" gives 7, while "+",
  // "++7", "7a" and a number too large for 64 bits give nothing.
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto* end = part.data() + part.size();
  auto [ptr, ec] = std::from_chars(part.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

}  // namespace

std::uint64_t upload_cap(const api::SttSession& grant) {
  const std::uint64_t by_bytes = grant.max_bytes < WAV_HEADER_BYTES ? 0 : grant.max_bytes - WAV_HEADER_BYTES;
  // The lower limit wins and is rounded down to an even count, so no sample is split: 1,001 bytes
  // become 1,000. The seconds are widened first so the product cannot overflow 32 bits.
  return std::min(by_bytes, std::uint64_t{grant.max_seconds} * PCM_BYTES_PER_SECOND) & ~std::uint64_t{1};
}

std::optional<std::uint64_t> chunk_bytes(const api::SttSession& grant) {
  if (!grant.chunk_seconds || *grant.chunk_seconds < MIN_CHUNK_S || *grant.chunk_seconds > MAX_CHUNK_S) {
    return std::nullopt;
  }
  return std::uint64_t{*grant.chunk_seconds} * PCM_BYTES_PER_SECOND;
}

// The order of the checks matters. An existing manifest allows only chunks, whatever the size; a
// transport other than batch streams; audio of exactly the cap still goes as one batch. Larger
// audio is chunked only if the plan state allows it and the chunk length is valid.
Route route(const api::SttSession& grant, std::uint64_t pcm_bytes, PlanState plan) {
  const std::uint64_t cap = upload_cap(grant);
  const bool chunk_ok = chunk_bytes(grant).has_value();
  const std::uint64_t chunk = chunk_bytes(grant).value_or(0);
  const Route chunked{RouteKind::Chunked, std::min(chunk, cap)};
  const Route too_long{RouteKind::TooLong, 0};
  const bool batch = grant.transport == "batch";
  if (plan == PlanState::WithManifest) return batch && chunk_ok ? chunked : too_long;
  if (!batch) return {RouteKind::Stream, 0};
  if (pcm_bytes <= cap) return {RouteKind::Batch, cap};
  if (plan == PlanState::None) return too_long;
  return chunk_ok ? chunked : too_long;
}

std::vector<std::uint8_t> wav(const std::vector<std::uint8_t>& pcm) {
  // The format stores sizes in 32 bits, so the PCM has to stay below 4 GiB with room for the
  // header.
  const auto length = static_cast<std::uint32_t>(pcm.size());
  std::vector<std::uint8_t> out;
  out.reserve(pcm.size() + WAV_HEADER_BYTES);
  put_tag(out, "RIFF");
  // The RIFF size leaves out its own first 8 bytes, so 36 of the 44 header bytes count: 32,000
  // bytes of PCM give 32,036.
  put_u32(out, length + 36);
  put_tag(out, "WAVE");
  put_tag(out, "fmt ");
  put_u32(out, 16);
  put_u16(out, 1);
  put_u16(out, 1);
  put_u32(out, 16'000);
  put_u32(out, 32'000);
  put_u16(out, 2);
  put_u16(out, 16);
  put_tag(out, "data");
  put_u32(out, length);
  out.insert(out.end(), pcm.begin(), pcm.end());
  return out;
}

std::optional<std::array<std::uint64_t, 3>> parse_version(std::string_view text) {
  std::array<std::uint64_t, 3> parts{};
  std::size_t index = 0;
  for (;;) {
    const auto dot = text.find('.');
    // Checked before the write, so a fourth part ends the parse instead of running past the array.
    // "1.2" fails the count after the loop.
    if (index == parts.size()) return std::nullopt;
    auto part = read_part(text.substr(0, dot));
    if (!part) return std::nullopt;
    parts[index++] = *part;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  if (index != parts.size()) return std::nullopt;
  return parts;
}

bool outdated(std::string_view current, const std::optional<std::string>& minimum) {
  if (!minimum) return false;
  auto have = parse_version(current);
  auto need = parse_version(*minimum);
  // The parts compare as numbers from left to right, so 1.9.9 is older than 1.10.0. If either
  // version cannot be parsed, the answer is false.
  return have && need && *have < *need;
}

std::string frontmost_bundle_id(const platform::Workspace& workspace) {
  auto app = workspace.frontmost();
  return app ? app->bundle_id : std::string();
}

runtime::Task<void> feed_paced(utils::Clock& clock, Pcm pcm, utils::Sender<Frame> tx) {
  std::size_t at = 0;
  // An odd last byte is no sample and is left out.
  const std::size_t usable = pcm.size() & ~std::size_t{1};
  while (at < usable) {
    const std::size_t take = std::min(PACED_PIECE_BYTES, usable - at);
    Frame frame;
    frame.reserve(take / 2);
    for (std::size_t i = at; i + 1 < at + take; i += 2) {
      // The low byte comes first. Bytes ff 7f give 32,767 and so 1.0, while 00 80 gives -32,768,
      // slightly below -1.0.
      const auto sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(pcm[i] | (pcm[i + 1] << 8)));
      frame.push_back(static_cast<float>(sample) / 32'767.0F);
    }
    at += take;
    // A failed send means the receiver is gone, so the rest of the audio is dropped.
    if (!tx.send(std::move(frame))) co_return;
    // The pause also follows the last piece, so the channel closes about 100 ms after the final
    // frame was sent.
    co_await runtime::sleep(clock, PACED_PIECE_TIME);
  }
}

utils::Receiver<Frame> paced(runtime::Runtime& rt, utils::Clock& clock, Pcm pcm) {
  auto [tx, rx] = utils::channel<Frame>();
  runtime::spawn(rt, feed_paced(clock, std::move(pcm), std::move(tx)), "paced-audio");
  return std::move(rx);
}

}  // namespace pipeline
