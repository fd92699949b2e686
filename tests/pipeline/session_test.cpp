// A dictation session over stored audio against the stand-in web and speech services over
// TLS: the grant, the stream at real-time pace, the polish answer's effect on the text and
// its notice, the settle, and a failed stream keeping the audio.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pipeline/notices.hpp"
#include "pipeline/session.hpp"
#include "pipeline/texts.hpp"
#include "pipeline_fixture.hpp"

namespace pipeline::testing {
namespace {

using test_support::standins::SpeechAction;
using test_support::standins::SpeechScript;
using test_support::standins::SpeechStandin;
using test_support::standins::WebReply;

std::string tokens(const std::string& text) {
  return R"({"tokens":[{"text":")" + text + R"(","is_final":true},{"text":"<fin>","is_final":true}]})";
}
const std::string FINISHED = R"({"tokens":[],"finished":true})";

// 0.3 s of quiet audio.
Pcm short_recording() { return Pcm(9'600, 0); }

class SessionTest : public PipelineTest {
 protected:
  void speech_says(const std::string& text) {
    SpeechScript script;
    script.on_finalize = {SpeechAction::text(tokens(text))};
    script.on_end_of_audio = {SpeechAction::text(FINISHED)};
    speech_ = std::make_unique<SpeechStandin>(script);
  }
  SessionResult recorded() {
    web_.push("POST", "/api/stt/session", WebReply{.body = grant_json()});
    auto core = make_core(nullptr);
    return run(run_recorded(*core, short_recording(), "com.example.editor", std::nullopt, "op-1", std::nullopt,
                            std::nullopt));
  }
};

TEST_F(SessionTest, PolishAnswerDecidesTheTextAndItsNotice) {
  struct Row {
    std::string name;
    WebReply polish;
    std::string text;
    std::optional<std::string> notice;
  };
  const std::string unpolished(texts::UNPOLISHED);
  const std::vector<Row> table = {
      {"polished", {.body = R"({"text":"Hello there.","polished":true})"}, "Hello there.", std::nullopt},
      {"not polished but text", {.body = R"({"text":"hello there!","polished":false})"}, "hello there!", unpolished},
      {"blank answer", {.body = R"({"text":"  ","polished":true})"}, "hello there", unpolished},
      {"service error", {.status = 503, .body = R"({"error":"busy"})"}, "hello there", unpolished},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    speech_says("hello there");
    web_.push("POST", "/api/polish", row.polish);
    SessionResult result = recorded();
    ASSERT_TRUE(std::holds_alternative<Done>(result));
    const Done& done = std::get<Done>(result);
    EXPECT_EQ(done.text, row.text);
    EXPECT_EQ(done.raw, "hello there");
    EXPECT_EQ(done.notice, row.notice);
    ASSERT_TRUE(done.span.has_value());
    EXPECT_FALSE(done.span->session_id.empty());
  }
  // The service heard the words it was asked to polish, for the app they were meant for.
  auto polish = web_.requests("/api/polish");
  ASSERT_FALSE(polish.empty());
  EXPECT_NE(polish.back().body.find(R"("raw_text":"hello there")"), std::string::npos);
  EXPECT_NE(polish.back().body.find(R"("app_bundle_id":"com.example.editor")"), std::string::npos);
}

// Queued retries and the Esc undo run over stored audio without the app's window: the
// switched-off polish still holds for them.
TEST_F(SessionTest, PolishSwitchedOffHoldsForRunsOverStoredAudio) {
  for (const bool off : {false, true}) {
    SCOPED_TRACE(off);
    speech_says("hello there");
    RecordingHost host;
    host.polish_switched_off = off;
    web_.push("POST", "/api/stt/session", WebReply{.body = grant_json()});
    auto core = make_core(&host);
    SessionResult result = run(run_recorded(*core, short_recording(), "com.example.editor", std::nullopt, "op-1",
                                            std::nullopt, std::nullopt));
    ASSERT_TRUE(std::holds_alternative<Done>(result));
    auto polish = web_.requests("/api/polish");
    ASSERT_FALSE(polish.empty());
    const auto body = nlohmann::json::parse(polish.back().body);
    EXPECT_EQ(body.contains("polish_level"), off) << polish.back().body;
    if (off) {
      EXPECT_EQ(body["polish_level"], "none");
    }
    // A run over stored audio shows nothing.
    EXPECT_TRUE(host.calls().empty());
  }
}

TEST_F(SessionTest, SilenceIsSettledAsNoSpeechAndTellsTheUser) {
  speech_says(" ");
  SessionResult result = recorded();
  ASSERT_TRUE(std::holds_alternative<Done>(result));
  EXPECT_TRUE(std::get<Done>(result).text.empty());
  EXPECT_EQ(std::get<Done>(result).notice, std::optional<std::string>(std::string(texts::NO_SPEECH)));
  auto settles = web_.requests("/api/stt/settle");
  ASSERT_EQ(settles.size(), 1U);
  EXPECT_NE(settles[0].body.find(R"("reason":"no_speech")"), std::string::npos);
  EXPECT_TRUE(web_.requests("/api/polish").empty());
}

TEST_F(SessionTest, AStreamThatBreaksKeepsTheAudioUnderItsSession) {
  SpeechScript script;
  script.on_start = {SpeechAction::drop()};
  speech_ = std::make_unique<SpeechStandin>(script);
  SessionResult result = recorded();
  ASSERT_TRUE(std::holds_alternative<Failure>(result));
  const Failure& failure = std::get<Failure>(result);
  EXPECT_TRUE(failure.keep_audio);
  EXPECT_EQ(failure.message, texts::STT_FAILED);
  ASSERT_TRUE(failure.retry_of.has_value());
  // The service may still count the session as open: it stays on the book for a late settle.
  EXPECT_TRUE(book_.get(*failure.retry_of).has_value());
  EXPECT_TRUE(logs_.contains("stt failed for " + *failure.retry_of));
}

TEST_F(SessionTest, ARefusedGrantKeepsTheAudioAndTheSessionIsNeverStreamed) {
  web_.push("POST", "/api/stt/session", WebReply{.status = 503, .body = R"({"error":"unavailable"})"});
  auto core = make_core(nullptr);
  SessionResult result = run(run_recorded(*core, short_recording(), "com.example.editor", std::nullopt, "op-2",
                                          std::nullopt, std::nullopt));
  ASSERT_TRUE(std::holds_alternative<Failure>(result));
  EXPECT_TRUE(std::get<Failure>(result).keep_audio);
  EXPECT_EQ(speech_->connections(), 0U);
}

}  // namespace
}  // namespace pipeline::testing
