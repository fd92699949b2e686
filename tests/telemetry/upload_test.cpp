// The uploader against the stand-in web service over real TLS, on a fake clock.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "api/web_api_fixture.hpp"
#include "telemetry/upload.hpp"
#include "utils/clock.hpp"

namespace {

using namespace telemetry;
using namespace std::chrono_literals;

// Differs from the fake clock's starting time, so a test can see that event_at() keeps the stamp
// it is given.
constexpr const char* STAMP = "2026-12-16T08:10:25Z";

// Drives the uploader in two ways: pass() runs a single pass to its end, and start_loop() leaves
// the endless loop running beside the test. In the second case the test keeps step by waiting for
// requests and for the loop's next timer, never by sleeping.
class Upload : public api::testing::WebApiTest {
 protected:
  // The running loop uses the buffer and the dependencies, which are destroyed right after this
  // body. It must be stopped and waited for here, as abort() alone does not show that it has
  // ended.
  ~Upload() override {
    if (started_) {
      loop_.abort();
      loop_.wait();
    }
  }

  void start_loop() {
    loop_ = runtime::spawn(rt_, upload_loop(buffer_, deps_), "telemetry-upload");
    started_ = true;
  }
  // True means the batch went back to the buffer and should be tried again after the back-off.
  // False covers a delivered batch, a dropped one and nothing to send.
  bool pass() { return run(upload_pass(buffer_, deps_)); }

  // The "step" of each event a request to the service carried, in order.
  std::vector<int> steps_sent(std::size_t request) {
    std::vector<int> out;
    auto body = nlohmann::json::parse(web_.requests("/api/telemetry").at(request).body);
    for (const auto& e : body["events"]) out.push_back(e["props"]["step"].get<int>());
    return out;
  }
  // The step is stored in eight bits, so numbers stay unique only up to 255.
  void buffer_steps(int from, int to) {
    for (int i = from; i <= to; ++i) {
      buffer_.event_at(STAMP, OnboardingStep{static_cast<std::uint8_t>(i), 7});
    }
  }
  std::vector<int> steps_waiting() const {
    std::vector<int> out;
    // std::get throws on any other kind, so this is for tests that buffer nothing but onboarding
    // steps.
    for (const auto& e : buffer_.snapshot().events) out.push_back(std::get<OnboardingStep>(e.event).step);
    return out;
  }

