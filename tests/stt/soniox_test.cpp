#include "stt/soniox.hpp"

#include <cmath>
#include <future>
#include <limits>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "logging/facility.hpp"
#include "runtime/runtime.hpp"
#include "stt/start_message.hpp"
#include "support/standins/speech/speech_standin.hpp"
#include "support/tls/test_pki.hpp"
#include "support/wait.hpp"

namespace {

using namespace std::chrono_literals;
using stt::Frame;
using test_support::standins::Received;
using test_support::standins::SpeechAction;
using test_support::standins::SpeechScript;
using test_support::standins::SpeechStandin;
using Kind = Received::Kind;

// Compared byte for byte with what the session sends, so spacing matters.
constexpr const char* FINALIZE = R"({"type":"finalize"})";

// Joins the JSON by hand without escaping, so token texts must hold no quotes or backslashes.
// {"a", true} becomes {"text":"a","is_final":true}.
std::string tokens(std::vector<std::pair<std::string, bool>> list) {
  std::string out = R"({"tokens":[)";
  for (std::size_t i = 0; i < list.size(); ++i) {
    out += i ? "," : "";
    out += R"({"text":")" + list[i].first + R"(","is_final":)" + (list[i].second ? "true" : "false") + "}";
  }
  return out + "]}";
}
// The end marker travels as a final token of its own; the session must take it as a signal and
// keep it out of the text.
const std::string FIN = tokens({{"<fin>", true}});
// Written without a space after the colon on purpose: the drain does not accept the spaced form,
// as a test further down shows.
const std::string FINISHED = R"({"tokens":[],"finished":true})";

// Audio runs at 16 samples per ms and goes out as two bytes a sample, so 1,600 samples are 100 ms
// and 3,200 bytes.
Frame silence(std::size_t samples) { return Frame(samples, 0.0f); }

Received text(std::string s) { return {Kind::Text, std::move(s)}; }

// Sizes and kinds of what the stand-in got, with binary payloads reduced to their size.
std::vector<std::string> shape(const std::vector<Received>& got) {
  std::vector<std::string> out;
  for (const auto& r : got) {
    switch (r.kind) {
      case Kind::Text: out.push_back("text " + r.data); break;
      case Kind::Binary: out.push_back("binary " + std::to_string(r.data.size())); break;
      case Kind::Close: out.push_back("close " + r.data); break;
    }
  }
  return out;
}

// One session against one stand-in: the session runs on a small runtime of its own, time
// comes from a fake clock that only the test moves.
struct Harness {
  explicit Harness(SpeechScript script = {}) : standin(std::move(script)) {
    grant.session_id = "s-1";
    grant.ws_url = standin.url();
    grant.api_key = "temp-key";
    grant.max_seconds = 600;
    env.clock = &clock;
    env.net.ca_file = test_support::tls::TestPki::get().ca_file();
  }

  // The future becomes ready when run_session returns, which can be before the drain task has
  // closed the socket.
  std::future<stt::StreamResult> start() {
    auto promise = std::make_shared<std::promise<stt::StreamResult>>();
    auto result = promise->get_future();
    runtime::spawn(rt, run(std::move(promise)), "speech session");
    return result;
  }
  runtime::Task<void> run(std::shared_ptr<std::promise<stt::StreamResult>> promise) {
    // Called on the runtime's threads while the test thread may be reading, hence the lock. Each
    // entry joins committed and tentative text with a bar, as in "Hello| wor".
    stt::soniox::Emit emit = [this](const stt::Transcript& t) {
      std::lock_guard lock(mutex);
      emitted.push_back(t.committed() + "|" + t.tentative());
    };
    auto result = co_await stt::soniox::run_session(grant, channel.second, cancel, std::move(emit), env);
    promise->set_value(std::move(result));
  }

