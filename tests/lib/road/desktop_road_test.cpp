// A real dictation on a Linux desktop: the built program on its default platform, under a
// private X server with a window manager, the accessibility bus and a sound server whose
// microphone hears speech made by espeak-ng. The dictation key is held through XTest while
// the speech plays; the stand-in speech service hears it and answers, and the text lands
// in another application's field (a small GTK program), with the user's clipboard as it
// was and none of the key's keystrokes in the field. A password field gets the text on the
// clipboard with a notice instead; a terminal gets it pasted with Control+Shift+V, also
// xterm, which offers no accessibility and is known by its window. With the real pages,
// the capsule draws the words as they come and Home lists the dictation.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop_session.hpp"
#include "support/child_process.hpp"
#include "support/control_session.hpp"
#include "support/standins/speech/speech_standin.hpp"
#include "support/standins/web/web_standin.hpp"
#include "support/temp_dir.hpp"
#include "support/tls/test_pki.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::ControlSession;
using test_support::event_name;
using test_support::standins::Received;
using test_support::standins::SpeechAction;
using test_support::standins::SpeechScript;
using test_support::standins::SpeechStandin;
using test_support::standins::WebReply;
using test_support::standins::WebStandin;

constexpr auto LIMIT = 30s;
constexpr int UPLOAD_RATE = 16'000;  // the service hears 16-bit mono PCM at 16 kHz
const std::string WORDS = "hello from the desktop";
const std::string KEPT = "kept clipboard";
const std::string SECURE_FIELD_NOTICE = "คัดลอกไว้แล้ว — ช่องนี้เป็นช่องรหัสผ่าน จึงไม่วางให้";
const std::string NOT_IN_PASSWORD_FIELDS = "ช่องรหัสผ่าน — มิรนไม่ทำงานที่นี่";
const std::string NO_SPEECH_NOTICE = "ไม่ได้ยินเสียง ลองพูดใกล้ไมค์อีกนิด";
const std::string FIELD_CHANGED_NOTICE = "คัดลอกไว้แล้ว — ช่องพิมพ์เปลี่ยนไปหรือยืนยันไม่ได้ กด ⌘V ในช่องที่ต้องการ";
constexpr const char* XTERM = "/usr/bin/xterm";

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The small GTK program, talked to over its standard input and output.
class FieldsApp {
 public:
  FieldsApp(const std::string& kind, const std::map<std::string, std::string>& env,
            const std::filesystem::path& err) : err_(err) {
    int to_child[2], from_child[2];
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> lines;
    for (const auto& [k, v] : env) lines.push_back(k + "=" + v);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(to_child[0], STDIN_FILENO);
      ::dup2(from_child[1], STDOUT_FILENO);
      const int errfd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (errfd >= 0) ::dup2(errfd, STDERR_FILENO);
      std::vector<char*> envp;
      for (auto& l : lines) envp.push_back(l.data());
      envp.push_back(nullptr);
      std::string program = FIELDS_APP;
      std::string arg = kind;
      char* argv[] = {program.data(), arg.data(), nullptr};
      ::execve(argv[0], argv, envp.data());
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
    reader_ = std::thread([this] {
      std::string pending;
      char chunk[4096];
      for (;;) {
        const ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n <= 0) break;
        pending.append(chunk, static_cast<std::size_t>(n));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
          std::lock_guard lock(mutex_);
          lines_.push_back(json::parse(pending.substr(0, end), nullptr, false));
          pending.erase(0, end + 1);
          changed_.notify_all();
        }
      }
      std::lock_guard lock(mutex_);
      closed_ = true;
      changed_.notify_all();
    });
  }
  ~FieldsApp() {
    ::close(in_);
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    reader_.join();
    ::close(out_);
  }
  FieldsApp(const FieldsApp&) = delete;
  FieldsApp& operator=(const FieldsApp&) = delete;

  // The first line from now on that has `key`; null when none came in time.
  json request(const std::string& command, const std::string& key) {
    std::size_t from = 0;
    {
      std::lock_guard lock(mutex_);
      from = lines_.size();
    }
    const std::string line = command + "\n";
    (void)!::write(in_, line.data(), line.size());
    json found;
    (void)wait([&](const json& l) { return l.contains(key) ? (found = l[key], true) : false; }, from);
    return found;
  }
  std::string text() {
    const json answer = request("text", "text");
    return answer.is_string() ? answer.get<std::string>() : "(no answer)";
  }
  json clipboard() { return request("clipboard", "clipboard"); }

  bool wait(const std::function<bool(const json&)>& pred, std::size_t from = 0,
            std::chrono::milliseconds limit = LIMIT) {
    std::unique_lock lock(mutex_);
    bool found = false;
    changed_.wait_for(lock, limit, [&] {
      for (; from < lines_.size(); ++from) {
        if (lines_[from].is_object() && pred(lines_[from])) return found = true;
      }
      return closed_;
    });
    return found;
  }
  // Every key event the window received.
  std::vector<json> keys() const {
    std::lock_guard lock(mutex_);
    std::vector<json> out;
    for (const auto& l : lines_) {
      if (l.is_object() && l.contains("key")) out.push_back(l);
    }
    return out;
  }
  int pid() {
    json mapped;
    (void)wait([&](const json& l) { return l.contains("pid") ? (mapped = l, true) : false; });
    return mapped.is_null() ? -1 : mapped["pid"].get<int>();
  }
  std::string err() const { return read_text(err_); }

 private:
  std::filesystem::path err_;
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<json> lines_;
  bool closed_ = false;
};

