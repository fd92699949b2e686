/*
 * Splits a recording into chunks at quiet points and tracks each until its text is in.
 * Manifest::make sets the cuts and gives every chunk an operation id; next names the step to take,
 * classify turns a status and code into an outcome, and record stores it. A chunk leaves Pending
 * once, for Done or Stopped; a retry leaves it Pending, so next offers it again until a day has
 * passed.
 */
#include "chunked/manifest.hpp"

#include <cstdlib>
#include <set>

#include "utils/unicode.hpp"
#include "utils/uuid.hpp"

namespace chunked {
namespace {

// 16-bit samples, 16 to the millisecond, so 32,000 bytes are one second.
constexpr std::uint64_t BYTES_PER_MS = 32;
constexpr std::uint64_t TAIL_BYTES = 32'000;     // the last chunk keeps at least one second
constexpr std::uint64_t SEARCH_BYTES = 320'000;  // cuts move back at most ten seconds
constexpr std::uint64_t STEP_BYTES = 640;        // candidates every 20 ms
constexpr std::uint64_t HALF_WINDOW = 320;       // loudness over the 20 ms around a candidate
constexpr std::int64_t DAY_S = 86'400;

std::int64_t sample_at(std::string_view pcm, std::uint64_t byte) {
  auto lo = static_cast<unsigned char>(pcm[byte]);
  auto hi = static_cast<unsigned char>(pcm[byte + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

std::uint64_t loudness(std::string_view pcm, std::uint64_t cut) {
  std::uint64_t sum = 0;
  for (std::uint64_t b = cut - HALF_WINDOW; b < cut + HALF_WINDOW; b += 2) sum += std::llabs(sample_at(pcm, b));
  return sum;
}

// The quietest candidate from `target` back to `floor`; the later one wins a tie.
std::uint64_t quietest_cut(std::string_view pcm, std::uint64_t target, std::uint64_t floor) {
  std::uint64_t best = target;
  std::uint64_t best_sum = loudness(pcm, target);
  // Compared before subtracting, so the unsigned c can neither pass below floor nor wrap.
  for (std::uint64_t c = target; c >= floor + STEP_BYTES;) {
    c -= STEP_BYTES;
    std::uint64_t sum = loudness(pcm, c);
    if (sum < best_sum) {
      best = c;
      best_sum = sum;
    }
  }
  return best;
}

std::uint64_t length_ms(const Chunk& c) { return (c.end - c.start) / BYTES_PER_MS; }

}  // namespace

bool Chunk::short_audio() const {
  const auto* done = std::get_if<Done>(&state);
  // A shortfall of up to 100 ms is accepted: a chunk of 64,000 bytes lasts 2,000 ms, so 1,900
  // passes and 1,899 counts as short.
  return done != nullptr && done->audio_ms + 100 < length_ms(*this);
}

std::optional<Manifest> Manifest::make(std::string parent, std::optional<std::string> retry_of,
                                       std::int64_t recorded_at, std::string_view pcm, std::uint64_t chunk_bytes) {
  const std::uint64_t len = pcm.size();
  if (len == 0 || len % 2 != 0 || chunk_bytes < MIN_CHUNK_BYTES) return std::nullopt;
  // Makes the size even. As tail, search and step are even too, every cut falls between two
  // samples.
  chunk_bytes &= ~std::uint64_t{1};
  std::vector<std::pair<std::uint64_t, std::uint64_t>> cuts;
  std::uint64_t start = 0;
  while (len - start > chunk_bytes) {
    // With start 0, chunk_bytes 1,000,000 and len 1,010,000, target is 978,000 and floor 680,000,
    // which leaves the last chunk its 32,000 bytes.
    std::uint64_t target = std::min(start + chunk_bytes, len - TAIL_BYTES);
    std::uint64_t floor = start + chunk_bytes - SEARCH_BYTES;
    if (target < floor) return std::nullopt;
    std::uint64_t cut = quietest_cut(pcm, target, floor);
    cuts.emplace_back(start, cut);
    start = cut;
    if (cuts.size() > MAX_CHUNKS) return std::nullopt;
  }
  cuts.emplace_back(start, len);
  if (cuts.size() > MAX_CHUNKS) return std::nullopt;

  Manifest m{std::move(parent), std::move(retry_of), recorded_at, len, {}};
  for (auto [from, to] : cuts) {
    auto id = utils::uuid_v4();
    if (!id) return std::nullopt;
    m.chunks.push_back(Chunk{from, to, id->to_string(), Pending{}});
  }
  return m;
}

NextStep Manifest::next(std::int64_t now) const {
  // Looked for in all chunks first, so one short result stops the run even while an earlier chunk
  // is Pending.
  for (const auto& c : chunks) {
    if (c.short_audio()) return Stop{"short_audio"};
  }
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const State& s = chunks[i].state;
    if (std::holds_alternative<Done>(s)) continue;
    if (const auto* stopped = std::get_if<Stopped>(&s)) return Stop{stopped->code};
    // Saturating, so a far-future recorded_at cannot wrap.
    std::int64_t deadline = recorded_at > INT64_MAX - DAY_S ? INT64_MAX : recorded_at + DAY_S;
    // Only a Pending chunk meets the day limit, so a finished manifest is Complete at any age. At
    // exactly recorded_at plus 86,400 the answer is Expired.
    if (now < deadline) return Send{i};
    return Expired{};
  }
  return Complete{};
}

bool Manifest::record(std::size_t index, const ChunkOutcome& outcome) {
  // Only a Pending chunk takes an outcome, so a repeated answer cannot replace a stored one. A
  // Retry also returns false, with the state unchanged.
  if (index >= chunks.size() || !std::holds_alternative<Pending>(chunks[index].state)) return false;
  if (const auto* done = std::get_if<Done>(&outcome)) {
    chunks[index].state = *done;
    return true;
  }
  if (const auto* stop = std::get_if<Stop>(&outcome)) {
    chunks[index].state = Stopped{stop->code};
    return true;
  }
  return false;
}

std::pair<std::string, bool> Manifest::text() const {
  std::string out;
  bool complete = true;
  for (const auto& c : chunks) {
    const auto* done = std::get_if<Done>(&c.state);
    // Stops at the first gap, so text from later chunks is left out rather than joined across it.
    if (done == nullptr) {
      complete = false;
      break;
    }
    if (c.short_audio()) complete = false;
    std::string_view piece = utils::trim(done->raw);
    if (piece.empty()) continue;
    if (!out.empty()) out.push_back(' ');
    out.append(piece);
  }
  return {out, complete};
}

std::vector<std::pair<std::string, std::string>> Manifest::query(std::size_t index) const {
  return {{"chunk_of", parent}, {"chunk_index", std::to_string(index)}, {"chunk_count", std::to_string(chunks.size())}};
}

bool Manifest::valid() const {
  if (chunks.empty() || chunks.size() > MAX_CHUNKS) return false;
  if (chunks.front().start != 0 || chunks.back().end != len) return false;
  std::set<std::string> ids;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const Chunk& c = chunks[i];
    // With the first start at 0 and the last end at len, this rules out gaps and overlaps; even
    // ends make the starts even too.
    if (i > 0 && c.start != chunks[i - 1].end) return false;
    if (c.start >= c.end || c.end % 2 != 0) return false;
    if (!utils::parse_uuid(c.operation_id)) return false;
    if (!ids.insert(c.operation_id).second) return false;
  }
  return true;
}

// Chunk states are not compared, so two copies of one manifest match even when one has progressed
// further.
bool Manifest::same_identity(const Manifest& other) const {
  if (parent != other.parent || retry_of != other.retry_of || recorded_at != other.recorded_at ||
      len != other.len || chunks.size() != other.chunks.size()) {
    return false;
  }
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const Chunk& a = chunks[i];
    const Chunk& b = other.chunks[i];
    if (a.start != b.start || a.end != b.end || a.operation_id != b.operation_id) return false;
  }
  return true;
}

ChunkOutcome classify(bool has_status, std::uint16_t status, std::string_view code) {
  // The code is read before the status, so operation_pending is retried even with a 4xx. Without a
  // known code, 404 stops, as "rejected" when the code is empty, while 429 and 503 are retried.
  if (code == "operation_pending") return Retry{};
  if (code == "operation_limit" || code == "operation_expired" || code == "operation_conflict" ||
      code == "chunk_reservation_exhausted") {
    return Stop{std::string(code)};
  }
  if (!has_status) return Retry{};
  if (status == 408 || status == 425 || status == 429 || status == 499) return Retry{};
  if (status >= 400 && status <= 499) return Stop{code.empty() ? std::string("rejected") : std::string(code)};
  return Retry{};
}

}  // namespace chunked