  // A failed assertion here only leaves this helper; the calling test goes on. Frames may be
  // queued before the session starts.
  void send(Frame f) { ASSERT_TRUE(channel.first.send(std::move(f)).has_value()); }
  // Moves the sender into a local that dies at once, which ends the channel and tells the session
  // that no more audio will come. Nothing can be sent afterwards.
  void close_frames() { auto gone = std::move(channel.first); }

  // Waits for the session's own ending (real time bounds a broken test only).
  stt::StreamResult result(std::future<stt::StreamResult>& f) {
    // A session that hangs becomes a failure with its own text, so the comparison in the test
    // reports it instead of blocking forever.
    if (f.wait_for(20s) != std::future_status::ready) return stt::Failed{"test: no result in time", 0};
    return f.get();
  }
  // Moves fake time in small steps while the session waits on it.
  stt::StreamResult result_advancing(std::future<stt::StreamResult>& f, utils::Clock::Duration step = 100ms) {
    // Each step waits up to 10 ms of real time so the session's threads can react before the clock
    // moves again. The default step covers at most 200 s of fake time.
    for (int i = 0; i < 2000 && f.wait_for(10ms) != std::future_status::ready; ++i) clock.advance(step);
    return result(f);
  }

  std::vector<std::string> emitted_copy() {
    std::lock_guard lock(mutex);
    return emitted;
  }

  // Declared before the runtime and so destroyed after it: env.clock points here, and a drain may
  // still be waiting on it when the test ends.
  utils::FakeClock clock;
  SpeechStandin standin;
  runtime::Runtime rt{runtime::Options{.worker_threads = 2}};
  api::SttSession grant;
  stt::soniox::SessionEnv env;
  std::pair<utils::Sender<Frame>, utils::Receiver<Frame>> channel = utils::channel<Frame>();
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  std::mutex mutex;
  std::vector<std::string> emitted;
};

// The pointer leads into r, so r must outlive it. Any other kind of result gives nullptr.
const stt::StreamOutcome* as_finished(const stt::StreamResult& r) {
  auto f = std::get_if<stt::Finished>(&r);
  return f ? &f->outcome : nullptr;
}
const stt::Failed* as_failed(const stt::StreamResult& r) { return std::get_if<stt::Failed>(&r); }

// Puts a whole result in one line so that tables can compare it as text; flags print as 0 or 1,
// and fin tells whether the end marker was seen.
std::string describe(const stt::StreamResult& r) {
  if (const auto* out = as_finished(r)) {
    return "finished '" + out->text + "' ms=" + std::to_string(out->audio_ms) +
           " partial=" + std::to_string(out->partial) + " capped=" + std::to_string(out->capped) +
           " fin=" + std::to_string(out->t_fin.has_value());
  }
  if (const auto* c = std::get_if<stt::Cancelled>(&r)) return "cancelled ms=" + std::to_string(c->audio_ms);
  const auto& f = std::get<stt::Failed>(r);
  return "failed '" + f.error + "' ms=" + std::to_string(f.audio_ms);
}

std::string error_report(int code, const std::string& type) {
  return R"({"error_code":)" + std::to_string(code) + R"(,"error_type":")" + type +
         R"(","error_message":"details"})";
}

// For effects that follow a result on other threads (the drain task's log line).
bool eventually(const std::function<bool()>& ready) { return test_support::wait_until(ready, {}, 20s, 10ms); }