// An xterm, which offers no accessibility at all, bound as terminal users bind it:
// Control+Shift+V pastes the clipboard. Its shell turns the terminal's line editing off and
// copies every byte that arrives from the keyboard into a file.
class Xterm {
 public:
  Xterm(const road::DesktopSession& session, const std::filesystem::path& dir, const std::string& name)
      : ready_(dir / (name + ".ready")),
        typed_(dir / (name + ".typed")),
        process_(
            {XTERM, "-xrm", "XTerm*VT100.translations: #override Ctrl Shift <Key>V: insert-selection(CLIPBOARD)", "-e",
             "/bin/sh", "-c", R"(stty -icanon && : > "$1" && exec cat > "$2")", "sh", ready_.string(), typed_.string()},
            session.env(), dir / (name + ".err")) {}

  int pid() const { return process_.pid(); }
  // The shell in the window reads the keyboard.
  bool ready() { return process_.wait_for_file(ready_, LIMIT); }
  // What reached the program in the window.
  std::string typed() const { return read_text(typed_); }
  std::string err() const { return process_.stderr_text(); }

 private:
  std::filesystem::path ready_;
  std::filesystem::path typed_;
  ChildProcess process_;
};

// The 16-bit mono audio the service received, as samples.
std::vector<float> received_audio(const std::vector<Received>& got) {
  std::vector<float> out;
  for (const auto& m : got) {
    if (m.kind != Received::Kind::Binary) continue;
    for (std::size_t i = 0; i + 1 < m.data.size(); i += 2) {
      const auto v = static_cast<std::int16_t>(std::uint8_t(m.data[i]) | std::uint8_t(m.data[i + 1]) << 8);
      out.push_back(v / 32768.0F);
    }
  }
  return out;
}

std::string tokens(const std::string& text) {
  return json{{"tokens", json::array({{{"text", text}, {"is_final", true}}, {{"text", "<fin>"}, {"is_final", true}}})}}
      .dump();
}

class DesktopRoad : public ::testing::Test {
 protected:
  // The pages the program shows: placeholders, unless a test reads the real ones.
  virtual bool real_pages() const { return false; }
  // What the speech service says while the key is held, before its final answer.
  virtual std::vector<SpeechAction> said_while_listening() const { return {}; }
  // The words the speech service hears in every dictation.
  virtual std::string heard() const { return WORDS; }

