// Esc-undo through the built program and its control socket: a dictation started by the
// dictation key is thrown away with Escape, and the paste-last shortcut brings it back,
// transcribed again over the stand-in services, into the field in front and the history.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pipeline/stored_audio.hpp"
#include "support/sim_app_process.hpp"
#include "support/standins/speech/speech_standin.hpp"
#include "support/standins/web/web_standin.hpp"
#include "support/tls/test_pki.hpp"
#include "support/wait.hpp"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using test_support::standins::Received;
using test_support::standins::SpeechAction;
using test_support::standins::SpeechScript;
using test_support::standins::SpeechStandin;
using test_support::standins::WebReply;
using test_support::standins::WebStandin;

// Three seconds of a quiet tone as a WAV file, mono 16-bit at 16 kHz.
void write_wav(const std::filesystem::path& path) {
  std::vector<std::uint8_t> pcm;
  for (std::uint32_t i = 0; i < 3 * 16'000; ++i) {
    const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(3'000 * std::sin(0.17 * i)));
    pcm.push_back(static_cast<std::uint8_t>(v & 0xFF));
    pcm.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  const auto image = pipeline::wav(pcm);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                              static_cast<std::streamsize>(image.size()));
}

std::size_t audio_bytes(const std::vector<Received>& got) {
  std::size_t n = 0;
  for (const auto& r : got) n += r.kind == Received::Kind::Binary ? r.data.size() : 0;
  return n;
}

constexpr const char* UNPOLISHED = "วางแบบยังไม่เกลา (ระบบเกลาช้า)";

// Brought back while the polish service is down: the text is pasted as heard, and the
// capsule says so with a preview and a chip that copies the whole text.
TEST(EscUndoProcess, ADictationCancelledWithEscapeComesBackWithPasteLast) {
  SpeechScript script;
  script.on_finalize = {SpeechAction::text(
      R"({"tokens":[{"text":"brought back","is_final":true},{"text":"<fin>","is_final":true}]})")};
  script.on_end_of_audio = {SpeechAction::text(R"({"tokens":[],"finished":true})")};
  SpeechStandin speech(script);
  WebStandin web;
  web.set("POST", "/api/stt/session",
          WebReply{.body = json{{"session_id", "sess-undo"},
                                {"transport", "stream"},
                                {"ws_url", speech.url()},
                                {"api_key", "temp"},
                                {"max_seconds", 300}}
                               .dump()});
  web.set("POST", "/api/polish", WebReply{.status = 500, .body = R"({"error":"boom"})"});

  test_support::SimAppProcess app({.origin = web.origin(), .ca_file = test_support::tls::TestPki::get().ca_file()});
  ASSERT_TRUE(app.session->connected());
  const auto wav = app.dir.path() / "speech.wav";
  write_wav(wav);
  auto ask = [&](json request) { return app.session->ask(std::move(request)); };
  auto key = [&](const std::string& op, const std::string& name) {
    return ask({{"sim", "keys"}, {"op", op}, {"args", {{"key", name}}}});
  };
  auto field = [&] { return ask({{"sim", "desktop"}, {"op", "field"}, {"args", json::object()}})["resolve"]; };

  ASSERT_EQ(ask({{"subscribe", true}})["resolve"], nullptr);
  ASSERT_TRUE(ask({{"sim", "desktop"},
                   {"op", "focus"},
                   {"args", {{"bundle_id", "com.example.editor"}, {"pid", 4242}, {"role", "text"}, {"value", ""}}}})
                  .contains("resolve"));
  ASSERT_TRUE(ask({{"sim", "audio"}, {"op", "feed"}, {"args", {{"wav", wav.string()}}}}).contains("resolve"));
  ASSERT_TRUE(ask({{"sim", "pasteboard"}, {"op", "write"}, {"args", {{"text", "kept"}}}}).contains("resolve"));
  ASSERT_EQ(ask({{"invoke", "initialize_shortcuts"}, {"args", json::object()}})["resolve"], nullptr);

  // A tap of the dictation key starts a dictation that stays on; speak for a while, then
  // throw it away with Escape.
  key("press", "option_right");
  key("release", "option_right");
  ASSERT_TRUE(speech.wait_until([](const auto& got) { return audio_bytes(got) >= 48'000; }, 20s))
      << app.child->stderr_text();
  key("press", "escape");
  key("release", "escape");
  ASSERT_TRUE(speech.wait_for_disconnects(1, 20s)) << app.child->stderr_text();
  EXPECT_TRUE(web.requests("/api/polish").empty());

  // Paste-last within the next seconds brings it back.
  for (const char* k : {"ctrl_left", "command_left", "v"}) key("press", k);
  for (const char* k : {"v", "command_left", "ctrl_left"}) key("release", k);
  // The text lands in the field, or, when the simulated field never reads the paste, stays
  // on the clipboard for the user.
  const bool landed = test_support::wait_until(
      [&] {
        const json board = ask({{"sim", "pasteboard"}, {"op", "read"}, {"args", json::object()}})["resolve"];
        return field()["value"] == "brought back" || (!board["items"].empty() && board["items"][0]["text"] == "brought back");
      },
      {}, 20s, 50ms);
  EXPECT_TRUE(landed) << app.child->stderr_text();
  auto rows = ask({{"invoke", "get_history_entries"}, {"args", json::object()}})["resolve"]["entries"];
  ASSERT_EQ(rows.size(), 1U) << rows.dump();
  EXPECT_EQ(rows[0]["transcription_text"], "brought back");
  const auto features = app.session->events("overlay-feature");
  EXPECT_NE(std::find(features.begin(), features.end(), json("undo")), features.end());
  ASSERT_TRUE(app.session->wait([](const json& l) {
    return test_support::event_name(l) == "overlay-copy" && l["payload"] == json::array({"brought back", true});
  })) << app.child->stderr_text();
  const auto notices = app.session->events("overlay-notice");
  EXPECT_NE(std::find(notices.begin(), notices.end(), json(UNPOLISHED)), notices.end());
  // Once the paste gave the user's clipboard back, the chip copies the text again.
  auto board = [&] {
    const json read = ask({{"sim", "pasteboard"}, {"op", "read"}, {"args", json::object()}})["resolve"];
    return read["items"].empty() ? std::string() : read["items"][0]["text"].get<std::string>();
  };
  ASSERT_TRUE(test_support::wait_until([&] { return board() == "kept"; }, {}, 20s, 50ms)) << board();
  EXPECT_EQ(ask({{"invoke", "copy_capsule_text"}, {"args", json::object()}, {"as", "recording_overlay"}})["resolve"],
            true);
  EXPECT_TRUE(test_support::wait_until([&] { return board() == "brought back"; }, {}, 20s, 50ms)) << board();
  // Nothing waits in the retry queue: the text is in the history.
  const auto queue = app.home / "Library/Application Support/app.mirn.mac/queue";
  std::size_t files = 0;
  if (std::filesystem::exists(queue)) {
    for (const auto& e : std::filesystem::directory_iterator(queue)) files += e.path().extension() == ".pcm";
  }
  EXPECT_EQ(files, 0U);

  app.stop();
  if (::testing::Test::HasFailure()) {
    std::ifstream log(app.home / "Library/Logs/app.mirn.mac/mirn.log");
    std::cerr << log.rdbuf();
  }
}

}  // namespace