TEST(SonioxSession, StreamsAWholeSessionByteForByte) {
  SpeechScript script;
  // Scripted answers are tied to the number of audio bytes received, here after the first full
  // chunk.
  script.on_audio_bytes = {{3200, {SpeechAction::text(tokens({{"Hel", true}, {"lo", true}, {" wor", false}}))}}};
  script.on_finalize = {SpeechAction::text(tokens({{" world", true}, {"<fin>", true}}))};
  script.on_end_of_audio = {SpeechAction::text(FINISHED)};
  Harness h(script);
  // The config brings its own old key and unsorted names. The start message must carry the grant's
  // key instead, with names sorted at every level.
  h.grant.stt_config = R"({"model":"stt-rt","api_key":"stale","context":{"b":1,"a":"ก"}})";
  logging::CaptureSink sink;

  // The samples test the conversion to 16 bits: values beyond ±1 are clamped to ±32767, 0.5 ×
  // 32767 = 16383.5 is cut to 16383, and NaN becomes 0.
  Frame first = silence(1700);
  first[0] = 1.5f;
  first[1] = -2.0f;
  first[2] = 0.5f;
  first[3] = std::numeric_limits<float>::quiet_NaN();
  first[4] = -0.5f;
  h.send(first);
  // Chunks are cut across frame borders: 1700 + 1500 + 100 samples go out as 1600, 1600 and a rest
  // of 100. The total of 3,300 samples is 206.25 ms, reported as 206.
  h.send(silence(1500));
  h.send(silence(100));
  h.close_frames();
  auto f = h.start();
  const auto r = h.result(f);

  EXPECT_EQ(describe(r), "finished 'Hello world' ms=206 partial=0 capped=0 fin=1");
  const auto* out = as_finished(r);
  ASSERT_NE(out, nullptr);
  // Both times equal now() because nothing has advanced the fake clock.
  EXPECT_EQ(out->t_ws_open, h.clock.now());
  EXPECT_EQ(out->t_fin, h.clock.now());
  EXPECT_EQ(h.emitted_copy(), (std::vector<std::string>{"Hello| wor", "Hello world|"}));

  // The drain task ends the conversation after the result is in.
  ASSERT_TRUE(h.standin.wait_until([](const auto& got) { return !got.empty() && got.back().kind == Kind::Close; }));
  const auto got = h.standin.received();
  EXPECT_EQ(shape(got), (std::vector<std::string>{
                            R"(text {"api_key":"temp-key","context":{"a":"ก","b":1},"model":"stt-rt"})",
                            "binary 3200", "binary 3200", "binary 200", std::string("text ") + FINALIZE,
                            "text ", "close "}));
  const std::string& pcm = got[1].data;
  // The five converted samples, low byte first: 32767, -32767, 16383, 0 and -16383. All later
  // bytes of the chunk are zero.
  const std::string head = {'\xff', '\x7f', '\x01', '\x80', '\xff', '\x3f', '\x00', '\x00', '\x01', '\xc0'};
  EXPECT_EQ(pcm.substr(0, head.size()), head);
  EXPECT_EQ(pcm.substr(10), std::string(3190, '\0'));
  EXPECT_TRUE(h.standin.wait_for_disconnects(1));
  EXPECT_TRUE(eventually([&] { return sink.count("soniox socket closed") == 1; }));
  for (const auto& record : sink.records()) EXPECT_EQ(record.message.find("temp-key"), std::string::npos);
}

TEST(SonioxSession, EmptyConfigGivesOnlyTheKeyAndLocalhostIsVerifiedByName) {
  SpeechScript script;
  script.on_finalize = {SpeechAction::text(FIN)};
  Harness h(script);
  h.grant.ws_url = h.standin.url("localhost");
  h.close_frames();
  auto f = h.start();
  EXPECT_EQ(describe(h.result(f)), "finished '' ms=0 partial=0 capped=0 fin=1");
  const auto got = h.standin.received();
  // At least two, not exactly two: the drain may already have added its closing messages.
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0], text(R"({"api_key":"temp-key"})"));
  EXPECT_EQ(got[1], text(FINALIZE));
}