  void SetUp() override {
    const auto missing = road::missing_programs();
    ASSERT_TRUE(missing.empty()) << "the desktop road needs " << ::testing::PrintToString(missing)
                                 << " (scripts/packages/desktop_road.txt)";
    session_ = std::make_unique<road::DesktopSession>(dir_.path());
    speech_ = road::speak(WORDS, dir_.path() / "speech.wav");

    SpeechScript script;
    script.on_start = said_while_listening();
    script.on_finalize = {SpeechAction::text(tokens(heard()))};
    script.on_end_of_audio = {SpeechAction::text(R"({"tokens":[],"finished":true})")};
    service_ = std::make_unique<SpeechStandin>(script);
    web_.set("POST", "/api/stt/session",
             WebReply{.body = json{{"session_id", "sess-road"},
                                   {"transport", "stream"},
                                   {"ws_url", service_->url()},
                                   {"api_key", "temp"},
                                   {"max_seconds", 300}}
                                  .dump()});

    home_ = dir_.path() / "home";
    std::filesystem::create_directories(home_);
    std::map<std::string, std::string> env = {
        {"HOME", home_.string()},
        {"MIRN_LOG", "debug"},
        {"MIRN_SIM_CONTROL", (dir_.path() / "control.sock").string()},
        {"MIRN_TEST_API_ORIGIN", web_.origin()},
        {"MIRN_TEST_CA_FILE", test_support::tls::TestPki::get().ca_file().string()}};
    if (real_pages()) {
      // A user past the welcome wizard, in Thai, keeping a history.
      const auto app_data = home_ / "Library/Application Support/app.mirn.mac";
      std::filesystem::create_directories(app_data);
      std::ofstream(app_data / "settings_store.json")
          << json{{"settings", {{"settings_schema_version", 5}, {"onboarding_completed", true},
                                {"app_language", "th"}, {"history_enabled", true}}}}.dump();
    } else {
      env.emplace("MIRN_TEST_PLACEHOLDER_PAGES", "1");
    }
    // The default platform: MIRN_PLATFORM is not set.
    app_ = std::make_unique<ChildProcess>(std::vector<std::string>{MIRN_EXE}, session_->env(std::move(env)),
                                          dir_.path() / "app.err");
    ASSERT_TRUE(app_->wait_for_file(dir_.path() / "control.sock", LIMIT)) << app_->stderr_text();
    ASSERT_TRUE(log_shows("main window shown")) << app_->stderr_text();
    control_ = std::make_unique<ControlSession>(dir_.path() / "control.sock");
    ASSERT_TRUE(control_->connected());
    ASSERT_EQ(control_->ask({{"subscribe", true}})["resolve"], nullptr);
    // Held is held: the dictation lasts exactly as long as the key is down.
    ASSERT_EQ(control_->invoke("change_shortcut_activation_setting", {{"activation", "push_to_talk"}})["resolve"],
              nullptr);
    // What the main page does once it is up.
    ASSERT_EQ(control_->invoke("initialize_shortcuts")["resolve"], nullptr);
    keyboard_ = std::make_unique<road::Keyboard>(session_->display());
    ASSERT_TRUE(keyboard_->ready()) << "no XTest on the X server";
    // Its window is up and active before the field's window opens: one mapped later would
    // take the focus from the field in the middle of a dictation.
    ASSERT_TRUE(active_is(app_->pid())) << "the main window never became active";
  }

  void TearDown() override {
    if (HasFailure()) {
      std::cerr << "--- app log ---\n" << read_text(home_ / "Library/Logs/app.mirn.mac/mirn.log") << "\n";
      if (app_) std::cerr << "--- app stderr ---\n" << app_->stderr_text() << "\n";
      if (fields_) std::cerr << "--- fields app stderr ---\n" << fields_->err() << "\n";
      if (control_) {
        std::cerr << "--- control socket ---\n";
        for (const auto& line : control_->lines()) {
          if (event_name(line) != "mic-level") std::cerr << line.dump().substr(0, 300) << "\n";
        }
      }
      if (session_) std::cerr << session_->logs() << "\n";
    }
    fields_.reset();
    if (app_ && app_->running()) {
      app_->signal(SIGTERM);
      (void)app_->wait();
    }
    control_.reset();
  }

  bool log_shows(const std::string& text) {
    return eventually([&] {
      return !app_->running() ||
             read_text(home_ / "Library/Logs/app.mirn.mac/mirn.log").find(text) != std::string::npos;
    }) && app_->running();
  }

  // The GTK program opens its window, which takes the focus, and the user copies a text.
  void open_fields(const std::string& kind) {
    fields_ = std::make_unique<FieldsApp>(kind, session_->env(), dir_.path() / ("fields-" + kind + ".err"));
    ASSERT_GT(fields_->pid(), 0) << fields_->err();
    ASSERT_TRUE(fields_->wait([](const json& l) { return l.value("focus", false); })) << fields_->err();
    ASSERT_TRUE(active_is(fields_->pid())) << "the field's window never became active";
    ASSERT_EQ(fields_->request("copy " + KEPT, "copied"), KEPT);
  }

