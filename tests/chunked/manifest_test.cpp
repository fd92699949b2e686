// Chunk plans: where a long recording is cut, how a plan advances, and its file form.
#include <gtest/gtest.h>

#include "chunked/error_codes.hpp"
#include "chunked/manifest.hpp"

namespace {

using namespace chunked;

// The smallest chunk length a plan accepts, which keeps the test recordings small. Two bytes less
// is refused in the table below.
constexpr std::uint64_t CHUNK = MIN_CHUNK_BYTES;

// Loud audio (every sample 1000) with silent stretches [from, to) in bytes.
std::string audio(std::uint64_t len, std::vector<std::pair<std::uint64_t, std::uint64_t>> silences = {}) {
  std::string pcm(len, '\0');
  // Samples are 16 bits, low byte first: 1000 is stored as 232 and then 3. The condition b + 1 <
  // len keeps the second write inside the string when the length is odd.
  for (std::uint64_t b = 0; b + 1 < len; b += 2) {
    pcm[b] = static_cast<char>(1000 & 0xff);
    pcm[b + 1] = static_cast<char>(1000 >> 8);
  }
  // Silence is laid over the tone afterwards, so a stretch must lie inside the recording.
  for (auto [from, to] : silences) std::fill(pcm.begin() + from, pcm.begin() + to, '\0');
  return pcm;
}

// No plan gives an empty list, which lets the table below write "no plan" as an empty expectation.
std::vector<std::pair<std::uint64_t, std::uint64_t>> cuts_of(const std::optional<Manifest>& m) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  if (m) {
    for (const auto& c : m->chunks) out.emplace_back(c.start, c.end);
  }
  return out;
}