// The budget is checked after a frame's full chunks are sent, so a frame is never cut short. With
// a 1 s budget, 17,600 samples still go out as 11 chunks, 1,100 ms. Hitting the budget or
// cancelling drops the rest below a full chunk: 1,700 samples count as 100 ms, not 106. Only a
// cancel also skips the finalize message.
TEST(SonioxSession, BudgetAndCancelDecideWhatIsSent) {
  struct Row {
    const char* name;
    std::uint32_t max_seconds;
    std::vector<std::size_t> frames;  // samples per frame
    bool cancel;
    std::vector<std::string> sent;
    std::uint64_t audio_ms;
    bool capped;
  } rows[] = {
      {"no frame at all", 600, {}, false, {"finalize", "end", "close"}, 0, false},
      {"a short rest is sent", 600, {1700}, false,
       {"binary 3200", "binary 200", "finalize", "end", "close"}, 106, false},
      {"zero budget ends after the first frame", 0, {1700, 1700}, false,
       {"binary 3200", "finalize", "end", "close"}, 100, true},
      {"budget passed by one frame's chunks", 1, {17600, 1600}, false,
       {"binary 3200", "binary 3200", "binary 3200", "binary 3200", "binary 3200", "binary 3200",
        "binary 3200", "binary 3200", "binary 3200", "binary 3200", "binary 3200", "finalize",
        "end", "close"},
       1100, true},
      {"cancel sends no rest and no finalize", 600, {1700}, true, {"binary 3200", "end", "close"}, 100, false},
      {"cancel wins over the budget", 0, {1700}, true, {"binary 3200", "end", "close"}, 100, false},
  };
  for (const auto& row : rows) {
    SpeechScript script;
    script.on_finalize = {SpeechAction::text(tokens({{"ok", true}, {"<fin>", true}}))};
    script.on_end_of_audio = {SpeechAction::text(FINISHED)};
    Harness h(script);
    h.grant.max_seconds = row.max_seconds;
    h.cancel->store(row.cancel);
    for (std::size_t n : row.frames) h.send(silence(n));
    auto f = h.start();
    // Budget rows keep the channel open, so the session can end only through its budget and not
    // because the audio ran out.
    if (row.max_seconds > 1 || row.cancel) h.close_frames();
    const auto r = h.result(f);
    if (row.cancel) {
      auto c = std::get_if<stt::Cancelled>(&r);
      ASSERT_NE(c, nullptr) << row.name;
      EXPECT_EQ(c->audio_ms, row.audio_ms) << row.name;
    } else {
      const auto* out = as_finished(r);
      ASSERT_NE(out, nullptr) << row.name;
      EXPECT_EQ(out->audio_ms, row.audio_ms) << row.name;
      EXPECT_EQ(out->capped, row.capped) << row.name;
      EXPECT_EQ(out->text, "ok") << row.name;
    }
    ASSERT_TRUE(h.standin.wait_for_disconnects(1)) << row.name;
    auto got = shape(h.standin.received());
    got.erase(got.begin());  // the start message
    std::vector<std::string> want;
    for (const auto& s : row.sent) {
      // Expands the table's short names: "end" is the empty text message that marks the end of
      // audio, and "close" is a close frame without data.
      want.push_back(s == "finalize" ? std::string("text ") + FINALIZE : s == "end" ? "text " : s == "close" ? "close " : s);
    }
    EXPECT_EQ(got, want) << row.name;
  }
}