  utils::FakeClock clock_;
  Buffer buffer_{clock_};
  std::unique_ptr<api::Api> api_ = registered_api();
  // Order matters from the clock down: the buffer and these dependencies use the clock declared
  // above them. The getter looks up the client at the time of the call.
  UploadDeps deps_{clock_, [this]() -> api::Api& { return *api_; }, "4.0.0"};
  runtime::TaskHandle loop_;
  bool started_ = false;
};

std::vector<int> range(int from, int to) {
  std::vector<int> out;
  for (int i = from; i <= to; ++i) out.push_back(i);
  return out;
}

// Pins the exact body: keys in alphabetical order, events and spans in arrival order, unset marks
// left out. The first two events carry the fake clock's time and the third the stamp it was given.
TEST_F(Upload, MixedBatchReachesTheServiceByteForByte) {
  buffer_.record_span(Span{.audio_ms = 900, .t_first_sample = 35, .t_fin = 410, .session_id = "sess_1"});
  buffer_.record_span(Span{});
  buffer_.event(PasteFailed{PasteFailReason::NoReceipt});
  buffer_.event(DictationTiming{900, std::nullopt, 40, 55});
  buffer_.event_at(STAMP, ChordCancel{});
  // Delivered, so no retry is asked for. The checks after the request show that both rings were
  // emptied.
  EXPECT_FALSE(pass());
  ASSERT_EQ(web_.requests("/api/telemetry").size(), 1u);
  const auto request = web_.requests("/api/telemetry")[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(
      request.body,
      R"({"app_version":"4.0.0","events":[)"
      R"({"at":"2023-11-14T22:13:20Z","name":"paste_failed","props":{"reason":"no_receipt"}},)"
      R"({"at":"2023-11-14T22:13:20Z","name":"dictation_timing","props":{"audio_ms":900,"processing_ms":40,"text_saved_ms":55}},)"
      R"({"at":"2026-12-16T08:10:25Z","name":"chord_cancel"}],)"
      R"("spans":[{"audio_ms":900,"session_id":"sess_1","t_fin":410,"t_first_sample":35},{"session_id":""}]})");
  EXPECT_TRUE(buffer_.snapshot().events.empty());
  EXPECT_TRUE(buffer_.snapshot().spans.empty());

  // Nothing waiting: no request at all.
  EXPECT_FALSE(pass());
  EXPECT_EQ(web_.requests("/api/telemetry").size(), 1u);
}

// The `events` key is sent as an empty list when only spans wait, instead of being left out.
TEST_F(Upload, OnlySpansGoWithAnEmptyEventList) {
  buffer_.record_span(Span{.t_polish = 7, .session_id = "s"});
  EXPECT_FALSE(pass());
  EXPECT_EQ(web_.requests("/api/telemetry").at(0).body,
            R"({"app_version":"4.0.0","events":[],"spans":[{"session_id":"s","t_polish":7}]})");
}

// A pass takes at most 50 events, so 120 leave in three. The loop does not send the rest at once;
// each further batch waits for the clock.
TEST_F(Upload, HundredTwentyEventsLeaveAsFiftyFiftyTwentyInThreePasses) {
  buffer_steps(1, 120);  // the 20th already stored a wake-up
  start_loop();
  // The first request comes without moving the clock, because the stored wake-up ends the first
  // wait at once.
  ASSERT_TRUE(web_.wait_for_requests("/api/telemetry", 1));
  EXPECT_EQ(steps_sent(0), range(1, 50));
  // Each tuple holds the index of the next request and the steps it must carry. The index is also
  // the number of requests already made.
  for (auto [request, from, to] : {std::tuple{1, 51, 100}, std::tuple{2, 101, 120}}) {
    // The pass is over and the next wait has begun; one request per pass.
    ASSERT_TRUE(clock_.wait_for_pending(1));
    EXPECT_EQ(web_.requests("/api/telemetry").size(), static_cast<std::size_t>(request));
    clock_.advance(60s);
    ASSERT_TRUE(web_.wait_for_requests("/api/telemetry", request + 1));
    EXPECT_EQ(steps_sent(request), range(from, to));
  }
  // A pending timer means the last pass is over, so the check below cannot run before its events
  // are settled.
  ASSERT_TRUE(clock_.wait_for_pending(1));
  EXPECT_TRUE(buffer_.snapshot().events.empty());
}

// The reply is held back by the gate, which gives the test time to add step 4 while steps 1 to 3
// are in flight. After the failure they must stand before it, so order survives a retry.
TEST_F(Upload, ServerErrorPutsTheBatchBackInFrontAndRetriesAMinuteLater) {
  buffer_steps(1, 3);
  web_.push("POST", "/api/telemetry", {.status = 500, .body = R"({"error":"internal"})", .gated = true});
  // Three events are far below the 20 that wake the uploader, so the test sends the signal itself.
  buffer_.flush().notify_one();
  start_loop();
  ASSERT_TRUE(web_.wait_for_requests("/api/telemetry", 1));
  buffer_steps(4, 4);  // arrives while the request is out
  web_.open_gate();
  ASSERT_TRUE(clock_.wait_for_pending(1));
  // Putting the batch at the back would give 4, 1, 2, 3.
  EXPECT_EQ(steps_waiting(), range(1, 4));
  // The back-off runs a full minute and a wake-up does not shorten it.
  EXPECT_EQ(clock_.next_deadline() - clock_.now(), std::chrono::duration_cast<utils::Clock::Duration>(60s));
  buffer_.flush().notify_one();
  // One second short of the deadline with a wake-up stored: if the back-off listened to it, a
  // second request could already be out.
  clock_.advance(59s);
  EXPECT_EQ(web_.requests("/api/telemetry").size(), 1u);
  clock_.advance(1s);
  ASSERT_TRUE(web_.wait_for_requests("/api/telemetry", 2));
  // The retry takes a fresh batch from the buffer, so the late event travels with the three
  // returned ones.
  EXPECT_EQ(steps_sent(1), range(1, 4));
  EXPECT_FALSE(logs_.contains("telemetry batch dropped"));
}

// Separates answers that would repeat from those that may pass. A 503 is dropped only when its
// error says `not_configured`; another 503 or a 502 with an HTML page is kept. The 401 row needs
// two replies because the client registers again and repeats the request once before the refusal
// counts.
TEST_F(Upload, RefusalsAreDroppedWithAWarningAndPassingTroubleIsKept) {
  struct Row {
    const char* name;
    std::vector<test_support::standins::WebReply> replies;
    std::optional<std::string> warning;  // nullopt: re-queued
  } rows[] = {
      {"not configured",
       {{.status = 503, .body = R"({"error":"not_configured"})"}},
       "telemetry batch dropped: 503 not_configured"},
      {"other 503", {{.status = 503, .body = R"({"error":"maintenance"})"}}, std::nullopt},
      {"401 that re-registering cannot cure",
       {{.status = 401, .body = R"({"error":"unauthorized"})"}, {.status = 401, .body = R"({"error":"unauthorized"})"}},
       "telemetry batch dropped: 401 unauthorized"},
      {"bad request", {{.status = 400, .body = R"({"error":"bad_body"})"}}, "telemetry batch dropped: 400 bad_body"},
      {"not JSON", {{.status = 502, .body = "<html>", .content_type = "text/html"}}, std::nullopt},
  };
  for (const auto& row : rows) {
    logs_.clear();
    for (const auto& reply : row.replies) web_.push("POST", "/api/telemetry", reply);
    buffer_steps(1, 2);
    // A retry is asked for exactly when the batch was kept, so the result and the warning must
    // never both be present.
    bool retry = pass();
    EXPECT_EQ(retry, !row.warning.has_value()) << row.name;
    std::vector<std::string> warnings;
    for (const auto& r : logs_.records()) {
      if (!r.message.starts_with("telemetry batch dropped")) continue;
      warnings.push_back(r.message);
      EXPECT_EQ(r.target, "mirn_app_lib::telemetry");
    }
    if (row.warning) {
      // Exactly one warning for the batch, even in the 401 row, where the service refused twice.
      EXPECT_EQ(warnings, std::vector<std::string>{*row.warning}) << row.name;
      EXPECT_TRUE(buffer_.snapshot().events.empty()) << row.name;
    } else {
      EXPECT_TRUE(warnings.empty()) << row.name;
      // The kept batch is back in its old order. It is drained at the end of the row, or the next
      // row would start with these events.
      EXPECT_EQ(steps_waiting(), range(1, 2)) << row.name;
    }
    (void)buffer_.take(BATCH_MAX);
  }
}

TEST_F(Upload, NetworkFailureKeepsTheNewest200OfEachKind) {
  auto api = make_api("https://127.0.0.1:9");  // nothing listens there
  UploadDeps offline{clock_, [&api]() -> api::Api& { return *api; }, "4.0.0"};
  // One pass takes 50 of these and returns them to the front after the failure, so all 150 wait
  // again.
  buffer_steps(1, 150);
  EXPECT_TRUE(run(upload_pass(buffer_, offline)));
  buffer_steps(151, 250);
  // 150 + 100 = 250 events, and the ring keeps 200, so steps 1 to 50 are pushed out. That they go
  // first shows the returned batch kept its place as the oldest.
  EXPECT_EQ(steps_waiting(), range(51, 250));
  EXPECT_FALSE(logs_.contains("telemetry batch dropped"));
}

// Each line is split at its first space into hash and version. The version is trimmed, and a line
// with an unfit half is skipped without spoiling the lines after it. Of the eight lines here three
// become events.
TEST_F(Upload, CrashLinesBecomeOneEventEachAndTheFileGoes) {
  test_support::TempDir dir;
  ASSERT_TRUE(buffer_.set_dir(dir.path()));
  auto crash = dir.path() / "telemetry.crash";
  std::ofstream(crash, std::ios::binary) << "0badf00d 4.0.0\n"                  // good
                                         << "lonelyword\n"                      // no space
                                         << "a b c\n"                           // second half holds a space
                                         << std::string(33, 'f') << " 4.0.0\n"  // hash too long
                                         << "\xff\xfe 4.0.0\n"                  // not UTF-8
                                         << " 0000abcd 4.0.0\n"                 // empty first half
                                         << "1234abcd   3.9.1 \r\n"             // trimmed, CR dropped
                                         << "deadbeef 4.0.0";                   // last line without a line feed
  // A single pass reads the file, turns its lines into events and sends them in the same request.
  EXPECT_FALSE(pass());
  EXPECT_FALSE(std::filesystem::exists(crash));
  auto body = nlohmann::json::parse(web_.requests("/api/telemetry").at(0).body);
  std::vector<std::pair<std::string, std::string>> sent;
  for (const auto& e : body["events"]) {
    EXPECT_EQ(e["name"], "crash");
    // The file holds no times, so the events get the clock's time at reading, not the time of the
    // crash.
    EXPECT_EQ(e["at"], "2023-11-14T22:13:20Z") << "stamped when read";
    sent.emplace_back(e["props"]["hash"], e["props"]["version"]);
  }
  EXPECT_EQ(sent, (std::vector<std::pair<std::string, std::string>>{
                      {"0badf00d", "4.0.0"}, {"1234abcd", "3.9.1"}, {"deadbeef", "4.0.0"}}));
}

// Calls the reading step alone, so no request is involved. The target holds a perfectly good crash
// line, so an empty buffer can only mean that the link was not followed.
TEST_F(Upload, CrashFileBehindALinkIsNeitherReadNorRemoved) {
  test_support::TempDir dir, outside;
  ASSERT_TRUE(buffer_.set_dir(dir.path()));
  auto decoy = outside.path() / "decoy";
  std::ofstream(decoy) << "0badf00d 4.0.0\n";
  std::filesystem::create_symlink(decoy, dir.path() / "telemetry.crash");
  take_crash_file(buffer_);
  EXPECT_TRUE(buffer_.snapshot().events.empty());
  // The link stays too: the file is removed only after it has been read, and this one never was.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "telemetry.crash"));
  std::ifstream in(decoy);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "0badf00d 4.0.0\n");
}

}  // namespace