TEST(ChunkPlan, CutsAtItsLimits) {
  using Cuts = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  struct Case {
    std::string name;
    std::string pcm;
    std::uint64_t chunk_bytes;
    Cuts expected;  // empty: no plan
  };
  // 640 bytes are 320 samples, 20 ms at 16,000 samples a second. Five such steps put this point
  // 3,200 bytes, or 100 ms, before the full chunk length.
  const std::uint64_t quiet = CHUNK - 5 * 640;  // a silent 20 ms five steps before the target
  // A cut aims at the full chunk length but gives way to two things. It moves to a quieter place
  // nearby, here the middle of the 640 silent bytes around quiet. It also moves back when the rest
  // would be under a second: for CHUNK + 2 bytes the cut falls 32,000 bytes before the end, not 2.
  // In recordings that are silent throughout no place is quieter than another, and the cut stays
  // on the target.
  const std::vector<Case> cases{
      {"exactly one chunk", std::string(CHUNK, '\0'), CHUNK, {{0, CHUNK}}},
      {"one sample more: the last second is kept", std::string(CHUNK + 2, '\0'), CHUNK,
       {{0, CHUNK + 2 - 32'000}, {CHUNK + 2 - 32'000, CHUNK + 2}}},
      {"two chunks and a sample", std::string(2 * CHUNK + 2, '\0'), CHUNK,
       {{0, CHUNK}, {CHUNK, 2 * CHUNK + 2 - 32'000}, {2 * CHUNK + 2 - 32'000, 2 * CHUNK + 2}}},
      {"cut at the quiet point", audio(2 * CHUNK - 10'000, {{quiet - 320, quiet + 320}}), CHUNK,
       {{0, quiet}, {quiet, 2 * CHUNK - 10'000}}},
      {"odd chunk length rounds down", std::string(CHUNK + 2, '\0'), CHUNK + 1,
       {{0, CHUNK + 2 - 32'000}, {CHUNK + 2 - 32'000, CHUNK + 2}}},
      {"eight chunks", std::string(8 * CHUNK, '\0'), CHUNK, {}},
      {"nine chunks", std::string(8 * CHUNK + 64'000, '\0'), CHUNK, {}},
      {"empty", "", CHUNK, {}},
      {"odd length", std::string(CHUNK - 1, '\0'), CHUNK, {}},
      {"chunk length too small", std::string(CHUNK, '\0'), CHUNK - 2, {}},
  };
  for (const auto& c : cases) {
    auto m = Manifest::make("op", std::nullopt, 100, c.pcm, c.chunk_bytes);
    // This case has a plan although its expected list is empty, so it is checked by its chunk
    // count and skips the comparison below. Eight is the limit: the next case would need a ninth
    // chunk and gets no plan.
    if (c.name == "eight chunks") {
      ASSERT_TRUE(m) << c.name;
      EXPECT_EQ(m->chunks.size(), 8u);
      continue;
    }
    EXPECT_EQ(cuts_of(m), c.expected) << c.name;
    if (!m) continue;
    EXPECT_TRUE(m->valid()) << c.name;
    // The one-second minimum for the last chunk holds only when there was a cut. A recording that
    // fits in one chunk has no such minimum here.
    EXPECT_GE(m->chunks.back().end - m->chunks.back().start, c.expected.size() > 1 ? 32'000u : 0u) << c.name;
    for (const auto& chunk : m->chunks) EXPECT_EQ(chunk.state, State{Pending{}}) << c.name;
  }
}

// Three chunks of exactly one second each, end to end, with distinct ids and the states given. The
// recording time of 1000 is the base for the expiry cases.
Manifest three(State a, State b, State c) {
  Manifest m{"op", std::nullopt, 1000, 96'000, {}};
  m.chunks = {{0, 32'000, "00000000-0000-4000-8000-000000000001", a},
              {32'000, 64'000, "00000000-0000-4000-8000-000000000002", b},
              {64'000, 96'000, "00000000-0000-4000-8000-000000000003", c}};
  return m;
}

TEST(ChunkPlan, NextStep) {
  // A finished chunk carries its session, its text and the milliseconds of audio the service
  // counted. 1000 matches the 32,000 bytes of a chunk in these plans.
  const Done ok{"s", "text", 1000};
  struct Case {
    std::string name;
    Manifest plan;
    std::int64_t now;
    NextStep expected;
  };
  // Chunks are looked at in order, so a pending chunk ahead of a stopped one is still sent, until
  // the plan expires. Expiry is one day of 86,400 seconds after the recording: 87,399 still sends,
  // 87,400 does not. Audio counted too short outranks even an earlier pending chunk. The tolerance
  // is 100 ms, so 900 of 1000 passes and 899 stops.
  const std::vector<Case> cases{
      {"all done", three(ok, ok, ok), 1000, Complete{}},
      {"done, stopped, pending", three(ok, Stopped{"rejected"}, Pending{}), 1000, Stop{"rejected"}},
      {"done, pending, stopped", three(ok, Pending{}, Stopped{"x"}), 87'399, Send{1}},
      {"expired at one day exactly", three(ok, Pending{}, Stopped{"x"}), 87'400, Expired{}},
      {"short audio first", three(Pending{}, Done{"s", "t", 899}, ok), 1000, Stop{"short_audio"}},
      {"hundred ms short is fine", three(ok, Done{"s", "t", 900}, ok), 1000, Complete{}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.plan.next(c.now), c.expected) << c.name;
}

TEST(ChunkPlan, TextJoinsTheFinishedChunksInOrder) {
  // The third chunk starts out pending, between finished ones. The first text has spaces around
  // it, including an ideographic space, and the second is empty.
  Manifest m{"op", std::nullopt, 0, 128'000, {}};
  m.chunks = {{0, 32'000, "00000000-0000-4000-8000-000000000001", Done{"s", "  a\u3000 ", 1000}},
              {32'000, 64'000, "00000000-0000-4000-8000-000000000002", Done{"s", "", 1000}},
              {64'000, 96'000, "00000000-0000-4000-8000-000000000003", Pending{}},
              {96'000, 128'000, "00000000-0000-4000-8000-000000000004", Done{"s", "d", 1000}}};
  // Text stops at the gap: the d of the fourth chunk is held back until the third is done, so a
  // page does not see words joined across a hole.
  EXPECT_EQ(m.text(), (std::pair<std::string, bool>{"a", false}));
  m.chunks[2].state = Done{"s", "c", 1000};
  // The empty text adds no extra space between a and c.
  EXPECT_EQ(m.text(), (std::pair<std::string, bool>{"a c d", true}));
  // 200 ms counted for a full second is too short, so the flag turns false although the text
  // itself stays the same.
  m.chunks[3].state = Done{"s", "d", 200};
  EXPECT_EQ(m.text(), (std::pair<std::string, bool>{"a c d", false}));
}

TEST(ChunkPlan, ResultsAreRecordedOnceOnPendingChunks) {
  // One chunk of each kind, so it shows that a result is taken by a pending chunk and refused by
  // the other two.
  auto m = three(Pending{}, Stopped{"x"}, Done{"s", "t", 1000});
  // A retry is not a result: it reports no change and leaves the chunk pending, which is why the
  // next line can still finish it.
  EXPECT_FALSE(m.record(0, Retry{}));
  EXPECT_TRUE(m.record(0, Done{"s2", "hi", 1000}));
  // The chunk is finished by now, so a late answer cannot overwrite it.
  EXPECT_FALSE(m.record(0, Stop{"late"}));
  EXPECT_FALSE(m.record(1, Done{"s3", "no", 1}));
  EXPECT_FALSE(m.record(2, Stop{"no"}));
  // There are three chunks, so index 3 is past the end. It is refused like the others and adds
  // nothing.
  EXPECT_FALSE(m.record(3, Done{"s", "out of range", 1}));
  EXPECT_EQ(m, three(Done{"s2", "hi", 1000}, Stopped{"x"}, Done{"s", "t", 1000}));
  // The query names the parent recording and sends the index, counted from zero, with the count,
  // both as text.
  EXPECT_EQ(m.query(1), (std::vector<std::pair<std::string, std::string>>{
                            {"chunk_of", "op"}, {"chunk_index", "1"}, {"chunk_count", "3"}}));
}

TEST(ChunkPlan, ClassifiesFailedUploads) {
  struct Case {
    bool has_status;
    std::uint16_t status;
    std::string code;
    ChunkOutcome expected;
  };
  // Some codes decide before the status does: operation_expired stops even on a 500, and
  // operation_pending retries even on a 200. Otherwise the status decides. A missing status, 408,
  // 429 and 503 are worth another try, while 400, 403 and 404 end the chunk. A stop keeps the
  // service's code, or "rejected" when there is none.
  const std::vector<Case> cases{
      {false, 0, "network", Retry{}},
      {true, 500, "operation_expired", Stop{"operation_expired"}},
      {true, 200, "operation_pending", Retry{}},
      {true, 400, "chunk_reservation_exhausted", Stop{"chunk_reservation_exhausted"}},
      {true, 404, "", Stop{"rejected"}},
      {true, 403, "forbidden", Stop{"forbidden"}},
      {true, 429, "slow_down", Retry{}},
      {true, 408, "", Retry{}},
      {true, 503, "busy", Retry{}},
  };
  for (const auto& c : cases) EXPECT_EQ(classify(c.has_status, c.status, c.code), c.expected) << c.status << c.code;
}

TEST(ChunkPlan, ValidityAndIdentity) {
  auto base = three(Pending{}, Pending{}, Pending{});
  struct Case {
    std::string name;
    std::function<void(Manifest&)> change;
    bool valid;
    bool same;
  };
  // Validity asks whether the plan holds together; identity asks whether it is the same plan as
  // the base. Progress does not count for identity, so changed states leave both true. The braced
  // id is the one that separates them on an id: it still parses, but its text differs. Moving a
  // boundary to 31,999 keeps the chunks adjacent and fails because it would split a 16-bit sample.
  const std::vector<Case> cases{
      {"unchanged", [](auto&) {}, true, true},
      {"states differ", [](auto& m) { m.chunks[0].state = Stopped{"x"}; }, true, true},
      {"gap", [](auto& m) { m.chunks[1].start = 32'002; }, false, false},
      {"odd end", [](auto& m) { m.chunks[0].end = m.chunks[1].start = 31'999; }, false, false},
      {"repeated id", [](auto& m) { m.chunks[2].operation_id = m.chunks[0].operation_id; }, false, false},
      {"braced id", [](auto& m) { m.chunks[2].operation_id = "{" + m.chunks[2].operation_id + "}"; }, true, false},
      {"not an id", [](auto& m) { m.chunks[2].operation_id = "chunk-3"; }, false, false},
      {"short of the end", [](auto& m) { m.len += 2; }, false, false},
      {"other session", [](auto& m) { m.retry_of = "s"; }, true, false},
      {"no chunks", [](auto& m) { m.chunks.clear(); }, false, false},
  };
  for (const auto& c : cases) {
    // A new copy for each case keeps one change from leaking into the next.
    auto m = base;
    c.change(m);
    EXPECT_EQ(m.valid(), c.valid) << c.name;
    EXPECT_EQ(m.same_identity(base), c.same) << c.name;
  }
}

TEST(ChunkPlan, FileFormIsCompactAndStrict) {
  // One chunk in each state, so the three shapes of state are written and read back.
  auto m = three(Pending{}, Done{"s-1", "สวัสดี", 998}, Stopped{"rejected"});
  const std::string text =
      R"({"parent":"op","retry_of":null,"recorded_at":1000,"len":96000,"chunks":[)"
      R"({"start":0,"end":32000,"operation_id":"00000000-0000-4000-8000-000000000001","state":{"kind":"pending"}},)"
      R"({"start":32000,"end":64000,"operation_id":"00000000-0000-4000-8000-000000000002","state":{"kind":"done","session_id":"s-1","raw":"สวัสดี","audio_ms":998}},)"
      R"({"start":64000,"end":96000,"operation_id":"00000000-0000-4000-8000-000000000003","state":{"kind":"stopped","code":"rejected"}}]})";
  // The bytes are fixed: this key order, no spaces between tokens and Thai text written as it is,
  // not as escapes.
  EXPECT_EQ(manifest_json(m), text);
  EXPECT_EQ(parse_manifest(text).value(), m);

  std::string without_retry_of = text;
  // The 16 characters are the key, the colon, null and the comma. A file without the key reads the
  // same as one with null.
  without_retry_of.erase(without_retry_of.find(R"("retry_of":null,)"), 16);
  EXPECT_EQ(parse_manifest(without_retry_of).value(), m);
  // In order: a key given twice, an unknown state kind, a missing length and text after the
  // closing brace. Each is refused as a whole and none is read in part.
  for (const std::string& bad : {
           std::string(R"({"parent":"a","parent":"b","recorded_at":1,"len":2,"chunks":[]})"),
           std::string(R"({"parent":"a","recorded_at":1,"len":2,"chunks":[{"start":0,"end":2,"operation_id":"x","state":{"kind":"lost"}}]})"),
           std::string(R"({"parent":"a","recorded_at":1,"chunks":[]})"),
           text + " x",
       }) {
    EXPECT_FALSE(parse_manifest(bad)) << bad;
  }
}

}  // namespace

// Pages and logs receive these bytes; a renamed constant must not change them.
TEST(ChunkedErrorCodes, KeepTheirTexts) {
  // Compares the characters; comparing the two pointers would say nothing about the text.
  EXPECT_STREQ(chunked::INVALID_MANIFEST, "invalid_manifest");
}