// An end marker gives a full result; without one, text gathered so far is returned as partial once
// finalize was sent. Key expiry needs both code 403 and its type to count as a capped finish,
// since the same type with 401 fails. A blank commit falls back to the last tentative text. Having
// no tokens is accepted up to 1,000 ms of audio: 16,000 samples pass, 16,016 make 1,001 ms and
// fail.
TEST(SonioxSession, EndsAsTheServiceAnswers) {
  using A = SpeechAction;
  struct Row {
    const char* name;
    std::vector<A> on_start;
    std::vector<std::pair<std::size_t, std::vector<A>>> on_audio;
    std::vector<A> on_finalize;
    std::size_t samples;  // sent as frames of at most 16,000 samples
    // Where this is false the channel stays open, so only the service's answer can end the
    // session.
    bool close_frames;
    // Set for the row that waits for an end marker that never comes; the others must finish
    // without any fake time passing.
    bool advance;
    std::string want;
    // A peer that drops the connection races our own write: whichever of the two notices
    // first names the failure. Either is a lost connection.
    std::string or_sending = {};
  } rows[] = {
      {"end marker with the last words", {}, {}, {A::text(tokens({{"Hi", true}, {"<fin>", true}}))}, 0, true, false,
       "finished 'Hi' ms=0 partial=0 capped=0 fin=1"},
      {"blank commit falls back to the last text", {A::text(tokens({{"maybe", false}}))}, {},
       {A::text(tokens({{" ", true}, {"<fin>", true}}))}, 0, true, false,
       "finished 'maybe' ms=0 partial=1 capped=0 fin=1"},
      {"no end marker within a second", {}, {}, {A::text(tokens({{"al", true}, {"most", false}}))}, 1600, true, true,
       "finished 'almost' ms=100 partial=1 capped=0 fin=0"},
      {"service closes after finalize", {}, {}, {A::text(tokens({{"done", true}})), A::close()}, 0, true, false,
       "finished 'done' ms=0 partial=1 capped=0 fin=0"},
      {"closed before finalize", {A::close()}, {}, {}, 1600, false, false,
       "failed 'ws closed before finalize' ms=100"},
      {"connection lost while streaming", {}, {{3200, {A::drop()}}}, {}, 1600, false, false,
       "failed 'ws receive failed' ms=100", "failed 'ws send failed' ms=100"},
      {"connection lost while waiting", {}, {}, {A::drop()}, 0, true, false, "failed 'ws receive failed' ms=0",
       "failed 'ws send failed' ms=0"},
      {"unauthenticated", {A::text(error_report(401, "unauthenticated"))}, {}, {}, 0, false, false,
       "failed 'soniox 401 unauthenticated' ms=0"},
      {"expiry kind with another code", {A::text(error_report(401, "temp_api_key_session_expired"))}, {}, {}, 0,
       false, false, "failed 'soniox 401 temp_api_key_session_expired' ms=0"},
      {"unreadable message", {A::text("not json")}, {}, {}, 0, false, false, "failed 'soniox 0 bad_message' ms=0"},
      {"key expiry while streaming", {},
       {{3200, {A::text(tokens({{"par", false}})), A::text(error_report(403, "temp_api_key_session_expired"))}}}, {},
       1600, false, false, "finished 'par' ms=100 partial=1 capped=1 fin=0"},
      {"key expiry while waiting", {}, {},
       {A::text(tokens({{"a", true}})), A::text(error_report(403, "temp_api_key_session_expired"))}, 0, true,
       false, "finished 'a' ms=0 partial=1 capped=1 fin=0"},
      {"error report while waiting", {}, {}, {A::text(error_report(500, "internal"))}, 0, true, false,
       "failed 'soniox 500 provider_error' ms=0"},
      {"no tokens in 1000 ms is an empty text", {}, {}, {A::close()}, 16000, true, false,
       "finished '' ms=1000 partial=1 capped=0 fin=0"},
      {"no tokens in 1001 ms fails", {}, {}, {A::close()}, 16016, true, false, "failed 'no tokens at all' ms=1001"},
      {"binary messages are ignored", {A::binary("\x01\x02")}, {},
       {A::text(tokens({{"ok", true}, {"<fin>", true}}))}, 0, true, false,
       "finished 'ok' ms=0 partial=0 capped=0 fin=1"},
  };
  for (const auto& row : rows) {
    SpeechScript script;
    script.on_start = row.on_start;
    script.on_audio_bytes = row.on_audio;
    script.on_finalize = row.on_finalize;
    script.on_end_of_audio = {SpeechAction::text(FINISHED)};
    Harness h(script);
    // Splits the audio into frames, so 16,016 samples become one of 16,000 and one of 16.
    for (std::size_t left = row.samples; left > 0; left -= std::min<std::size_t>(left, 16000)) {
      h.send(silence(std::min<std::size_t>(left, 16000)));
    }
    if (row.close_frames) h.close_frames();
    auto f = h.start();
    const auto r = row.advance ? h.result_advancing(f) : h.result(f);
    const std::string got = describe(r);
    // Rows with a second wording pass on either one; for all others only the first counts.
    if (row.or_sending.empty() || got != row.or_sending) {
      EXPECT_EQ(got, row.want) << row.name;
    }
  }
}