  // The dictation key (right Option: Alt_R on X) held while the speech plays into the
  // microphone, released once the service has heard it end. `meanwhile` is what the user
  // does while speaking.
  void dictate(const std::function<void()>& meanwhile = [] {}) {
    const unsigned key = keyboard_->code("Alt_R");
    ASSERT_NE(key, 0U) << "no Alt_R on the X keyboard";
    keyboard_->press(key, true);
    // Audio flows to the service once the microphone is open.
    const bool listening = service_->wait_until(
        [](const auto& got) {
          return std::any_of(got.begin(), got.end(), [](const Received& m) { return m.kind == Received::Kind::Binary; });
        },
        LIMIT);
    if (!listening) keyboard_->press(key, false);
    ASSERT_TRUE(listening) << "the speech service heard nothing while the key was held";
    meanwhile();
    const bool played = session_->play(speech_.wav);
    // The speech has ended in what the service heard, followed by a moment of quiet.
    const bool heard = service_->wait_until(
        [](const auto& got) {
          const auto audio = received_audio(got);
          const auto span = road::voiced_span(audio, UPLOAD_RATE);
          return span && double(audio.size()) / UPLOAD_RATE - span->end >= 0.3;
        },
        LIMIT);
    keyboard_->press(key, false);
    ASSERT_TRUE(played) << session_->logs();
    ASSERT_TRUE(heard) << "the service never heard the speech end";
  }

  // The speech the service heard is the speech that was played: its voiced part is as long.
  void expect_service_heard_the_speech() {
    ASSERT_TRUE(service_->wait_until([](const auto& got) {
      return std::any_of(got.begin(), got.end(), [](const Received& m) {
        return m.kind == Received::Kind::Text && m.data.find("finalize") != std::string::npos;
      });
    })) << "no finalize";
    const auto spoken = road::voiced_span(speech_.samples, speech_.rate);
    const auto heard = road::voiced_span(received_audio(service_->received()), UPLOAD_RATE);
    ASSERT_TRUE(spoken && heard);
    EXPECT_NEAR(heard->length(), spoken->length(), 0.15)
        << "spoken " << spoken->length() << " s, heard " << heard->length() << " s";
  }

  // No key event of the dictation key reached the window.
  void expect_no_dictation_key_in_field() {
    for (const auto& k : fields_->keys()) {
      EXPECT_NE(k["name"], "Alt_R") << k;
      EXPECT_NE(k["name"], "ISO_Level3_Shift") << k;
    }
  }

