// A whole dictation through the built program and its control socket alone: a simulated
// field has the focus, the dictation key is held while a WAV file is the microphone, and
// the stand-in web and speech services answer over real TLS. Then the same without
// network, cancelled, capped, with a speech service that breaks mid-stream, and with an
// app older than the service still serves.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/child_process.hpp"
#include "support/control_session.hpp"
#include "support/file_size_limit.hpp"
#include "support/sim_app_env.hpp"
#include "support/standins/speech/speech_standin.hpp"
#include "support/standins/web/web_standin.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"
#include "support/tls/test_pki.hpp"

// Saves one completed dictation into the history database under `app_data`; the second
// form writes it `age` before now.
bool seed_history(const std::filesystem::path& app_data, const std::string& text);
bool seed_history(const std::filesystem::path& app_data, const std::string& text, std::chrono::seconds age);

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::standins::SpeechAction;
using test_support::standins::SpeechScript;
using test_support::standins::SpeechStandin;
using test_support::standins::WebReply;
using test_support::standins::WebStandin;

constexpr auto LIMIT = 20s;
const std::string OFFLINE_NOTICE = "ไม่มีเน็ต เก็บเสียงไว้แล้ว จะส่งให้เมื่อออนไลน์";
const std::string STT_FAILED = "ถอดไม่สำเร็จ — เก็บเสียงไว้แล้ว จะลองใหม่ให้";
const std::string UPDATE_FIRST = "ต้องอัปเดตก่อนใช้ต่อ";
const std::string CAP_NOTICE = "ครบ 1 วิ เกลาส่วนที่พูดไปแล้วให้";
const std::string UNPOLISHED = "วางแบบยังไม่เกลา (ระบบเกลาช้า)";
const std::string PASSWORD_FIELD = "ช่องรหัสผ่าน — มิรนไม่ทำงานที่นี่";
const std::string LEARNED_WORLD = "มิรนจำได้ว่าคุณแก้เป็น \"world\" — เพิ่มลงคำของฉันได้ที่แท็บ คำของฉัน";
const std::string NO_ACCESSIBILITY_NOTICE =
    "คัดลอกไว้แล้ว กด ⌘V — mirn ยังไม่มีสิทธิ์ Accessibility จึงวางเองไม่ได้ (ตั้งค่า › สิทธิ์)";
// The default dictation key and the default cancel key.
const std::string DICTATION_KEY = "option_right";
const std::string CANCEL_KEY = "escape";

// An account record whose minimum version is `min_version`.
std::string account_with_minimum(const std::string& min_version) {
  return json{{"now", "2026-12-16T04:00:00Z"}, {"email", nullptr}, {"dictionary", json::array()},
              {"min_version", min_version}, {"email_verified", false}}
      .dump();
}

// The event's name, empty for answers and other lines.
std::string event_of(const json& line) {
  return line.is_object() && line.contains("event") && line["event"].is_string() ? line["event"].get<std::string>()
                                                                                   : std::string();
}