TEST(SonioxSession, KeyExpiryWhileStreamingDropsTheSocketWithoutGoodbye) {
  SpeechScript script;
  script.on_start = {SpeechAction::text(error_report(403, "temp_api_key_session_expired"))};
  Harness h(script);
  auto f = h.start();
  EXPECT_EQ(describe(h.result(f)), "finished '' ms=0 partial=1 capped=1 fin=0");
  // Waiting for the disconnect first makes the list final. It holds the start message alone: no
  // finalize, no end of audio and no close frame.
  ASSERT_TRUE(h.standin.wait_for_disconnects(1));
  EXPECT_EQ(shape(h.standin.received()), (std::vector<std::string>{R"(text {"api_key":"temp-key"})"}));
}

TEST(SonioxSession, RefusesBeforeAnyAudioIsSent) {
  using Handshake = SpeechScript::Handshake;
  struct Row {
    const char* name;
    Handshake handshake;
    std::string url;  // "{}" stands for the stand-in's port
    // Clears the test CA file so that the system store decides, and that store does not know the
    // test CA.
    bool system_trust;
    const char* ca_file;
    std::string want;
  } rows[] = {
      {"plain ws address", Handshake::Normal, "ws://127.0.0.1:{}/transcribe-websocket", false, nullptr,
       "failed 'ws open failed' ms=0"},
      {"user information in the address", Handshake::Normal, "wss://u:p@127.0.0.1:{}/", false, nullptr,
       "failed 'ws open failed' ms=0"},
      {"empty address", Handshake::Normal, "", false, nullptr, "failed 'ws open failed' ms=0"},
      {"refused port", Handshake::Normal, "wss://127.0.0.1:" + std::to_string(test_support::standins::refused_port()) + "/",
       false, nullptr, "failed 'ws open failed' ms=0"},
      {"certificate from an unknown CA", Handshake::UntrustedCert, "wss://127.0.0.1:{}/", false, nullptr,
       "failed 'ws open failed' ms=0"},
      {"certificate for another name", Handshake::WrongNameCert, "wss://localhost:{}/", false, nullptr,
       "failed 'ws open failed' ms=0"},
      {"test CA not trusted by the system store", Handshake::Normal, "wss://127.0.0.1:{}/", true, nullptr,
       "failed 'ws open failed' ms=0"},
      {"unreadable trust file", Handshake::Normal, "wss://127.0.0.1:{}/", false, "/nonexistent/ca.pem",
       "failed 'tls initialization failed' ms=0"},
  };
  for (const auto& row : rows) {
    SpeechScript script;
    script.handshake = row.handshake;
    Harness h(script);
    std::string url = row.url;
    if (auto at = url.find("{}"); at != std::string::npos) url.replace(at, 2, std::to_string(h.standin.port()));
    h.grant.ws_url = url;
    if (row.system_trust) h.env.net.ca_file.reset();
    if (row.ca_file) h.env.net.ca_file = row.ca_file;
    // Audio is ready from the start, so a session that went ahead despite the refusal would show
    // up in the received list.
    h.send(silence(3200));
    auto f = h.start();
    EXPECT_EQ(describe(h.result(f)), row.want) << row.name;
    // Not even the start message may arrive, because it carries the key.
    EXPECT_TRUE(h.standin.received().empty()) << row.name;
  }
}

TEST(SonioxSession, StalledHandshakeTimesOutAfterTwoSeconds) {
  SpeechScript script;
  script.handshake = SpeechScript::Handshake::Stall;
  Harness h(script);
  h.send(silence(3200));
  auto f = h.start();
  // Makes sure the session is under way before fake time moves. At 1,999 ms it must still be
  // waiting; one more millisecond reaches the limit.
  ASSERT_TRUE(h.standin.wait_for_connections(1));
  h.clock.advance(1999ms);
  EXPECT_EQ(f.wait_for(50ms), std::future_status::timeout);
  h.clock.advance(1ms);
  EXPECT_EQ(describe(h.result(f)), "failed 'ws open timeout' ms=0");
}