  // What the user sees settles after the paste's waits: checked until it holds.
  static bool eventually(const std::function<bool()>& check) {
    const auto deadline = std::chrono::steady_clock::now() + LIMIT;
    while (std::chrono::steady_clock::now() < deadline) {
      if (check()) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  bool active_is(long pid) {
    return eventually([&] { return keyboard_->active_pid() == pid; });
  }
  // The clipboard, read the way the next paste reads it.
  bool clipboard_holds(const std::string& text) {
    return eventually([&] { return fields_->clipboard() == text; });
  }
  bool field_shows(const std::string& text) {
    return eventually([&] { return fields_->text() == text; });
  }

  test_support::TempDir dir_;
  std::unique_ptr<road::DesktopSession> session_;
  road::Speech speech_;
  WebStandin web_;
  std::unique_ptr<SpeechStandin> service_;
  std::filesystem::path home_;
  std::unique_ptr<ChildProcess> app_;
  std::unique_ptr<ControlSession> control_;
  std::unique_ptr<road::Keyboard> keyboard_;
  std::unique_ptr<FieldsApp> fields_;
};

TEST_F(DesktopRoad, SpokenWordsAppearInTheFocusedFieldWithTheClipboardKept) {
  open_fields("text");
  dictate();
  expect_service_heard_the_speech();
  // The speech session was granted to the device the app registered with the service.
  const auto grants = web_.requests("/api/stt/session");
  ASSERT_EQ(grants.size(), 1U);
  const auto tokens = web_.issued_tokens();
  EXPECT_NE(std::find(tokens.begin(), tokens.end(), grants[0].bearer()), tokens.end()) << grants[0].authorization;
  EXPECT_TRUE(field_shows(WORDS)) << "the field shows \"" << fields_->text() << "\"";
  EXPECT_TRUE(clipboard_holds(KEPT)) << "the clipboard holds " << fields_->clipboard();
  expect_no_dictation_key_in_field();
  // The field got the paste chord and nothing else.
  bool pasted = false;
  for (const auto& k : fields_->keys()) {
    pasted = pasted || (k["key"] == "press" && k["name"] == "v" && k["control"] == true && k["shift"] == false);
  }
  EXPECT_TRUE(pasted) << ::testing::PrintToString(fields_->keys());
}

// Two dictations into the same field, nothing typed or clicked between them: the second
// text follows the first after one space. The second dictation's own key press is no
// typing.
TEST_F(DesktopRoad, TwoDictationsIntoTheSameFieldAreJoinedWithOneSpace) {
  open_fields("text");
  dictate();
  ASSERT_TRUE(field_shows(WORDS)) << "the field shows \"" << fields_->text() << "\"";
  ASSERT_TRUE(clipboard_holds(KEPT)) << "the clipboard holds " << fields_->clipboard();
  service_->forget_received();
  dictate();
  EXPECT_TRUE(field_shows(WORDS + " " + WORDS)) << "the field shows \"" << fields_->text() << "\"";
  EXPECT_TRUE(clipboard_holds(KEPT)) << "the clipboard holds " << fields_->clipboard();
}

// Holding the dictation key is never a chord by itself, nor with a modifier tapped at its
// start: many quick holds of Right Alt in hold-or-tap mode, some with a Shift or Control
// tap right after the press, each end as a dictation (here one that heard nothing), none
// cancelled.
class DesktopRoadHolds : public DesktopRoad {
 protected:
  std::string heard() const override { return ""; }
};

TEST_F(DesktopRoadHolds, ManyHoldsOfTheDictationKeyAreNeverCancelled) {
  ASSERT_EQ(control_->invoke("change_shortcut_activation_setting", {{"activation", "hold_or_toggle"}})["resolve"],
            nullptr);
  const unsigned key = keyboard_->code("Alt_R");
  const unsigned shift = keyboard_->code("Shift_L");
  const unsigned control = keyboard_->code("Control_L");
  ASSERT_TRUE(key != 0 && shift != 0 && control != 0);
  auto ended = [&] {
    std::size_t n = 0;
    for (const auto& notice : control_->events("overlay-notice")) n += notice == NO_SPEECH_NOTICE;
    return n;
  };
  constexpr std::size_t HOLDS = 120;
  // Longer than the hold threshold (300 ms): a hold, never a tap.
  constexpr auto HELD = 450ms;
  for (std::size_t i = 0; i < HOLDS; ++i) {
    SCOPED_TRACE(i);
    service_->forget_received();
    const auto pressed = std::chrono::steady_clock::now();
    keyboard_->press(key, true);
    if (i % 3 != 0) {
      const unsigned tapped = i % 3 == 1 ? shift : control;
      keyboard_->press(tapped, true);
      keyboard_->press(tapped, false);
    }
    const bool listening = service_->wait_until(
        [](const auto& got) {
          return std::any_of(got.begin(), got.end(),
                             [](const Received& m) { return m.kind == Received::Kind::Binary; });
        },
        LIMIT);
    std::this_thread::sleep_until(pressed + HELD);
    keyboard_->press(key, false);
    ASSERT_TRUE(listening) << "hold " << i << " never reached the speech service";
    ASSERT_TRUE(eventually([&] { return ended() == i + 1; })) << "hold " << i << " did not end as a dictation";
  }
  EXPECT_EQ(read_text(home_ / "Library/Logs/app.mirn.mac/mirn.log").find("Chord inside the hold threshold"),
            std::string::npos);
}

// Dictation does not start in a password field: the capsule says so, nothing is recorded.
TEST_F(DesktopRoad, DictationDoesNotStartInAPasswordField) {
  open_fields("password");
  const unsigned key = keyboard_->code("Alt_R");
  ASSERT_NE(key, 0U);
  keyboard_->press(key, true);
  const bool refused = control_->wait([](const json& l) {
    return event_name(l) == "overlay-notice" && l["payload"] == NOT_IN_PASSWORD_FIELDS;
  });
  keyboard_->press(key, false);
  EXPECT_TRUE(refused) << "no notice that dictation does not work in password fields";
  EXPECT_EQ(control_->invoke("is_recording")["resolve"], false);
  EXPECT_EQ(service_->connections(), 0U);
  EXPECT_EQ(fields_->text(), "");
  EXPECT_TRUE(clipboard_holds(KEPT)) << "the clipboard holds " << fields_->clipboard();
  expect_no_dictation_key_in_field();
}

// The user moves on to a password field while speaking: the text is not pasted there but
// left on the clipboard, and the capsule says why.
TEST_F(DesktopRoad, AFieldThatBecameAPasswordFieldGetsTheCopyInsteadNotice) {
  open_fields("login");
  dictate([this] { ASSERT_EQ(fields_->request("secure", "secure"), true); });
  expect_service_heard_the_speech();
  EXPECT_TRUE(control_->wait([](const json& l) {
    return event_name(l) == "overlay-notice" && l["payload"] == SECURE_FIELD_NOTICE;
  }, LIMIT)) << "no password-field notice";
  // Nothing was typed or pasted into either field; the text waits on the clipboard.
  EXPECT_TRUE(clipboard_holds(WORDS)) << "the clipboard holds " << fields_->clipboard();
  EXPECT_EQ(fields_->request("secret", "secret"), "");
  EXPECT_EQ(fields_->text(), "");
  expect_no_dictation_key_in_field();
  for (const auto& k : fields_->keys()) EXPECT_NE(k["name"], "v") << k;
}

TEST_F(DesktopRoad, ATerminalGetsThePasteAsControlShiftV) {
  open_fields("terminal");
  dictate();
  expect_service_heard_the_speech();
  EXPECT_TRUE(field_shows(WORDS)) << "the terminal shows \"" << fields_->text() << "\"";
  EXPECT_TRUE(clipboard_holds(KEPT)) << "the clipboard holds " << fields_->clipboard();
  expect_no_dictation_key_in_field();
  bool chord = false;
  for (const auto& k : fields_->keys()) {
    const bool v = k["name"] == "v" || k["name"] == "V";
    EXPECT_FALSE(v && k["control"] == true && k["shift"] == false) << "a plain Control+V reached the terminal";
    chord = chord || (k["key"] == "press" && v && k["control"] == true && k["shift"] == true);
  }
  EXPECT_TRUE(chord) << ::testing::PrintToString(fields_->keys());
}

// An xterm has no accessible focus: its window is the destination, and the words arrive
// in it through Control+Shift+V, with the user's clipboard as it was.
TEST_F(DesktopRoad, AnXtermWithoutAccessibilityGetsThePasteAsControlShiftV) {
  open_fields("text");
  Xterm xterm(*session_, dir_.path(), "xterm");
  ASSERT_TRUE(xterm.ready()) << xterm.err();
  ASSERT_TRUE(active_is(xterm.pid())) << "the xterm never became active";
  dictate();
  expect_service_heard_the_speech();
  EXPECT_TRUE(eventually([&] { return xterm.typed() == WORDS; })) << "the xterm got \"" << xterm.typed() << "\"";
  EXPECT_TRUE(log_shows("paste_delivery outcome=dispatched route=external"));
  EXPECT_TRUE(clipboard_holds(KEPT)) << "the clipboard holds " << fields_->clipboard();
  EXPECT_EQ(fields_->text(), "");
}

// The user brings another xterm to the front while speaking: the window the dictation
// started in is no longer the one in front, so the text waits on the clipboard and the
// capsule says why; neither window gets it.
TEST_F(DesktopRoad, AnotherWindowInFrontOfTheXtermBeforeThePasteGetsTheCopyInsteadNotice) {
  open_fields("text");
  Xterm first(*session_, dir_.path(), "first");
  ASSERT_TRUE(first.ready()) << first.err();
  ASSERT_TRUE(active_is(first.pid())) << "the xterm never became active";
  std::unique_ptr<Xterm> second;
  dictate([&] {
    second = std::make_unique<Xterm>(*session_, dir_.path(), "second");
    ASSERT_TRUE(second->ready()) << second->err();
    ASSERT_TRUE(active_is(second->pid())) << "the second xterm never became active";
  });
  EXPECT_TRUE(control_->wait(
      [](const json& l) {
        const std::string e = event_name(l);
        return (e == "overlay-notice" && l["payload"] == FIELD_CHANGED_NOTICE) ||
               (e == "overlay-copy-notice" && l["payload"]["notice"] == FIELD_CHANGED_NOTICE);
      },
      LIMIT))
      << "no notice that the window changed";
  EXPECT_TRUE(log_shows("paste_delivery outcome=copy reason=destination_WindowChanged"));
  EXPECT_TRUE(clipboard_holds(WORDS)) << "the clipboard holds " << fields_->clipboard();
  EXPECT_EQ(first.typed(), "");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->typed(), "");
}

// A coding agent's signal after a paste into a terminal raises the pet's flag: the pet out
// on a composited desktop (the device registered, so it need not wait its first minute),
// the words pasted into a terminal's window, and, once the paste is older than the pet's
// nod, the agent's "done" marker in the pet's signal folder.
class DesktopRoadAgent : public DesktopRoad {
 protected:
  void expect_agents_signal_raises_the_flag(const std::function<void()>& open_terminal,
                                            const std::function<bool()>& pasted) {
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/xcompmgr")) << "the pet needs a compositing manager (xcompmgr)";
    ChildProcess compositor({"/usr/bin/xcompmgr"}, session_->env(), dir_.path() / "xcompmgr.err");
    json pet = control_->invoke("get_app_settings")["resolve"]["pet_roam"];
    pet["hook"] = true;
    pet["hide_on_call"] = false;
    ASSERT_EQ(control_->invoke("change_pet_roam_setting", {{"settings", pet}})["resolve"], nullptr);
    ASSERT_TRUE(control_->invoke("get_account").contains("resolve"));
    ASSERT_TRUE(control_->wait(
        [](const json& l) { return event_name(l) == "pet-roam-status" && l["payload"]["roaming"] == true; }, LIMIT))
        << "the pet never came out";

    open_terminal();
    if (HasFatalFailure()) return;
    dictate();
    ASSERT_TRUE(pasted()) << "the words never reached the terminal";
    const auto pasted_at = std::chrono::steady_clock::now();
    // A signal within 25 s of the paste is only nodded at: the user is still with the agent.
    std::this_thread::sleep_until(pasted_at + 26s);
    const auto folder = home_ / "Library/Application Support/app.mirn.mac/pet";
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << "no signal folder";
    std::ofstream(folder / "done").put('\n');
    EXPECT_TRUE(control_->wait(
        [](const json& l) {
          return event_name(l) == "pet-roam-render" && l["target"] == "recording_overlay" &&
                 l["payload"]["flag"] == "done";
        },
        LIMIT))
        << "the pet raised no flag";
    EXPECT_TRUE(control_->wait(
        [](const json& l) { return event_name(l) == "pet-roam-status" && l["payload"]["hook_seen"] == true; }, LIMIT));
  }
};

// A window whose class names a terminal.
TEST_F(DesktopRoadAgent, AnAgentsSignalAfterAPasteIntoATerminalRaisesThePetsFlag) {
  expect_agents_signal_raises_the_flag([this] { open_fields("terminal"); }, [this] { return field_shows(WORDS); });
}

// An xterm, known by its window alone.
TEST_F(DesktopRoadAgent, AnAgentsSignalAfterAPasteIntoAnXtermRaisesThePetsFlag) {
  std::unique_ptr<Xterm> xterm;
  expect_agents_signal_raises_the_flag(
      [&] {
        xterm = std::make_unique<Xterm>(*session_, dir_.path(), "xterm");
        ASSERT_TRUE(xterm->ready()) << xterm->err();
        ASSERT_TRUE(active_is(xterm->pid())) << "the xterm never became active";
      },
      [&] { return eventually([&] { return xterm->typed() == WORDS; }); });
}

// In the page: resolves with check()'s first truthy answer, checked again on every change
// of the document.
const std::string UNTIL = R"(const until = (check) => new Promise((resolve) => {
  const first = check();
  if (first) return resolve(first);
  const waiting = (window.__mirnWaiting ||= new Set());
  const observer = new MutationObserver(() => {
    const value = check();
    if (value) { observer.disconnect(); waiting.delete(observer); resolve(value); }
  });
  waiting.add(observer);
  observer.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
});
)";

