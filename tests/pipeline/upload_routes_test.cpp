// Recognition by upload against the stand-in web service over TLS: what a refused upload
// becomes for the user and the book of open sessions, what a stored recording's upload
// carries and how its answer continues the dictation, a live recording cut at the grant's
// limit, and a five-minute recording sent chunk by chunk.
#include <csignal>
#include <fstream>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "bridge/typed_events.hpp"
#include "../managers/history/history_fixture.hpp"
#include "batch_fixture.hpp"
#include "pipeline/notices.hpp"
#include "pipeline/stored_audio.hpp"
#include "pipeline/texts.hpp"
#include "queue/worker.hpp"
#include "support/child_process.hpp"

namespace pipeline::testing {
namespace {

using test_support::standins::WebReply;
using test_support::standins::WebRequest;
using namespace std::chrono_literals;

// Adds to the batch fixture a way to script several grants at once. The tests rely on replies
// being handed out in the order they are pushed: for a recording sent in chunks, the first grant
// belongs to the whole dictation and each later one to a chunk.
class UploadRoutes : public BatchTest {
 protected:
  // The service grants these sessions in turn, each for chunks of 120 s under a 140 s limit.
  void grants(const std::vector<std::string>& ids) {
    // With 140 s as the limit a 300 s recording cannot go up whole, while 120 s chunks fit, so
    // these grants lead to chunking.
    for (const auto& id : ids) web_.push("POST", "/api/stt/session", WebReply{.body = batch_grant(id, 140, 120)});
  }
};

// The stand-in service's recogniser for chunked uploads: one text per chunk, and the
// length of the audio it received.
WebReply chunk_answer(const WebRequest& r) {
  // The spaces around the middle text show that the parts are trimmed before they are joined with
  // one space.
  static const std::vector<std::string> TEXTS = {"first part", " second part ", "third part"};
  // An upload without chunk_index is answered as chunk 0, and an index past the table gets an
  // empty text. The reported length assumes a WAV body with its 44-byte header and 32 bytes per
  // millisecond: 3,840,044 bytes give 120,000 ms.
  const std::string index = r.query("chunk_index");
  const std::size_t n = index.empty() ? 0 : std::stoul(index);
  // Sixteen is the length of "/api/stt/upload/", so what remains of the path is the session id.
  nlohmann::json answer = {{"session_id", r.path.substr(16)},
                           {"raw_text", n < TEXTS.size() ? TEXTS[n] : ""},
                           {"audio_ms", (r.body.size() - 44) / 32}};
  return WebReply{.body = answer.dump()};
}

TEST_F(UploadRoutes, ARefusedUploadBecomesItsOutcomeNoticeAndBookRow) {
  // One refusal and its expected traces. The flags do not move together: a bad request keeps the
  // audio but drops the session from the book, while an operation conflict keeps both and also
  // sets operation_limit.
  struct Row {
    std::string name;
    // Replies to the upload in order. Signed out needs two, because a first 401 leads to one more
    // upload.
    std::vector<WebReply> answers;
    std::string message;
    bool keep_audio;
    bool operation_limit;
    bool row_kept;
    std::string upload_url = {};  // the grant's upload address when not the service's own
  };
  auto refusal = [](unsigned status, const std::string& code) {
    return WebReply{.status = status, .body = nlohmann::json{{"error", code}}.dump()};
  };
  const std::string stt_failed(texts::STT_FAILED);
  const std::string stopped(texts::OPERATION_STOPPED);
  // The error code outranks the status: a 500 with operation_expired ends as a stopped operation,
  // while a 503 with busy is a plain recognition failure.
  const std::vector<Row> table = {
      {"no answer", {{.drop = true}}, stt_failed, true, false, true},
      {"server error", {refusal(503, "busy")}, stt_failed, true, false, true},
      {"other client error", {refusal(400, "bad_audio")}, stt_failed, true, false, false},
      {"too large", {refusal(413, "too_large")}, std::string(texts::TOO_LONG_TO_SEND), false, false, false},
      {"signed out", {refusal(401, "logged_out"), refusal(401, "logged_out")}, std::string(texts::SIGNED_OUT), false,
       false, false},
      {"operation conflict", {refusal(409, "operation_conflict")}, stopped, true, true, true},
      {"operation expired despite a 5xx", {refusal(500, "operation_expired")}, stopped, true, true, true},
      {"operation limit", {refusal(429, "operation_limit")}, stopped, true, true, true},
      // The request would carry the device token off the service's origin: it is never sent.
      {"address off the service origin", {}, stt_failed, true, false, true, "//elsewhere.example/upload"},
      {"address with a scheme", {}, stt_failed, true, false, true, "https://elsewhere.example/upload"},
  };
  const auto samples = spoken(2);
  const Pcm pcm = pcm_of(samples);
  int n = 0;
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    const std::string session = "b-" + std::to_string(++n);
    const std::string op = "op-" + session;
    auto item = queued(samples, op);
    auto grant = nlohmann::json::parse(batch_grant(session));
    if (!row.upload_url.empty()) grant["upload_url"] = row.upload_url;
    web_.push("POST", "/api/stt/session", WebReply{.body = grant.dump()});
    for (const auto& answer : row.answers) web_.push("POST", "/api/stt/upload/" + session, answer);
    const std::size_t uploads_before = uploads().size();
    auto core = make_core(nullptr);
    SessionResult result =
        run(run_recorded(*core, pcm, "com.example.editor", std::nullopt, op, item.id, ChunkPlan{std::nullopt, 0}));
    ASSERT_TRUE(std::holds_alternative<Failure>(result));
    const Failure& failure = std::get<Failure>(result);
    EXPECT_EQ(failure.message, row.message);
    EXPECT_EQ(failure.keep_audio, row.keep_audio);
    EXPECT_EQ(failure.operation_limit, row.operation_limit);
    // What is kept is exactly the audio that was sent, under the session a retry names.
    EXPECT_EQ(failure.batch_pcm, row.keep_audio ? std::optional<std::string>(std::string(pcm.begin(), pcm.end()))
                                                : std::nullopt);
    if (row.keep_audio) {
      EXPECT_EQ(failure.retry_of, std::optional<std::string>(session));
    }
    EXPECT_EQ(book_.get(session).has_value(), row.row_kept);
    EXPECT_TRUE(logs_.contains("stt/batch failed: "));
    EXPECT_TRUE(web_.requests("/api/polish").empty());
    // The address rows script no replies, so this demands that they made no upload at all. For the
    // others it rules out extra resends.
    EXPECT_EQ(uploads().size() - uploads_before, row.answers.size());
  }
}

TEST_F(UploadRoutes, AStoredRecordingIsUploadedAsOneWavAndItsAnswerGoesOnUnderTheNamedSession) {
  const auto samples = spoken(3);
  const Pcm pcm = pcm_of(samples);
  auto item = queued(samples, "op-9");
  // Differs from the 3,000 ms of the new upload, so the settle check can tell which length was
  // reported.
  book_.put("earlier", 2'250);
  web_.push("POST", "/api/stt/session", WebReply{.body = batch_grant("b-1")});
  // The answer names b-2 although b-1 was granted, so the polish request can show which of the two
  // ids is carried forward.
  web_.push("POST", "/api/stt/upload/b-1",
            WebReply{.body = R"({"session_id":"b-2","raw_text":"hello batch","audio_ms":3000})"});
  auto core = make_core(nullptr);
  SessionResult result =
      run(run_recorded(*core, pcm, "com.example.editor", "earlier", "op-9", item.id, ChunkPlan{std::nullopt, 0}));

  ASSERT_TRUE(std::holds_alternative<Done>(result));
  EXPECT_EQ(std::get<Done>(result).text, "hello batch");
  auto sent = uploads();
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_EQ(sent[0].target, "/api/stt/upload/b-1?session_id=b-1&operation_id=op-9&retry_of=earlier");
  EXPECT_EQ(sent[0].content_type, "audio/wav");
  const std::vector<std::uint8_t> expected = wav(pcm);
  EXPECT_EQ(sent[0].body, std::string(expected.begin(), expected.end()));
  // The recording was safe in the queue before it left the machine.
  EXPECT_EQ(file_text(*queue_.folder() / (item.id + ".batch.pcm")), std::string(pcm.begin(), pcm.end()));
  // The service's session carries on: polish names it, the granted one leaves the book, and
  // the retried earlier session is given up with the length the book held for it.
  const auto polish = last_body("/api/polish");
  EXPECT_EQ(polish["session_id"], "b-2");
  EXPECT_EQ(polish["audio_ms"], 3000);
  EXPECT_FALSE(book_.get("b-1").has_value());
  const auto settle = last_body("/api/stt/settle");
  EXPECT_EQ(settle, (nlohmann::json{{"session_id", "earlier"}, {"audio_ms", 2'250}, {"reason", "abandoned"}}));
}

TEST_F(UploadRoutes, ALiveBatchRecordingIsCutExactlyAtTheGrantsLimit) {
  struct Row {
    std::uint32_t max_seconds;
    bool countdown;
  };
  // A cap of exactly 30 s leaves no room for a 30-second warning.
  for (const Row row : {Row{30, false}, Row{31, true}}) {
    SCOPED_TRACE(row.max_seconds);
    const std::string session = "live-" + std::to_string(row.max_seconds);
    web_.push("POST", "/api/stt/session", WebReply{.body = batch_grant(session, row.max_seconds)});
    web_.push("POST", "/api/stt/upload/" + session, WebReply{.body = R"({"raw_text":"spoken words","audio_ms":30000})"});
    history_test::RecordingSink events;
    auto core = make_core(nullptr);
    core->deps.grace = std::chrono::milliseconds(0);
    // tx stays in scope until the session has returned, so the frames never end by a closed
    // channel and the cap has to stop the recording.
    auto [tx, rx] = utils::channel<Frame>();
    // Forty seconds of speech are waiting; the microphone is still open.
    const auto samples = spoken(40);
    // 640,000 samples split evenly into 400 frames of 1,600, a tenth of a second each. The slice
    // end is not clamped, so the total must stay a multiple of 1,600.
    for (std::size_t at = 0; at < samples.size(); at += 1'600) {
      (void)tx.send(Frame(samples.begin() + static_cast<std::ptrdiff_t>(at),
                          samples.begin() + static_cast<std::ptrdiff_t>(at + 1'600)));
    }
    SessionArgs args;
    args.started_at = core->deps.clock.now();
    args.events = &events;
    args.frames = std::move(rx);
    SessionResult result = run(run_dictation_session(*core, std::move(args)));

    ASSERT_TRUE(std::holds_alternative<Done>(result));
    EXPECT_EQ(std::get<Done>(result).notice, fmt::format(fmt::runtime(texts::CAPPED_SECONDS), row.max_seconds));
    auto sent = uploads();
    ASSERT_FALSE(sent.empty());
    // The cut is exact to the byte: 30 s gives 960,044 bytes and 31 s gives 992,044, header
    // included. Uploads of the first row are still in the list, so the last one is inspected.
    EXPECT_EQ(sent.back().body.size(), row.max_seconds * 32'000U + 44U);
    EXPECT_EQ(last_body("/api/polish")["stt_partial"], true);
    // The emptiness test comes first because indexing an empty event list is undefined; in the 30
    // s row no event is sent.
    const bool warned = !events.sent.empty() && events.sent[0] == R"(recording-limit-event {"remaining_s":30})";
    EXPECT_EQ(warned, row.countdown);
    EXPECT_EQ(events.sent.size(), row.countdown ? 1U : 0U);
  }
}

TEST_F(UploadRoutes, AFiveMinuteRecordingIsSentChunkByChunkAndComesBackAsOneText) {
  web_.on_upload(chunk_answer);
  const auto samples = spoken(300);
  const Pcm pcm = pcm_of(samples);
  auto item = queued(samples, "op-long");
  // Order matters: the first grant goes to the dictation as a whole, then one to each chunk. 300 s
  // in chunks of at most 120 s needs at least three, since two hold 240 s.
  grants({"whole", "piece-0", "piece-1", "piece-2"});
  auto core = make_core(nullptr);
  SessionResult result = run(run_recorded(*core, pcm, "com.example.editor", std::nullopt, "op-long", item.id,
                                          ChunkPlan{std::nullopt, item.recorded_at}));

  ASSERT_TRUE(std::holds_alternative<Done>(result));
  EXPECT_EQ(std::get<Done>(result).text, "first part second part third part");
  auto sent = uploads();
  ASSERT_EQ(sent.size(), 3U);
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].query("chunk_of"), "op-long");
    EXPECT_EQ(sent[i].query("chunk_index"), std::to_string(i));
    EXPECT_EQ(sent[i].query("chunk_count"), "3");
    EXPECT_EQ(sent[i].query("session_id"), "piece-" + std::to_string(i));
    // An upper bound rather than an equality: a chunk may be shorter than 120 s, and the sum below
    // checks that the pieces still add up to the recording's 9,600,000 bytes.
    EXPECT_LE(sent[i].body.size() - 44, 120U * 32'000U);
    bytes += sent[i].body.size() - 44;
  }
  EXPECT_EQ(bytes, pcm.size());
  // Each chunk went under its own grant, which asked for chunks under the chunk's operation.
  auto grants = web_.requests("/api/stt/session");
  ASSERT_EQ(grants.size(), 4U);
  // Starts at 1 because request 0 was for the whole recording; from there grant i belongs to
  // upload i − 1.
  for (std::size_t i = 1; i < grants.size(); ++i) {
    const auto body = nlohmann::json::parse(grants[i].body);
    EXPECT_EQ(body["accepts_chunks"], true);
    EXPECT_EQ(body["operation_id"], sent[i - 1].query("operation_id"));
  }
  // The polish covers the whole recording under the dictation's session.
  const auto polish = last_body("/api/polish");
  EXPECT_EQ(polish["session_id"], "whole");
  EXPECT_EQ(polish["audio_ms"], 300'000);
  // The plan on disk holds every chunk's answer.
  auto stored = queue::Queue::read_manifest(*queue_.folder(), item.id).value();
  ASSERT_TRUE(stored.has_value());
  // The flag beside the text is true once each chunk has its answer; after an interrupted attempt
  // it is false.
  EXPECT_EQ(stored->text(), std::make_pair(std::string("first part second part third part"), true));
}

// The retry worker's neighbours over this pipeline and history.
class WorkerHost final : public queue::RetryHost {
 public:
  WorkerHost(Core& core, std::shared_ptr<managers::history::HistoryManager> history)
      : core_(core), history_(std::move(history)) {}
  bool offline() override { return false; }
  // Turns the queue's stored run into a pipeline call and its result back into the queue's terms.
  // Done becomes a transcription with raw and finished text, a failure passes on the operation
  // limit and the session to retry but not its message, and any other outcome becomes the empty
  // alternative.
  runtime::Task<queue::AttemptResult> run_recorded(queue::RecordedRun run) override {
    Pcm pcm(run.pcm.begin(), run.pcm.end());
    std::optional<std::string> operation_id = run.operation_id;
    std::optional<std::string> item = run.item_id;
    std::optional<ChunkPlan> plan = ChunkPlan{run.manifest, run.recorded_at};
    std::string app = run.app_bundle_id;
    std::optional<std::string> retry_of = run.retry_of;
    SessionResult result = co_await pipeline::run_recorded(core_, std::move(pcm), std::move(app), std::move(retry_of),
                                                           std::move(operation_id), std::move(item), std::move(plan));
    if (auto* done = std::get_if<Done>(&result)) co_return queue::Transcription{done->raw, done->text};
    if (auto* failed = std::get_if<Failure>(&result)) co_return queue::Failure{failed->operation_limit, failed->retry_of};
    co_return std::monostate{};
  }
  // Reports no unsettled audio for any session, and the settle call beside it does nothing, so
  // this host adds no settle requests of its own.
  std::optional<std::uint64_t> unsettled_audio_ms(const std::string&) override { return std::nullopt; }
  runtime::Task<void> settle_abandoned(std::string, std::uint64_t) override { co_return; }
  std::shared_ptr<managers::history::HistoryManager> history() override { return history_; }
  void notify(std::string_view body) override { notices.emplace_back(body); }
  void record_retry(queue::RetryResult) override {}
  void emit(const std::vector<queue::QueueItem>&) override {}

  std::vector<std::string> notices;

 private:
  Core& core_;
  std::shared_ptr<managers::history::HistoryManager> history_;
};

TEST_F(UploadRoutes, AFiveMinuteRecordingInTheRetryQueueReachesTheHistoryChunkByChunk) {
  web_.on_upload(chunk_answer);
  const auto samples = spoken(300);
  queue::Queue::EnqueueArgs args;
  args.samples = samples;
  args.app_bundle_id = "com.example.editor";
  args.operation_id = "op-worker";
  auto item = queue_.enqueue(args).value();
  item.next_at = item.recorded_at;  // due now
  // The pass is given the queue and not this local item, so the changed due time has to be saved
  // to count.
  ASSERT_TRUE(queue_.save(item).has_value());
  grants({"worker", "worker-0", "worker-1", "worker-2"});
  auto core = make_core(nullptr);
  WorkerHost host(*core, history_);
  // One pass runs the whole chain: the due item goes through the host into the pipeline, all three
  // chunks are sent, and the joined text lands in the history.
  run(queue::run_pass(queue_, host));

  EXPECT_EQ(uploads().size(), 3U);
  auto entries = rows();
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].transcription_text, "first part second part third part");
  EXPECT_EQ(host.notices, std::vector<std::string>{"ข้อความพร้อมแล้ว — เปิดประวัติเพื่อคัดลอก"});
  EXPECT_TRUE(queue_.list().empty());
}

TEST_F(UploadRoutes, AChunkPlanThatCannotFinishKeepsWhatItHas) {
  struct Row {
    std::string name;
    // Reply to chunk 1 alone; chunk 0 is answered by chunk_answer, since a pushed reply takes
    // precedence over the upload handler.
    WebReply second;
    std::string message;
    bool operation_limit;
    std::string log;
    std::string kept_text;  // what the plan on disk holds afterwards
  };
  auto refusal = [](unsigned status, const std::string& code) {
    return WebReply{.status = status, .body = nlohmann::json{{"error", code}}.dump()};
  };
  // A chunk of at least 60 s answered with 10 ms counts as short, which stops the group, yet its
  // text x is kept after the first part. A refused chunk adds no text. operation_pending is a 409
  // like operation_conflict in the earlier table, but it is treated as passing.
  const std::vector<Row> table = {
      {"refused for good", refusal(422, "unsupported_audio"), std::string(texts::CHUNKS_PARTIAL), true,
       "chunk group stopped: unsupported_audio", "first part"},
      {"heard much less than was sent", {.body = R"({"raw_text":"x","audio_ms":10})"},
       std::string(texts::CHUNKS_PARTIAL), true, "chunk group stopped: short_audio", "first part x"},
      // A passing failure waits for the retry queue instead of being resent at once.
      {"service busy", refusal(503, "busy"), std::string(texts::STT_FAILED), false, "stt/batch failed: ", "first part"},
      {"operation pending", refusal(409, "operation_pending"), std::string(texts::STT_FAILED), false,
       "stt/batch failed: ", "first part"},
  };
  web_.on_upload(chunk_answer);
  const auto samples = spoken(300);
  const Pcm pcm = pcm_of(samples);
  int n = 0;
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    const std::string tag = std::to_string(++n);
    auto item = queued(samples, "op-" + tag);
    grants({"w" + tag, "p" + tag + "-0", "p" + tag + "-1"});
    web_.push("POST", "/api/stt/upload/p" + tag + "-1", row.second);
    const std::size_t before = uploads().size();
    auto core = make_core(nullptr);
    SessionResult result = run(run_recorded(*core, pcm, "com.example.editor", std::nullopt, "op-" + tag, item.id,
                                            ChunkPlan{std::nullopt, item.recorded_at}));
    ASSERT_TRUE(std::holds_alternative<Failure>(result));
    const Failure& failure = std::get<Failure>(result);
    EXPECT_EQ(failure.message, row.message);
    EXPECT_TRUE(failure.keep_audio);
    EXPECT_EQ(failure.operation_limit, row.operation_limit);
    EXPECT_TRUE(logs_.contains(row.log));
    // Chunks 0 and 1 went up once each. A third upload would mean either an immediate resend or
    // going on past the failed chunk.
    EXPECT_EQ(uploads().size() - before, 2U);
    auto stored = queue::Queue::read_manifest(*queue_.folder(), item.id).value();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->text().first, row.kept_text);
  }
}

TEST_F(UploadRoutes, AChunkGrantOutsideTheAllowedLengthsIsCancelledAndTheAudioWaits) {
  struct Row {
    std::uint32_t chunk_seconds;
    bool accepted;
  };
  const auto samples = spoken(300);
  const Pcm pcm = pcm_of(samples);
  int n = 0;
  // Values on both sides of each bound: 90 and 140 s are accepted, 89 and 141 are refused.
  for (const Row row : {Row{89, false}, Row{90, true}, Row{140, true}, Row{141, false}}) {
    SCOPED_TRACE(row.chunk_seconds);
    const std::string tag = std::to_string(++n);
    auto item = queued(samples, "op-c" + tag);
    // This grant sends the 300 s recording down the chunked route. The next one allows 600 s, so
    // its chunk length is the one thing left that could make it unusable.
    web_.push("POST", "/api/stt/session", WebReply{.body = batch_grant("cw" + tag, 140, 120)});
    web_.push("POST", "/api/stt/session", WebReply{.body = batch_grant("cp" + tag, 600, row.chunk_seconds)});
    // The next chunk's grant fails for now, so only the first chunk's grant matters here.
    if (row.accepted) web_.push("POST", "/api/stt/session", WebReply{.status = 503, .body = R"({"error":"busy"})"});
    const std::size_t before = uploads().size();
    auto core = make_core(nullptr);
    SessionResult result = run(run_recorded(*core, pcm, "com.example.editor", std::nullopt, "op-c" + tag, item.id,
                                            ChunkPlan{std::nullopt, item.recorded_at}));
    // Both outcomes are failures: a refused length stops before the first upload, and an accepted
    // one sends chunk 0 and then meets the busy reply for the next grant.
    ASSERT_TRUE(std::holds_alternative<Failure>(result));
    EXPECT_TRUE(std::get<Failure>(result).keep_audio);
    EXPECT_EQ(uploads().size() - before, row.accepted ? 1U : 0U);
    if (!row.accepted) {
      EXPECT_EQ(std::get<Failure>(result).message, texts::KEEP_LONG);
      // Nothing was sent under the refused grant: it leaves the book without a settle.
      EXPECT_FALSE(book_.get("cp" + tag).has_value());
    }
  }
}

TEST_F(UploadRoutes, AnAttemptKilledBetweenChunksResumesAtTheNextChunkAndSendsNoneTwice) {
  web_.on_upload(chunk_answer);
  const auto samples = spoken(300);
  const Pcm pcm = pcm_of(samples);
  auto item = queued(samples, "op-resume");
  // The first attempt cuts the plan and sends chunk 0; chunk 1's grant never comes back.
  grants({"first", "first-0"});
  // The gated reply is held back, which parks the attempt between chunks: chunk 0 is answered and
  // stored, chunk 1 has no grant to go up under.
  web_.push("POST", "/api/stt/session", WebReply{.body = batch_grant("first-1", 140, 120), .gated = true});
  {
    // A separate process is used because SIGKILL ends it without destructors or cleanup, so what
    // survives is what had already been written to disk. It works on the same home folder, queue
    // item and web service as this test.
    test_support::ChildProcess child({PIPELINE_CHUNK_CHILD, home_.path().string(), web_.origin(),
                                      test_support::tls::TestPki::get().ca_file(), item.id},
                                     {}, home_.path() / "child.err");
    // The third grant request comes after those for the whole recording and chunk 0, so its
    // arrival shows that chunk 0's upload is over. Killing earlier could cut that upload short.
    ASSERT_TRUE(web_.wait_for_requests("/api/stt/session", 3, 60s)) << child.stderr_text();
    child.signal(SIGKILL);
    // A death by signal is reported as 128 plus its number, 137 here, which shows the child was
    // killed and had not finished by itself.
    EXPECT_EQ(child.wait(), 128 + SIGKILL);
  }
  ASSERT_EQ(uploads().size(), 1U);
  auto after_kill = queue::Queue::read_manifest(*queue_.folder(), item.id).value();
  ASSERT_TRUE(after_kill.has_value());
  EXPECT_EQ(after_kill->text(), std::make_pair(std::string("first part"), false));
  EXPECT_EQ(file_text(*queue_.folder() / (item.id + ".batch.pcm")), std::string(pcm.begin(), pcm.end()));

  // The next attempt, as the retry worker makes it: the stored plan and the item's audio.
  grants({"second", "second-1", "second-2"});
  auto core = make_core(nullptr);
  SessionResult result = run(run_recorded(*core, pcm, "com.example.editor", std::nullopt, "op-resume", item.id,
                                          ChunkPlan{*after_kill, item.recorded_at}));

  ASSERT_TRUE(std::holds_alternative<Done>(result));
  EXPECT_EQ(std::get<Done>(result).text, "first part second part third part");
  auto sent = uploads();
  // The list spans both attempts: one upload from the killed child and two from this process.
  // Index order therefore shows that no chunk was skipped or repeated.
  ASSERT_EQ(sent.size(), 3U);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].query("chunk_index"), std::to_string(i));
    // Each chunk keeps the operation id of the plan, whichever attempt sends it.
    EXPECT_EQ(sent[i].query("operation_id"), after_kill->chunks[i].operation_id);
  }
  EXPECT_EQ(sent[1].query("session_id"), "second-1");
}

}  // namespace
}  // namespace pipeline::testing