TEST(SonioxSession, PeerThatStopsReadingEndsInASendTimeOut) {
  SpeechScript script;
  script.reads = false;
  Harness h(script);
  for (int i = 0; i < 300; ++i) h.send(silence(16000));  // 9.6 MB, beyond the socket buffers
  h.close_frames();
  auto f = h.start();
  const auto r = h.result_advancing(f);
  const auto* failed = as_failed(r);
  ASSERT_NE(failed, nullptr) << describe(r);
  EXPECT_EQ(failed->error, "ws send failed");
  EXPECT_GT(failed->audio_ms, 0u);
}

TEST(SonioxSession, DrainWaitsTwoSecondsWithoutTheExactFinishedFlag) {
  SpeechScript script;
  script.on_finalize = {SpeechAction::text(tokens({{"x", true}, {"<fin>", true}}))};
  // Equal to FINISHED as JSON, but the space after the colon keeps the drain from recognising it,
  // so it has to run into its time limit.
  script.on_end_of_audio = {SpeechAction::text(R"({"finished": true})")};
  Harness h(script);
  h.close_frames();
  auto f = h.start();
  EXPECT_EQ(describe(h.result(f)), "finished 'x' ms=0 partial=0 capped=0 fin=1");
  auto closed = [&] { return h.standin.received().back().kind == Kind::Close; };
  utils::Clock::Duration advanced{};
  // The result is already in, so the test moves the clock itself until the close frame shows up,
  // giving up after 20 s of fake time.
  for (int i = 0; i < 200 && !closed(); ++i) {
    std::this_thread::sleep_for(10ms);
    h.clock.advance(100ms);
    advanced += 100ms;
  }
  EXPECT_TRUE(closed());
  // Only a lower bound: the close may be noticed a few steps late, but it must not come before 2
  // s.
  EXPECT_GE(advanced, 2s);
}

TEST(SonioxSession, RunsOnTheRealClock) {
  SpeechScript script;
  script.on_finalize = {SpeechAction::text(tokens({{"real", true}, {"<fin>", true}}))};
  script.on_end_of_audio = {SpeechAction::text(FINISHED)};
  Harness h(script);
  // Replaced before start, so every time in the result comes from the real clock and only their
  // order can be checked.
  h.env.clock = &utils::real_clock();
  h.send(silence(1600));
  h.close_frames();
  const auto before = utils::real_clock().now();
  auto f = h.start();
  const auto r = h.result(f);
  EXPECT_EQ(describe(r), "finished 'real' ms=100 partial=0 capped=0 fin=1");
  EXPECT_GE(as_finished(r)->t_ws_open, before);
  EXPECT_GE(*as_finished(r)->t_fin, as_finished(r)->t_ws_open);
}

// Both the grant and the start message can be formatted for output without showing a key, while
// the session id stays readable. The message's json member does hold the grant's key, which
// replaces the one in the config, because that is what gets sent.
TEST(SonioxSession, KeyNeverReachesFormattedOutput) {
  api::SttSession grant;
  grant.session_id = "s-9";
  grant.api_key = "secret-key";
  grant.stt_config = R"({"api_key":"secret-config-key"})";
  grant.chunk_seconds = 120;
  const std::string shown = fmt::format("{}", grant);
  EXPECT_EQ(shown.find("secret"), std::string::npos) << shown;
  EXPECT_NE(shown.find("s-9"), std::string::npos) << shown;
  const auto message = stt::start_message(grant);
  EXPECT_EQ(message.json, R"({"api_key":"secret-key"})");
  EXPECT_EQ(fmt::format("{}", message).find("secret"), std::string::npos);
}

}  // namespace