// The same road with the program's real pages in WebKitGTK: the capsule draws the words
// while they are spoken, and the finished dictation is in the Home page's history.
class DesktopRoadPages : public DesktopRoad {
 protected:
  bool real_pages() const override { return true; }
  std::vector<SpeechAction> said_while_listening() const override {
    return {SpeechAction::text(json{{"tokens", json::array({{{"text", LIVE}, {"is_final", false}}})}}.dump())};
  }

  // Runs an async function body in the page of `label` with until() in scope and answers
  // its result. A page still loading, or loaded anew under the script, is asked again.
  json page(const std::string& label, const std::string& body) {
    for (int attempt = 0; attempt < 600; ++attempt) {
      const json answer = control_->ask({{"script", UNTIL + body}, {"as", label}}, LIMIT);
      if (answer.is_null()) {
        ADD_FAILURE() << "no answer from the script in " << label;
        return nullptr;
      }
      if (answer.contains("resolve")) return answer["resolve"];
      const std::string refusal = answer.value("reject", std::string("no answer"));
      if (refusal.rfind("no app page", 0) != 0 && refusal.find("no longer reachable") == std::string::npos) {
        ADD_FAILURE() << "script in " << label << ": " << refusal;
        return nullptr;
      }
      std::this_thread::sleep_for(50ms);  // the page loads meanwhile
    }
    ADD_FAILURE() << "no page in " << label;
    return nullptr;
  }