// A mono 16-bit WAV of a quiet tone at 16 kHz.
void write_wav(const std::filesystem::path& path, double seconds) {
  const std::uint32_t rate = 16'000;
  const auto samples = static_cast<std::uint32_t>(seconds * rate);
  std::string data;
  for (std::uint32_t i = 0; i < samples; ++i) {
    const auto v = static_cast<std::int16_t>(3'000 * std::sin(2 * M_PI * 440 * i / rate));
    data.push_back(static_cast<char>(v & 0xFF));
    data.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  auto u32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  std::ofstream out(path, std::ios::binary);
  out << "RIFF" << u32(36 + data.size()) << "WAVE" << "fmt " << u32(16) << u16(1) << u16(1) << u32(rate)
      << u32(rate * 2) << u16(2) << u16(16) << "data" << u32(data.size()) << data;
}

// Bytes of audio the speech service has received.
std::size_t audio_bytes(const std::vector<test_support::standins::Received>& got) {
  std::size_t n = 0;
  for (const auto& r : got) n += r.kind == test_support::standins::Received::Kind::Binary ? r.data.size() : 0;
  return n;
}

std::string tokens(const std::string& text) {
  return R"({"tokens":[{"text":")" + text + R"(","is_final":true},{"text":"<fin>","is_final":true}]})";
}

// The control socket, with the simulated platform's operations.
class Control : public test_support::ControlSession {
 public:
  using ControlSession::ControlSession;
  json sim(const std::string& facility, const std::string& op, json args = json::object()) {
    return ask({{"sim", facility}, {"op", op}, {"args", std::move(args)}});
  }
};

class DictationProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = dir_.path() / "home";
    auto runtime_dir = dir_.path() / "run";
    std::filesystem::create_directories(home_);
    std::filesystem::create_directories(runtime_dir);
    std::filesystem::permissions(runtime_dir, std::filesystem::perms::owner_all);
    env_ = test_support::sim_app_env({.home = home_,
                                      .runtime = runtime_dir,
                                      .control = dir_.path() / "control.sock",
                                      .origin = web_.origin(),
                                      .ca_file = test_support::tls::TestPki::get().ca_file()});
    env_["MIRN_LOG"] = "debug";
    wav_ = dir_.path() / "speech.wav";
    write_wav(wav_, 1.5);
  }
  void TearDown() override {
    if (HasFailure()) std::cerr << "--- app log ---\n" << app_log() << "\n";
    if (app_) {
      app_->signal(SIGTERM);
      (void)app_->wait();
    }
  }

  std::string app_log() const {
    std::ifstream log(home_ / "Library/Logs/app.mirn.mac/mirn.log");
    return {std::istreambuf_iterator<char>(log), {}};
  }

  void speech(SpeechScript script) { speech_ = std::make_unique<SpeechStandin>(std::move(script)); }
  // A speech service that hears `text` and a streaming grant to it.
  void speech_says(const std::string& text) {
    SpeechScript script;
    script.on_finalize = {SpeechAction::text(tokens(text))};
    script.on_end_of_audio = {SpeechAction::text(R"({"tokens":[],"finished":true})")};
    speech(script);
    grant();
  }
  // A speech service that takes the whole recording in one upload and hears `text`.
  void batch_service_hears(const std::string& text) {
    web_.set("POST", "/api/stt/session",
             WebReply{.body = json{{"session_id", "sess-batch"},
                                   {"transport", "batch"},
                                   {"max_seconds", 300},
                                   {"upload_url", "/api/stt/upload/sess-batch"},
                                   {"max_bytes", 20'000'000}}
                                  .dump()});
    web_.set("POST", "/api/stt/upload/sess-batch",
             WebReply{.body = json{{"raw_text", text}, {"audio_ms", 1'000}}.dump()});
  }
  void grant(unsigned max_seconds = 300) {
    web_.set("POST", "/api/stt/session",
             WebReply{.body = json{{"session_id", "sess-e2e"},
                                   {"transport", "stream"},
                                   {"ws_url", speech_->url()},
                                   {"api_key", "temp"},
                                   {"max_seconds", max_seconds}}
                                  .dump()});
  }

  // Starts the program with a focused simulated text field and a clipboard of its own.
  void launch(const std::string& activation = "push_to_talk") {
    app_ = std::make_unique<ChildProcess>(std::vector<std::string>{MIRN_EXE}, env_, dir_.path() / "app.err");
    ASSERT_TRUE(app_->wait_for_file(dir_.path() / "control.sock", LIMIT)) << app_->stderr_text();
    control_ = std::make_unique<Control>(dir_.path() / "control.sock");
    ASSERT_TRUE(control_->connected());
    auto subscribed = control_->ask({{"subscribe", true}});
    ASSERT_EQ(subscribed, (json{{"id", 1}, {"resolve", nullptr}})) << app_->stderr_text();
    // Hold to talk (unless a test says otherwise): the dictation lasts exactly as long as
    // the key is down, however short.
    ASSERT_EQ(control_->invoke("change_shortcut_activation_setting", {{"activation", activation}})["resolve"],
              nullptr);
    // What the main page does at its start: the keys come alive.
    ASSERT_EQ(control_->invoke("initialize_shortcuts")["resolve"], nullptr);
    focus("com.example.editor", 4242, "text");
    ASSERT_TRUE(control_->sim("pasteboard", "write", {{"text", "kept clipboard"}}).contains("resolve"));
    auto fed = control_->sim("audio", "feed", {{"wav", wav_.string()}});
    ASSERT_TRUE(fed.contains("resolve")) << fed.dump();
  }

  // That app comes to the front with an empty focused field of that role.
  void focus(const std::string& bundle_id, int pid, const std::string& role) {
    const json args = {{"bundle_id", bundle_id}, {"pid", pid}, {"role", role}, {"value", ""}};
    ASSERT_TRUE(control_->sim("desktop", "focus", args).contains("resolve"));
  }
  // One physical key down or up, as the user's keyboard sends it.
  void key(const std::string& op, const std::string& name) {
    ASSERT_TRUE(control_->sim("keys", op, {{"key", name}}).contains("resolve"));
  }
  // The dictation key goes down and stays down: a held key records until it comes up.
  void press() { key("press", DICTATION_KEY); }
  void release() { key("release", DICTATION_KEY); }

  json history() { return control_->invoke("get_history_entries", json::object())["resolve"]; }
  // The paste lands and the clipboard comes back after the paste's receipt wait, which
  // have no event of their own: look until `holds` is true (bounded).
  bool becomes(const std::function<bool()>& holds) { return test_support::wait_until(holds, {}, LIMIT, 25ms); }
  bool field_becomes(const std::string& text) {
    return becomes([&] { return control_->sim("desktop", "field")["resolve"]["value"] == text; });
  }
  bool clipboard_becomes(const std::string& text) {
    return becomes([&] {
      const json board = control_->sim("pasteboard", "read")["resolve"];
      return !board["items"].empty() && board["items"][0]["text"] == text;
    });
  }
  bool main_visible() {
    const json windows = control_->ask({{"state", "windows"}})["resolve"];
    for (const auto& w : windows) {
      if (w["label"] == "main") return w["visible"].get<bool>();
    }
    return false;
  }
  std::filesystem::path queue_dir() const { return home_ / "Library/Application Support/app.mirn.mac/queue"; }
  // Every file the queue folder holds: items, journals and their audio.
  std::size_t queue_files() const {
    std::error_code ec;
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(queue_dir(), ec)) n += e.is_regular_file();
    return n;
  }
  // Files change on the app's own threads: look again until they show what is expected.
  static bool eventually(const std::function<bool()>& seen) { return test_support::wait_until(seen, {}, LIMIT, 50ms); }
  // Ends the program as a crash would, and starts it again on the same data.
  void kill_and_relaunch() {
    app_->signal(SIGKILL);
    (void)app_->wait();
    control_.reset();
    std::filesystem::remove(dir_.path() / "control.sock");
    launch();
  }
  std::size_t queued_audio() const {
    std::size_t n = 0;
    if (!std::filesystem::exists(queue_dir())) return 0;
    for (const auto& e : std::filesystem::directory_iterator(queue_dir())) {
      n += e.path().extension() == ".pcm" && e.path().string().find(".batch.") == std::string::npos;
    }
    return n;
  }

  test_support::TempDir dir_;
  std::filesystem::path home_;
  std::filesystem::path wav_;
  std::map<std::string, std::string> env_;
  WebStandin web_;
  std::unique_ptr<SpeechStandin> speech_;
  std::unique_ptr<ChildProcess> app_;
  std::unique_ptr<Control> control_;
};

TEST_F(DictationProcess, SpokenWordsReachTheAppHistoryAndCapsuleWithTheClipboardKept) {
  SpeechScript script;
  script.on_start = {SpeechAction::text(R"({"tokens":[{"text":"hello","is_final":false}]})")};
  script.on_finalize = {SpeechAction::text(tokens("hello world"))};
  script.on_end_of_audio = {SpeechAction::text(R"({"tokens":[],"finished":true})")};
  speech(script);
  grant();
  // The service serves older apps too: without a downloaded update the dictation goes on.
  web_.set_me(account_with_minimum("4.1.0"));
  launch();
  press();
  ASSERT_TRUE(speech_->wait_until([](const auto& got) { return got.size() >= 2; })) << app_->stderr_text();
  ASSERT_TRUE(control_->wait_event("stream-text-event"));
  release();
  // The focused field reads the paste: the done card, the text in the field and, once the
  // paste is confirmed, the user's own clipboard back.
  ASSERT_TRUE(control_->wait_event("overlay-done")) << app_->stderr_text();
  EXPECT_TRUE(control_->events("overlay-notice").empty());
  EXPECT_TRUE(field_becomes("hello world")) << app_->stderr_text();
  EXPECT_TRUE(clipboard_becomes("kept clipboard")) << app_->stderr_text();
  // Started by the key, the text was meant for the focused app, not the app's own window.
  EXPECT_EQ(control_->events("in-app-result").size(), 0U);
  auto live = control_->events("stream-text-event").at(0);
  EXPECT_EQ(live, (json{{"committed", ""}, {"tentative", "hello"}}));
  auto phases = control_->events("stream-phase-event");
  EXPECT_NE(std::find(phases.begin(), phases.end(), json{{"phase", "working"}, {"kind", "transcribing"}}),
            phases.end());
  EXPECT_NE(std::find(phases.begin(), phases.end(), json{{"phase", "working"}, {"kind", "polishing"}}), phases.end());
  EXPECT_FALSE(control_->events("show-overlay").empty());

  auto rows = history()["entries"];
  ASSERT_EQ(rows.size(), 1U) << rows.dump();
  EXPECT_EQ(rows[0]["transcription_text"], "hello world");
  EXPECT_EQ(rows[0]["post_process_prompt"], nullptr);
  EXPECT_EQ(queued_audio(), 0U);  // the text is safe in the history: no audio waits
  auto polish = web_.requests("/api/polish");
  ASSERT_EQ(polish.size(), 1U);
  EXPECT_EQ(json::parse(polish[0].body)["raw_text"], "hello world");
}

// A pasted text stays within reach on the capsule: its chip copies the whole text again,
// as a done card after a plain paste and as a notice with a preview when polishing was
// skipped.
TEST_F(DictationProcess, APastedTextCanBeCopiedAgainFromTheCapsuleChip) {
  speech_says("hello world");
  launch();
  // Each row dictates into an app of its own: a paste into the app of the one before would
  // join that paste.
  struct Row {
    const char* name;
    const char* app;
    std::optional<WebReply> polish;
    json offer;
    std::vector<json> notices;
  };
  const Row rows[] = {
      {"polished", "com.example.editor", std::nullopt, json::array({"", true}), {}},
      {"polish unavailable",
       "com.example.notes",
       WebReply{.status = 500, .body = R"({"error":"boom"})"},
       json::array({"hello world", true}),
       {json(UNPOLISHED)}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.polish) web_.push("POST", "/api/polish", *row.polish);
    const auto notices_before = control_->events("overlay-notice").size();
    focus(row.app, 4242, "text");
    ASSERT_TRUE(control_->sim("pasteboard", "write", {{"text", "kept clipboard"}}).contains("resolve"));
    ASSERT_TRUE(control_->sim("audio", "feed", {{"wav", wav_.string()}}).contains("resolve"));
    speech_->forget_received();
    press();
    ASSERT_TRUE(speech_->wait_until([](const auto& got) { return got.size() >= 2; })) << app_->stderr_text();
    release();
    ASSERT_TRUE(control_->wait([&](const json& l) {
      return event_of(l) == "overlay-copy" && l["payload"] == row.offer;
    })) << app_->stderr_text();
    const auto notices = control_->events("overlay-notice");
    EXPECT_EQ(std::vector<json>(notices.begin() + static_cast<std::ptrdiff_t>(notices_before), notices.end()),
              row.notices);
    ASSERT_TRUE(field_becomes("hello world")) << app_->stderr_text();
    ASSERT_TRUE(clipboard_becomes("kept clipboard")) << app_->stderr_text();
    // The chip's click, as the capsule page sends it.
    EXPECT_EQ(control_->ask(
                  {{"invoke", "copy_capsule_text"}, {"args", json::object()}, {"as", "recording_overlay"}})["resolve"],
              true);
    EXPECT_TRUE(clipboard_becomes("hello world")) << app_->stderr_text();
    // The capsule goes shortly after the copy.
    const auto hides = control_->events("hide-overlay").size();
    EXPECT_TRUE(control_->wait([&, seen = std::size_t{0}](const json& l) mutable {
      return event_of(l) == "hide-overlay" && ++seen > hides;
    })) << app_->stderr_text();
  }
}

// Dictation refused in a password field: the notice says so and goes again, leaving the
// overlay free for the pet.
TEST_F(DictationProcess, ThePasswordFieldNoticeHidesAgain) {
  speech_says("never");
  launch();
  focus("com.example.login", 4343, "secure");
  press();
  ASSERT_TRUE(control_->wait([](const json& l) {
    return event_of(l) == "overlay-notice" && l["payload"] == PASSWORD_FIELD;
  })) << app_->stderr_text();
  release();
  // The capsule shows the notice, then hides it again.
  bool shown = false;
  EXPECT_TRUE(control_->wait([&](const json& l) {
    if (event_of(l) == "show-overlay" && l["payload"] == "notice") shown = true;
    return shown && event_of(l) == "hide-overlay";
  })) << (shown ? "the notice stayed on screen" : "the notice was never shown");
  EXPECT_EQ(speech_->connections(), 0U);
}

// A new dictation retires the watch of the paste before it, even when it is cancelled: a
// word then fixed in the earlier paste is not learned. The watcher would decide a minute
// after it found its paste, so this waits that long.
TEST_F(DictationProcess, ALaterDictationEndsTheLearningWatchOfTheEarlierPaste) {
  speech_says("hello wrld");
  // Taps lock each recording on, so that the cancel key can be pressed on its own.
  launch("hold_or_toggle");
  ASSERT_EQ(control_->invoke("change_learn_from_edits_setting", {{"enabled", true}})["resolve"], nullptr);
  press();
  release();
  ASSERT_TRUE(speech_->wait_until([](const auto& got) { return got.size() >= 2; })) << app_->stderr_text();
  press();
  release();
  ASSERT_TRUE(field_becomes("hello wrld")) << app_->stderr_text();
  ASSERT_TRUE(becomes([&] { return app_log().find("learn: watching a paste") != std::string::npos; }))
      << app_->stderr_text();

  // A second dictation starts and is thrown away with the cancel key.
  ASSERT_TRUE(control_->sim("audio", "feed", {{"wav", wav_.string()}}).contains("resolve"));
  speech_->forget_received();
  press();
  release();
  ASSERT_TRUE(speech_->wait_until([](const auto& got) { return got.size() >= 2; })) << app_->stderr_text();
  key("press", CANCEL_KEY);
  key("release", CANCEL_KEY);
  ASSERT_TRUE(speech_->wait_for_disconnects(2)) << app_->stderr_text();
  ASSERT_TRUE(web_.wait_for_requests("/api/stt/settle", 1)) << app_->stderr_text();

  // The user fixes the word in the first paste.
  ASSERT_TRUE(control_->sim("desktop", "type", {{"text", "hello world"}}).contains("resolve"));
  EXPECT_FALSE(control_->wait(
      [&](const json& l) { return event_of(l) == "overlay-notice" && l["payload"] == LEARNED_WORLD; }, 75s))
      << "the earlier paste's watch learned the fix";
  EXPECT_TRUE(control_->invoke("learn_list")["resolve"].empty());
  EXPECT_EQ(history()["entries"].size(), 1U);
}

// A cancel before the run's first dictation still retires the learning watch of a history
// row pasted again, whether the user cancels or signs out: a word then fixed in the paste
// is not learned. The watcher would decide a minute after it found its paste.
TEST_F(DictationProcess, ACancelBeforeAnyDictationEndsTheWatchOfAPastedHistoryRow) {
  const auto app_data = home_ / "Library/Application Support/app.mirn.mac";
  ASSERT_TRUE(seed_history(app_data, "hello wrld"));
  speech_says("never");
  for (const char* cancel : {"cancel_operation", "logout_device"}) {
    SCOPED_TRACE(cancel);
    launch();
    ASSERT_EQ(control_->invoke("change_learn_from_edits_setting", {{"enabled", true}})["resolve"], nullptr);
    const json rows = history()["entries"];
    ASSERT_EQ(rows.size(), 1U) << rows.dump();
    ASSERT_EQ(control_->invoke("paste_history_entry", {{"id", rows[0]["id"]}})["resolve"], nullptr);
    ASSERT_TRUE(field_becomes("hello wrld")) << app_->stderr_text();
    ASSERT_TRUE(becomes([&] { return app_log().find("learn: watching a paste") != std::string::npos; }));
    EXPECT_TRUE(control_->invoke(cancel).contains("resolve")) << cancel;

    ASSERT_TRUE(control_->sim("desktop", "type", {{"text", "hello world"}}).contains("resolve"));
    EXPECT_FALSE(control_->wait(
        [&](const json& l) { return event_of(l) == "overlay-notice" && l["payload"] == LEARNED_WORLD; }, 75s))
        << "the pasted row's watch learned the fix";
    EXPECT_TRUE(control_->invoke("learn_list")["resolve"].empty());
    // The next round starts a fresh run on the same data.
    app_->signal(SIGTERM);
    ASSERT_EQ(app_->wait(), 0) << app_->stderr_text();
    control_.reset();
    std::filesystem::remove(home_ / "Library/Logs/app.mirn.mac/mirn.log");
  }
}

// With learning on, a word the user fixes inside the pasted text is remembered and the
// capsule says so. The watcher reads the field for a full minute of real time before it
// decides, so this waits that long.
TEST_F(DictationProcess, AWordFixedAfterThePasteIsRememberedWithTheCapsuleNotice) {
  speech_says("hello wrld");
  launch();
  ASSERT_EQ(control_->invoke("change_learn_from_edits_setting", {{"enabled", true}})["resolve"], nullptr);
  press();
  ASSERT_TRUE(speech_->wait_until([](const auto& got) { return got.size() >= 2; })) << app_->stderr_text();
  release();
  ASSERT_TRUE(field_becomes("hello wrld")) << app_->stderr_text();
  // The user fixes the word once the watcher has found the paste in the field, as a
  // person reading it back would.
  ASSERT_TRUE(becomes([&] { return app_log().find("learn: watching a paste") != std::string::npos; }))
      << app_->stderr_text();
  ASSERT_TRUE(control_->sim("desktop", "type", {{"text", "hello world"}}).contains("resolve"));
  ASSERT_TRUE(control_->wait(
      [&](const json& l) { return event_of(l) == "overlay-notice" && l["payload"] == LEARNED_WORLD; }, 120s))
      << app_->stderr_text();
  const json pending = control_->invoke("learn_list")["resolve"];
  ASSERT_EQ(pending.size(), 1U) << pending.dump();
  EXPECT_EQ(pending[0]["right"], "world");
}

// Accessibility withdrawn while the text is on its way: nothing is typed, the text is on
// the clipboard with the notice that says why.
TEST_F(DictationProcess, WithoutAccessibilityAtDeliveryTheTextIsCopiedWithItsNotice) {
  speech_says("hello world");
  web_.set("POST", "/api/polish",
           WebReply{.body = R"({"text":"hello world","polished":true,"mode":null,"fallback_reason":null})",
                    .gated = true});
  launch();
  press();
  ASSERT_TRUE(speech_->wait_until([](const auto& got) { return got.size() >= 2; })) << app_->stderr_text();
  release();
  ASSERT_TRUE(web_.wait_for_requests("/api/polish", 1)) << app_->stderr_text();
  ASSERT_TRUE(control_->sim("permissions", "accessibility", {{"trusted", false}}).contains("resolve"));
  web_.open_gate();
  ASSERT_TRUE(control_->wait([](const json& l) {
    return event_of(l) == "overlay-notice" && l["payload"] == NO_ACCESSIBILITY_NOTICE;
  })) << app_->stderr_text();
  EXPECT_EQ(control_->sim("desktop", "field")["resolve"]["value"], "");
  EXPECT_EQ(control_->sim("pasteboard", "read")["resolve"]["items"].at(0)["text"], "hello world");
  EXPECT_EQ(history()["entries"].at(0)["transcription_text"], "hello world");
}

TEST_F(DictationProcess, WithoutNetworkTheAudioWaitsInTheQueueWithTheOfflineNotice) {
  speech(SpeechScript{});
  grant();
  web_.set("POST", "/api/stt/session", WebReply{.drop = true});
  launch();
  ASSERT_TRUE(control_->sim("network", "set", {{"online", false}}).contains("resolve"));
  press();
  ASSERT_TRUE(control_->wait_event("overlay-offline"));
  release();
  ASSERT_TRUE(control_->wait([](const json& l) {
    return event_of(l) == "overlay-notice" && l["payload"] == OFFLINE_NOTICE;
  })) << app_->stderr_text();
  EXPECT_EQ(control_->events("in-app-result").size(), 0U);
  EXPECT_EQ(queued_audio(), 1U);
  auto rows = history()["entries"];
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0]["transcription_text"], "");  // waiting for the retry queue
  EXPECT_EQ(speech_->connections(), 0U);
}

TEST_F(DictationProcess, ASpeechServiceThatBreaksMidStreamLosesNothing) {
  SpeechScript script;
  script.on_audio_bytes = {{3'200, {SpeechAction::drop()}}};
  speech(script);
  grant();
  launch();
  press();
  ASSERT_TRUE(speech_->wait_for_disconnects(1)) << app_->stderr_text();
  release();
  ASSERT_TRUE(control_->wait([](const json& l) {
    return event_of(l) == "overlay-notice" && l["payload"] == STT_FAILED;
  })) << app_->stderr_text();
  EXPECT_EQ(queued_audio(), 1U);
  EXPECT_EQ(control_->events("transcription-error").at(0), json(STT_FAILED));
  EXPECT_EQ(control_->events("in-app-result").size(), 0U);
}

TEST_F(DictationProcess, ACancelWhileRecordingLeavesNothingBehind) {
  SpeechScript script;
  script.on_finalize = {SpeechAction::text(tokens("never"))};
  speech(script);
  grant();
  // A quick tap locks the recording on; the cancel key then throws it away.
  launch("hold_or_toggle");
  press();
  release();
  ASSERT_TRUE(speech_->wait_until([](const auto& got) { return got.size() >= 2; })) << app_->stderr_text();
  key("press", CANCEL_KEY);
  key("release", CANCEL_KEY);
  ASSERT_TRUE(control_->wait_event("hide-overlay"));
  ASSERT_TRUE(speech_->wait_for_disconnects(1));
  EXPECT_EQ(control_->events("in-app-result").size(), 0U);
  EXPECT_EQ(queued_audio(), 0U);
  EXPECT_TRUE(history()["entries"].empty());
  // The session was closed with the service as cancelled.
  ASSERT_TRUE(web_.wait_for_requests("/api/stt/settle", 1));
  EXPECT_EQ(json::parse(web_.requests("/api/stt/settle").at(0).body)["reason"], "cancel");
}

// Switching history off while the key is still held throws the recording's journal and
// the draft row of its first live text away at once: killed right then, the app comes
// back with nothing to recover and no row.
TEST_F(DictationProcess, HistorySwitchedOffWhileRecordingLeavesNothingToComeBack) {
  SpeechScript script;
  script.on_start = {SpeechAction::text(R"({"tokens":[{"text":"hello","is_final":false}]})")};
  script.on_finalize = {SpeechAction::text(tokens("never kept"))};
  speech(script);
  grant();
  launch();
  press();
  ASSERT_TRUE(speech_->wait_until([](const auto& got) { return got.size() >= 2; })) << app_->stderr_text();
  ASSERT_TRUE(eventually([&] { return queue_files() > 0; })) << "the recording has no journal";
  ASSERT_TRUE(eventually([&] {
    const json rows = history()["entries"];
    return rows.size() == 1 && rows[0]["post_process_prompt"] == "mirn:recovery";
  })) << "no draft row: "
      << history().dump();
  ASSERT_EQ(control_->invoke("set_history_enabled", {{"enabled", false}})["resolve"], nullptr);
  EXPECT_TRUE(history()["entries"].empty()) << history().dump();
  EXPECT_TRUE(eventually([&] { return queue_files() == 0; })) << queue_files() << " files left";

  kill_and_relaunch();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(queue_files(), 0U);
  EXPECT_TRUE(control_->invoke("get_retry_queue")["resolve"].empty());
  EXPECT_TRUE(history()["entries"].empty());
  EXPECT_EQ(control_->invoke("get_recovery_status")["resolve"]["pending"], 0);
}

// Paste-last while a hands-free dictation runs pastes the last finished text (an hour
// old), never the newer draft the running dictation keeps of its words so far.
TEST_F(DictationProcess, PasteLastDuringAHandsFreeDictationPastesTheLastFinishedText) {
  ASSERT_TRUE(seed_history(home_ / "Library/Application Support/app.mirn.mac", "first words", std::chrono::hours(1)));
  SpeechScript script;
  script.on_start = {SpeechAction::text(R"({"tokens":[{"text":"draft words","is_final":false}]})")};
  script.on_finalize = {SpeechAction::text(tokens("never pasted"))};
  speech(script);
  grant();
  // A tap locks the recording on.
  launch("hold_or_toggle");
  press();
  release();
  // The running dictation's draft is in the history.
  ASSERT_TRUE(becomes([&] {
    const json rows = history()["entries"];
    return std::any_of(rows.begin(), rows.end(), [](const json& row) { return row["transcription_text"] == "draft words"; });
  })) << history().dump();
  ASSERT_EQ(control_->invoke("is_recording")["resolve"], true);

  focus("com.example.notes", 4343, "text");
  for (const char* name : {"ctrl_left", "command_left", "v"}) key("press", name);
  for (const char* name : {"v", "command_left", "ctrl_left"}) key("release", name);
  EXPECT_TRUE(field_becomes("first words")) << control_->sim("desktop", "field").dump();
}

TEST_F(DictationProcess, TheCapStopsTheRecordingAndTheTextArrivesWithTheCapNotice) {
  SpeechScript script;
  script.on_finalize = {SpeechAction::text(tokens("long talk"))};
  script.on_end_of_audio = {SpeechAction::text(R"({"tokens":[],"finished":true})")};
  speech(script);
  grant(1);
  launch();
  press();
  // Never released in time: the one-second cap ends the recording by itself.
  ASSERT_TRUE(control_->wait_event("recording-limit-event"));
  EXPECT_EQ(control_->events("recording-limit-event").at(0), (json{{"remaining_s", 1}}));
  // Pasted with the cap's notice, and the whole text offered on the capsule's copy chip.
  ASSERT_TRUE(control_->wait([](const json& l) {
    return event_of(l) == "overlay-copy" && l["payload"] == json::array({"long talk", true});
  })) << app_->stderr_text();
  EXPECT_EQ(control_->events("overlay-notice"), std::vector<json>{json(CAP_NOTICE)});
  // The late release starts nothing new.
  release();
  auto rows = history()["entries"];
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0]["transcription_text"], "long talk");
}

// A dictation whose live attempt streams to a speech service that breaks off while the
// machine reports no network: its audio waits in the queue with an empty history row.
class RetriedDictation : public DictationProcess {
 protected:
  // Answers the waiting row's id.
  json queue_failed_dictation(const std::string& retry_ws_url) {
    SpeechScript broken;
    broken.on_audio_bytes = {{3'200, {SpeechAction::drop()}}};
    speech(broken);
    web_.set("POST", "/api/stt/session", grant_reply("sess-retry", retry_ws_url));
    web_.push("POST", "/api/stt/session", grant_reply("sess-broken", speech_->url()));
    launch();
    EXPECT_TRUE(control_->sim("network", "set", {{"online", false}}).contains("resolve"));
    press();
    EXPECT_TRUE(speech_->wait_for_disconnects(1)) << app_->stderr_text();
    release();
    EXPECT_TRUE(control_->wait([](const json& l) {
      return event_of(l) == "retry-queue-event" && l["payload"]["items"].size() == 1;
    })) << app_->stderr_text();
    auto rows = history()["entries"];
    EXPECT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows.at(0)["transcription_text"], "");
    auto queued = control_->invoke("get_retry_queue")["resolve"];
    EXPECT_EQ(queued.size(), 1U) << queued.dump();
    EXPECT_EQ(queued.at(0)["history_id"], rows.at(0)["id"]);
    EXPECT_EQ(queued.at(0)["retry_of"], "sess-broken");
    return rows.at(0)["id"];
  }
  static WebReply grant_reply(const std::string& session, const std::string& ws_url) {
    return WebReply{.body = json{{"session_id", session},
                                 {"transport", "stream"},
                                 {"ws_url", ws_url},
                                 {"api_key", "temp"},
                                 {"max_seconds", 300}}
                                .dump()};
  }
};

// Back online, the queue tries again against a speech service that answers, and the text
// lands in the row that was waiting.
TEST_F(RetriedDictation, BackOnlineTheTextFillsTheWaitingRow) {
  SpeechScript answers;
  answers.on_finalize = {SpeechAction::text(tokens("hello again"))};
  answers.on_end_of_audio = {SpeechAction::text(R"({"tokens":[],"finished":true})")};
  SpeechStandin healthy(answers);
  const json row_id = queue_failed_dictation(healthy.url());
  ASSERT_FALSE(HasFailure());

  // While offline even "retry now" sends nothing.
  EXPECT_TRUE(control_->invoke("retry_queue_now").contains("resolve"));
  EXPECT_FALSE(web_.wait_for_requests("/api/stt/session", 2, 1500ms));

  ASSERT_TRUE(control_->sim("network", "set", {{"online", true}}).contains("resolve"));
  ASSERT_TRUE(control_->wait([](const json& l) {
    return l.contains("notification") && l["notification"]["body"] == "ข้อความพร้อมแล้ว — เปิดประวัติเพื่อคัดลอก";
  })) << app_->stderr_text();
  ASSERT_TRUE(control_->wait([](const json& l) {
    return event_of(l) == "retry-queue-event" && l["payload"]["items"].empty();
  }));
  auto retried = json::parse(web_.requests("/api/stt/session").at(1).body);
  EXPECT_EQ(retried["retry_of"], "sess-broken");
  EXPECT_EQ(retried["accepts_chunks"], true);
  auto rows = history()["entries"];
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0]["id"], row_id);
  EXPECT_EQ(rows[0]["transcription_text"], "hello again");
  EXPECT_EQ(queued_audio(), 0U);
  EXPECT_EQ(control_->invoke("get_recovery_status")["resolve"],
            (json{{"active", 0}, {"pending", 0}, {"failed", 0}, {"blocked", 0}, {"expires_at", nullptr}}));
}