  static constexpr const char* LIVE = "hello from";
};

TEST_F(DesktopRoadPages, TheCapsuleDrawsTheLiveWordsAndTheDictationIsInTheHomeHistory) {
  // The user speaks once the app is up: both pages have loaded and listen.
  ASSERT_EQ(page("recording_overlay", "await until(() => document.querySelector('.capsule[data-mode=hidden]')); return true;"), true);
  ASSERT_EQ(page("main", "await until(() => document.querySelector('nav button[data-route=\"home\"]')); return true;"), true);
  open_fields("text");
  json capsule;
  dictate([&] {
    ASSERT_TRUE(control_->wait([](const json& l) { return event_name(l) == "stream-text-event"; }, LIMIT))
        << "no live words while the key was held";
    capsule = page("recording_overlay", R"(
      const text = await until(() => {
        const box = document.querySelector('.capsule-card[data-mode="streaming"] .capsule-text');
        return box && box.textContent.includes("hello from") ? box : null;
      });
      return { text: text.textContent, shown: text.getBoundingClientRect().height > 0 };)");
  });
  EXPECT_EQ(capsule, (json{{"text", LIVE}, {"shown", true}}));
  EXPECT_TRUE(field_shows(WORDS)) << "the field shows \"" << fields_->text() << "\"";

  const json history = page("main", R"(
    const button = await until(() => document.querySelector('nav button[data-route="home"]'));
    button.click();
    await until(() => document.querySelector('[data-page="home"]'));
    await until(() => [...document.querySelectorAll(".history-row-text")].some((row) => row.textContent === "hello from the desktop"));
    return {
      title: document.querySelector(".home-history-title").textContent,
      rows: [...document.querySelectorAll(".history-row-text")].map((row) => row.textContent),
    };)");
  EXPECT_EQ(history, (json{{"title", "วันนี้"}, {"rows", {WORDS}}}));
}

// The user speaks at once after launch, before the capsule page has loaded: the page
// that loads during the dictation (here reloaded once the live words were sent, so that it
// surely missed the show) still draws the capsule with the words.
TEST_F(DesktopRoadPages, ACapsulePageThatLoadsDuringADictationDrawsIt) {
  open_fields("text");
  json capsule;
  dictate([&] {
    ASSERT_TRUE(control_->wait([](const json& l) { return event_name(l) == "stream-text-event"; }, LIMIT))
        << "no live words while the key was held";
    ASSERT_EQ(page("recording_overlay", "window.__mirnMissed = true; setTimeout(() => location.reload(), 0); return true;"),
              true);
    for (int attempt = 0; attempt < 600; ++attempt) {
      capsule = page("recording_overlay", R"(
        if (window.__mirnMissed) return "not reloaded yet";
        const text = await until(() => {
          const box = document.querySelector('.capsule-card[data-mode="streaming"] .capsule-text');
          return box && box.textContent.includes("hello from") ? box : null;
        });
        return { text: text.textContent, shown: text.getBoundingClientRect().height > 0 };)");
      if (capsule != "not reloaded yet") break;
      std::this_thread::sleep_for(50ms);  // the reload is under way
    }
  });
  EXPECT_EQ(capsule, (json{{"text", LIVE}, {"shown", true}}));
  EXPECT_TRUE(field_shows(WORDS)) << "the field shows \"" << fields_->text() << "\"";
}

}  // namespace