// Deleting the waiting row ends its queued dictation: the audio goes and the open speech
// session is closed with the service as abandoned.
TEST_F(RetriedDictation, DeletingTheWaitingRowAbandonsItsAudio) {
  const json row_id = queue_failed_dictation(speech_ ? speech_->url() : "wss://127.0.0.1:1/");
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(control_->invoke("delete_history_entry", {{"id", row_id}}).contains("resolve"));
  ASSERT_TRUE(control_->wait([](const json& l) {
    return event_of(l) == "retry-queue-event" && l["payload"]["items"].empty();
  })) << app_->stderr_text();
  EXPECT_EQ(queued_audio(), 0U);
  EXPECT_TRUE(control_->invoke("get_retry_queue")["resolve"].empty());
  EXPECT_TRUE(history()["entries"].empty());
  ASSERT_TRUE(web_.wait_for_requests("/api/stt/settle", 1));
  auto settle = json::parse(web_.requests("/api/stt/settle").at(0).body);
  EXPECT_EQ(settle["session_id"], "sess-broken");
  EXPECT_EQ(settle["reason"], "abandoned");
}

// A disk that fills up while the user speaks: the recording's journal keeps what it wrote,
// neither it nor a fresh copy can store the whole recording, and the dictation still ends
// with its text delivered and kept. Nothing is left for a retry to transcribe over it.
TEST_F(DictationProcess, AFullDiskMidRecordingLeavesNothingToOverwriteTheFinishedText) {
  speech_says("hello world");
  write_wav(wav_, 14);
  env_["MIRN_LOG"] = "info";
  {
    // No file of the app grows past 300,000 bytes: the journal reaches that after about
    // nine seconds of audio.
    test_support::FileSizeLimit full(300'000);
    launch();
  }
  ASSERT_FALSE(HasFailure());
  press();
  ASSERT_TRUE(speech_->wait_until([](const auto& got) { return audio_bytes(got) >= 330'000; }, 30s))
      << app_->stderr_text();
  release();
  ASSERT_TRUE(control_->wait_event("overlay-done")) << app_->stderr_text();
  EXPECT_TRUE(field_becomes("hello world"));
  auto rows = history()["entries"];
  ASSERT_EQ(rows.size(), 1U) << rows.dump();
  EXPECT_EQ(rows[0]["transcription_text"], "hello world");
  EXPECT_EQ(rows[0]["post_process_prompt"], nullptr);
  EXPECT_EQ(queued_audio(), 0U);
  EXPECT_TRUE(control_->invoke("get_retry_queue")["resolve"].empty());
  EXPECT_NE(app_log().find("recording journal IO failed"), std::string::npos) << "the disk never filled up";
}

// A dictation whose speech service takes the whole recording in one upload is delivered
// like a streamed one: its audio is kept under its operation until the text is safe.
TEST_F(DictationProcess, ALiveBatchDictationIsDeliveredAndKeptInTheHistory) {
  batch_service_hears("hello batch");
  launch();
  press();
  ASSERT_TRUE(web_.wait_for_requests("/api/stt/session", 1)) << app_->stderr_text();
  release();
  ASSERT_TRUE(control_->wait([](const json& l) {
    const std::string e = event_of(l);
    return e == "overlay-done" || e == "overlay-notice";
  })) << app_->stderr_text();
  EXPECT_TRUE(field_becomes("hello batch")) << app_->stderr_text();
  EXPECT_EQ(web_.requests("/api/stt/upload/sess-batch").size(), 1U);
  auto rows = history()["entries"];
  ASSERT_EQ(rows.size(), 1U) << rows.dump();
  EXPECT_EQ(rows[0]["transcription_text"], "hello batch");
  EXPECT_EQ(queued_audio(), 0U);
}

// A quit while the service holds the recording's upload ends within seconds, and the
// dictation is not lost: its audio waits in the queue, and the next start delivers it.
TEST_F(DictationProcess, AQuitDuringTheUploadKeepsTheDictationForTheNextStart) {
  batch_service_hears("hello batch");
  web_.push("POST", "/api/stt/upload/sess-batch", WebReply{.hold = true});
  launch();
  press();
  ASSERT_TRUE(web_.wait_for_requests("/api/stt/session", 1)) << app_->stderr_text();
  release();
  ASSERT_TRUE(web_.wait_for_requests("/api/stt/upload/sess-batch", 1)) << app_->stderr_text();
  EXPECT_LT(test_support::quit_time(*app_), test_support::QUIT_BOUND);
  EXPECT_EQ(app_->wait(), 0) << app_->stderr_text();
  app_.reset();
  control_.reset();
  EXPECT_EQ(queued_audio(), 1U);

  std::filesystem::remove(dir_.path() / "control.sock");
  launch();
  ASSERT_FALSE(HasFailure());
  EXPECT_TRUE(control_->invoke("retry_queue_now").contains("resolve"));
  EXPECT_TRUE(eventually([&] {
    const json rows = history()["entries"];
    for (const auto& row : rows) {
      if (row["transcription_text"] == "hello batch") return true;
    }
    return false;
  })) << history().dump();
  EXPECT_TRUE(eventually([&] { return queued_audio() == 0U; }));
}

// Killed while the user speaks: the next start retries the recording under the same
// operation, naming the speech session that was cut off.
TEST_F(DictationProcess, AfterACrashTheRetryKeepsTheOperationAndNamesTheLostSession) {
  speech(SpeechScript{});
  grant();
  launch();
  press();
  ASSERT_TRUE(speech_->wait_until([](const auto& got) { return audio_bytes(got) >= 3'200; })) << app_->stderr_text();
  app_->signal(SIGKILL);
  (void)app_->wait();
  app_.reset();
  const json first = json::parse(web_.requests("/api/stt/session").at(0).body);
  ASSERT_TRUE(first["operation_id"].is_string());

  std::filesystem::remove(dir_.path() / "control.sock");
  launch();
  ASSERT_FALSE(HasFailure());
  EXPECT_TRUE(control_->invoke("retry_queue_now").contains("resolve"));
  ASSERT_TRUE(web_.wait_for_requests("/api/stt/session", 2)) << app_->stderr_text();
  const json retried = json::parse(web_.requests("/api/stt/session").at(1).body);
  EXPECT_EQ(retried["operation_id"], first["operation_id"]);
  EXPECT_EQ(retried["retry_of"], "sess-e2e");
}

// An app older than the service's minimum, with the update already downloaded, asks for
// the update instead of dictating: nothing is sent to the speech service.
TEST_F(DictationProcess, AnOutdatedAppWithADownloadedUpdateAsksForTheUpdateFirst) {
  speech(SpeechScript{});
  grant();
  web_.set_me(account_with_minimum("4.1.0"));
  launch();
  // The launch task has read the account record.
  ASSERT_TRUE(web_.wait_for_requests("/api/me", 1)) << app_->stderr_text();
  ASSERT_EQ(control_->invoke("set_update_ready", {{"version", "4.1.0"}, {"firstSighting", false}})["resolve"],
            nullptr);
  ASSERT_TRUE(control_->sim("windows", "close", {{"label", "main"}}).contains("resolve"));
  (void)history();  // a command runs on the main thread, after the window work queued there
  ASSERT_FALSE(main_visible());
  press();
  ASSERT_TRUE(control_->wait([](const json& l) {
    return event_of(l) == "overlay-notice" && l["payload"] == UPDATE_FIRST;
  })) << app_->stderr_text();
  ASSERT_TRUE(control_->wait_event("check-for-updates"));
  release();
  EXPECT_TRUE(history()["entries"].empty());
  EXPECT_TRUE(main_visible());
  EXPECT_TRUE(web_.requests("/api/stt/session").empty());
  EXPECT_EQ(speech_->connections(), 0U);
}

}  // namespace

// A dictation the user starts from the pet ends with the pet: neither the day's first
// paste nor the pet's next rare move earns a cheer on top of it. A dictation from the key
// lifts the hold on the rare move again, and that cheer also shows that none was played
// unseen before it (a cheer is not repeated within ten minutes). The pet runs on the
// program's own clock here: its quiet after a paste ends as the window's does.
TEST_F(DictationProcess, ADictationStartedFromThePetHoldsBackThePetsCheers) {
  // A pet that has greeted before, so that no greeting is in the way.
  const auto app_data = home_ / "Library/Application Support/app.mirn.mac";
  std::filesystem::create_directories(app_data);
  std::ofstream(app_data / "pet_roam.json") << R"({"intro_done":true})";
  speech_says("hello world");
  launch();

  // The pet's pictures on the capsule's window, in order: the first one past `after` that
  // `shows` accepts.
  auto renders = [&] { return control_->events("pet-roam-render").size(); };
  auto drawn = [&](std::size_t after, const std::function<bool(const json&)>& shows,
                   std::chrono::milliseconds limit = LIMIT) {
    std::size_t seen = 0;
    json found;
    control_->wait(
        [&](const json& l) {
          if (event_of(l) != "pet-roam-render" || seen++ < after) return false;
          if (l["target"] != "recording_overlay" || !shows(l["payload"])) return false;
          found = l["payload"];
          return true;
        },
        limit);
    return found;
  };
  auto visible = [](const json& r) { return r["visible"] == true; };
  auto posing = [](const std::string& pose) { return [pose](const json& r) { return r["pose"] == pose; }; };
  auto overlay = [&](const std::string& command, json args = json::object()) {
    return control_->ask({{"invoke", command}, {"as", "recording_overlay"}, {"args", std::move(args)}});
  };
  // The capsule hides after the done card of the dictation that follows `dones` others.
  auto capsule_gone_after = [&](std::size_t dones) {
    std::size_t seen = 0;
    return control_->wait([&](const json& l) {
      if (event_of(l) == "overlay-done") ++seen;
      return seen > dones && event_of(l) == "hide-overlay";
    });
  };
  // A click on the pet plays, once the quiet after a dictation lets it; the pose after the
  // play is what the pet owed meanwhile.
  auto pose_after_a_click = [&]() -> json {
    json play;
    std::size_t before = 0;
    for (int tries = 0; tries < 40 && play.is_null(); ++tries) {
      before = renders();
      EXPECT_TRUE(overlay("pet_roam_click").contains("resolve"));
      play = drawn(before, posing("play"), 500ms);
    }
    if (play.is_null()) return "no play";
    return drawn(before, [](const json& r) { return r["visible"] == true && r["pose"] != "play"; })["pose"];
  };

  // Registered, the pet comes out at once.
  ASSERT_TRUE(control_->invoke("get_account").contains("resolve"));
  ASSERT_TRUE(control_->wait([](const json& l) {
    return event_of(l) == "pet-roam-status" && l["payload"]["roaming"] == true;
  })) << app_->stderr_text();
  ASSERT_FALSE(drawn(0, visible).is_null()) << app_->stderr_text();

  // From the pet's bubble: the dictation records until the bubble stops it.
  const std::size_t before_widget = renders();
  const std::size_t dones = control_->events("overlay-done").size();
  ASSERT_EQ(overlay("pet_roam_bubble", {{"action", "dictate"}})["resolve"], nullptr);
  ASSERT_TRUE(speech_->wait_until([](const auto& got) { return got.size() >= 2; })) << app_->stderr_text();
  ASSERT_EQ(overlay("pet_roam_bubble", {{"action", "stop_dictation"}})["resolve"], nullptr);
  ASSERT_TRUE(field_becomes("hello world")) << app_->stderr_text();
  // The capsule hands the window back; the pet plays once the quiet after the paste ends.
  ASSERT_TRUE(capsule_gone_after(dones)) << app_->stderr_text();
  EXPECT_NE(pose_after_a_click(), "cheer") << "no cheer for the first paste of the day";

  // The pet's rare move, after the dictation from the pet: no cheer either.
  ASSERT_EQ(overlay("pet_roam_note", {{"kind", "rare"}})["resolve"], nullptr);
  EXPECT_NE(pose_after_a_click(), "cheer") << "no cheer for the rare move";
  EXPECT_TRUE(drawn(before_widget, posing("cheer"), 0ms).is_null()) << "no cheer at all since the dictation";

  // A dictation from the key; afterwards the rare move is cheered.
  ASSERT_TRUE(control_->sim("desktop", "focus",
                            {{"bundle_id", "com.example.editor"}, {"pid", 4242}, {"role", "text"}, {"value", ""}})
                  .contains("resolve"));
  ASSERT_TRUE(control_->sim("audio", "feed", {{"wav", wav_.string()}}).contains("resolve"));
  const std::size_t heard = speech_->received().size();
  const std::size_t dones_before_key = control_->events("overlay-done").size();
  press();
  ASSERT_TRUE(speech_->wait_until([&](const auto& got) { return got.size() >= heard + 2; })) << app_->stderr_text();
  release();
  // Joined to the last dictation, the words may come with a space before them.
  ASSERT_TRUE(becomes([&] {
    return control_->sim("desktop", "field")["resolve"]["value"].get<std::string>().ends_with("hello world");
  })) << control_->sim("desktop", "field").dump();
  ASSERT_TRUE(capsule_gone_after(dones_before_key)) << app_->stderr_text();
  EXPECT_NE(pose_after_a_click(), "no play");
  const std::size_t before_cheer = renders();
  ASSERT_EQ(overlay("pet_roam_note", {{"kind", "rare"}})["resolve"], nullptr);
  EXPECT_FALSE(drawn(before_cheer, posing("cheer")).is_null()) << "the rare move is cheered again";
}
