// Runs the built program headless (simulated platform) and drives it through the control
// socket.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/child_process.hpp"
#include "support/control_answer.hpp"
#include "support/control_session.hpp"
#include "support/sim_app_process.hpp"
#include "support/wait.hpp"

// Saves one completed dictation into the history database under `app_data`.
bool seed_history(const std::filesystem::path& app_data, const std::string& text);

namespace {

using nlohmann::json;
using test_support::answer_to;
using test_support::ChildProcess;
using test_support::ControlSession;
using test_support::LineClient;
using test_support::SimAppProcess;

std::string log_text(const std::filesystem::path& home) {
  std::ifstream in(home / "Library/Logs/app.mirn.mac/mirn.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whether the log comes to hold `text`; the log is written line by line as the app goes,
// so this waits for the line, not for a stretch of time.
bool log_comes_to_show(const std::filesystem::path& home, std::string_view text) {
  return test_support::wait_until([&] { return log_text(home).contains(text); }, {}, std::chrono::seconds(30),
                                  std::chrono::milliseconds(50));
}

// The environment of a second launch, which gets no control socket of its own.
std::map<std::string, std::string> second_launch_env(const SimAppProcess& app) {
  auto env = app.environment();
  env.erase("MIRN_SIM_CONTROL");
  return env;
}

bool visible_in(const json& windows) {
  for (const auto& w : windows) {
    if (w["label"] == "main") return w["visible"].get<bool>();
  }
  return false;
}
bool main_visible(ControlSession& session) {
  return visible_in(session.ask({{"state", "windows"}})["resolve"]);
}
// Over a raw client, for the tests of the socket's own protocol.
bool main_visible(LineClient& client) {
  return visible_in(answer_to(client, {{"id", 0}, {"state", "windows"}})["resolve"]);
}

json without_id(json answer) {
  if (answer.is_object()) answer.erase("id");
  return answer;
}

TEST(Process, PetSignalExitsAtOnceAndWritesNothing) {
  for (std::string argument : {"--pet-signal", "--pet-signal=done", "--pet-signals"}) {
    SimAppProcess h({.start = false});
    ChildProcess child({MIRN_EXE, argument}, h.environment(), h.dir.path() / "err");
    EXPECT_EQ(child.wait(), 0) << argument;
    EXPECT_TRUE(std::filesystem::is_empty(h.home)) << argument;
    EXPECT_EQ(child.stderr_text(), "") << argument;
  }
}

TEST(Process, NearMissesOfPetSignalStartTheAppAndSigtermExitsCleanly) {
  for (std::string argument : {"--pet-signa", "-pet-signal"}) {
    SCOPED_TRACE(argument);
    SimAppProcess app({.args = {argument}});
    ASSERT_TRUE(app.session->connected());
    // Requests are served once the set-up step has run.
    EXPECT_TRUE(main_visible(*app.session));
    auto marker = app.home / "Library/Application Support/app.mirn.mac/telemetry.running";
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_TRUE(std::filesystem::exists(app.home / "Library/Logs/app.mirn.mac/mirn.log"));
    app.stop();
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_FALSE(std::filesystem::exists(app.control));
  }
}

TEST(Process, SecondLaunchHandsOverAndTheFirstShowsItsWindow) {
  SimAppProcess first;
  auto& client = *first.session;
  ASSERT_TRUE(client.connected());
  ASSERT_TRUE(main_visible(client));
  client.ask({{"sim", "windows"}, {"op", "close"}, {"args", {{"label", "main"}}}});
  ASSERT_FALSE(main_visible(client));

  ChildProcess pet({MIRN_EXE, "--pet-signal"}, second_launch_env(first), first.dir.path() / "pet.err");
  EXPECT_EQ(pet.wait(), 0);
  EXPECT_FALSE(main_visible(client));

  ChildProcess second({MIRN_EXE}, second_launch_env(first), first.dir.path() / "second.err");
  EXPECT_EQ(second.wait(), 0) << second.stderr_text();
  // The hand-over reaches the first instance's main loop shortly after the second ends.
  EXPECT_TRUE(test_support::wait_until([&] { return main_visible(client); }, {}, std::chrono::seconds(30),
                                       std::chrono::milliseconds(20)));
}

// A page brings the main window back after the user closed it.
TEST(Process, ShowMainWindowCommandBringsTheClosedWindowBack) {
  SimAppProcess app;
  auto& client = *app.session;
  ASSERT_TRUE(client.connected());
  ASSERT_TRUE(main_visible(client));
  for (const char* label : {"main", "recording_overlay"}) {
    client.ask({{"sim", "windows"}, {"op", "close"}, {"args", {{"label", "main"}}}});
    ASSERT_FALSE(main_visible(client)) << label;
    EXPECT_EQ(without_id(client.ask({{"invoke", "show_main_window_command"}, {"args", json::object()}, {"as", label}})),
              json::parse(R"({"resolve":null})"))
        << label;
    EXPECT_TRUE(main_visible(client)) << label;
  }
}

TEST(Process, ControlSocketSpeaksTheJsonLinesProtocol) {
  SimAppProcess app;
  LineClient client(app.control);
  ASSERT_TRUE(client.connected());
  struct stat st {};
  ASSERT_EQ(::stat(app.control.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_EQ(answer_to(client, {{"id", 1}, {"invoke", "nope"}, {"args", json::object()}}),
            json::parse(R"({"id":1,"reject":"Command nope not found"})"));
  EXPECT_EQ(answer_to(client, {{"id", 2}, {"what", true}}), json::parse(R"({"id":2,"reject":"unknown request"})"));
  EXPECT_EQ(answer_to(client, {{"id", 3}, {"advance_ms", 1500}}), json::parse(R"({"id":3,"resolve":null})"));
  EXPECT_EQ(answer_to(client, {{"id", 4}, {"subscribe", true}}), json::parse(R"({"id":4,"resolve":null})"));
  auto windows = answer_to(client, {{"id", 5}, {"state", "windows"}});
  EXPECT_EQ(windows["resolve"][0], json::parse(R"({"label":"main","visible":true,"width":680,"height":570})"));
  EXPECT_EQ(windows["resolve"][1]["label"], "recording_overlay");

  // Once subscribed, the app's own events (a late start-up event under load) may come
  // between a request and its answer.
  std::vector<json> heard;
  EXPECT_EQ(answer_to(client,
                      {{"id", 6},
                       {"sim", "windows"},
                       {"op", "page_emit"},
                       {"args", {{"label", "main"}, {"name", "ping"}, {"payload", {{"n", 1}}}}}},
                      &heard),
            json::parse(R"({"id":6,"resolve":null})"));
  // The page's event reaches the subscriber before the answer to the request that sent it.
  EXPECT_NE(std::find(heard.begin(), heard.end(), json::parse(R"({"event":"ping","target":null,"payload":{"n":1}})")),
            heard.end());

  EXPECT_EQ(answer_to(client, {{"id", 7}, {"sim", "tray"}, {"op", "state"}})["resolve"]["tooltip"], "mirn v4.0.0");
}

// Malformed lines get a short refusal and the app carries on: text that is not JSON,
// nesting far past any page's needs, and request fields of the wrong type.
TEST(Process, ControlSocketRefusesMalformedRequestsAndStaysUp) {
  SimAppProcess app;
  LineClient client(app.control);
  ASSERT_TRUE(client.connected());
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  struct Row {
    std::string line;
    json answer;
  } rows[] = {
      {"{", json::parse(R"({"id":null,"reject":"invalid request: EOF while parsing a value at line 1 column 1"})")},
      {deep, json::parse(R"({"id":null,"reject":"invalid request: recursion limit exceeded at line 1 column 128"})")},
      {R"({"id":1,"invoke":"get_app_dir_path","args":{"x":)" + deep + "}}",
       json::parse(R"({"id":null,"reject":"invalid request: recursion limit exceeded at line 1 column 174"})")},
      {R"({"id":2,"invoke":"get_app_dir_path","as":5})", {{"id", 2}, {"reject", "`as` must be a window label"}}},
      {R"({"id":3,"invoke":7})", {{"id", 3}, {"reject", "`invoke` must be a command name"}}},
      {R"({"id":4,"subscribe":"yes"})", {{"id", 4}, {"reject", "`subscribe` must be true or false"}}},
      {R"({"id":5,"state":5})", {{"id", 5}, {"reject", "`state` must be a string"}}},
      {R"({"id":6,"advance_ms":-5})", {{"id", 6}, {"reject", "`advance_ms` must be a whole number of milliseconds"}}},
      {R"({"id":7,"sim":"windows","op":"close","args":[]})", {{"id", 7}, {"reject", "`args` must be an object"}}},
      {R"({"id":8,"sim":"windows","op":"close","args":{"label":5}})",
       {{"id", 8}, {"reject", "bad arguments for windows.close"}}},
      {R"({"id":9,"sim":"tray","op":"click","args":{"id":[1]}})",
       {{"id", 9}, {"reject", "bad arguments for tray.click"}}},
      {"[1,2]", {{"id", nullptr}, {"reject", "unknown request"}}},
  };
  for (const auto& row : rows) {
    client.send(row.line);
    auto line = client.read_line();
    ASSERT_FALSE(line.empty()) << row.line.substr(0, 80) << app.child->stderr_text();
    EXPECT_EQ(json::parse(line), row.answer) << row.line.substr(0, 80);
  }
  EXPECT_TRUE(main_visible(client));
}

// Several clients at once, each answered on its own; events reach every subscriber with
// the payload text the page receives, key order included, and so do answers.
TEST(Process, ControlSocketServesClientsAtOnceAndPassesValuesThrough) {
  SimAppProcess app;
  LineClient first(app.control);
  LineClient second(app.control);
  ASSERT_TRUE(first.connected());
  ASSERT_TRUE(second.connected());
  // The next line, past the accessibility watchdog's periodic state event.
  auto next = [](LineClient& client) {
    for (;;) {
      auto line = client.read_line();
      if (!line.starts_with(R"({"event":"ax-state-event")")) return line;
    }
  };
  // The second client is served while the first stays connected and idle.
  EXPECT_TRUE(main_visible(second));
  EXPECT_EQ(answer_to(first, {{"id", 1}, {"subscribe", true}}), json::parse(R"({"id":1,"resolve":null})"));
  EXPECT_EQ(answer_to(second, {{"id", 1}, {"subscribe", true}}), json::parse(R"({"id":1,"resolve":null})"));
  first.send(R"({"id":2,"sim":"windows","op":"page_emit","args":{"label":"main","name":"ping","payload":{"n":1}}})");
  const std::string event = R"({"event":"ping","target":null,"payload":{"n":1}})";
  EXPECT_EQ(next(first), event);
  EXPECT_EQ(next(first), R"({"id":2,"resolve":null})");
  EXPECT_EQ(next(second), event);
  // The settings answer keeps its record order, as a page sees it.
  second.send(R"({"id":3,"invoke":"get_app_settings"})");
  auto answer = next(second);
  EXPECT_TRUE(answer.starts_with(R"({"id":3,"resolve":{"settings_schema_version":5,"bindings":{)")) << answer;
  EXPECT_EQ(answer_to(first, {{"id", 4}, {"subscribe", false}}), json::parse(R"({"id":4,"resolve":null})"));
  second.send(R"({"id":5,"sim":"windows","op":"page_emit","args":{"label":"main","name":"pong"}})");
  EXPECT_EQ(next(second), R"({"event":"pong","target":null,"payload":null})");
  EXPECT_EQ(next(second), R"({"id":5,"resolve":null})");
  // The unsubscribed client hears only its own answer.
  EXPECT_EQ(answer_to(first, {{"id", 6}, {"state", "windows"}})["id"], 6);
}

// A client that subscribes and then stops reading holds nothing up: the other clients are
// served, it is let go once too much waits for it, and a quit still ends the app while
// another such client is connected.
TEST(Process, AControlClientThatStopsReadingHoldsNothingUp) {
  SimAppProcess app;
  ASSERT_TRUE(app.session->connected());
  auto subscribed_reader = [&app] {
    auto client = std::make_unique<LineClient>(app.control);
    EXPECT_EQ(answer_to(*client, {{"id", 1}, {"subscribe", true}}), json::parse(R"({"id":1,"resolve":null})"));
    return client;
  };
  // Each event carries 1 MiB to every subscriber.
  const json bulk = {{"sim", "windows"},
                     {"op", "page_emit"},
                     {"args", {{"label", "main"}, {"name", "bulk"}, {"payload", std::string(1 << 20, 'x')}}}};
  auto emit_bulk = [&](int times) {
    for (int n = 0; n < times; ++n) {
      ASSERT_EQ(without_id(app.session->ask(bulk, std::chrono::seconds(10))), json({{"resolve", nullptr}}))
          << "event " << n << " of " << times;
    }
  };

  auto stalled = subscribed_reader();
  emit_bulk(40);
  ASSERT_FALSE(HasFailure()) << "the other client waited for the one that does not read";
  std::size_t lines = 0;
  while (!stalled->read_line().empty()) ++lines;
  EXPECT_LT(lines, 20U) << "the client was let go before all the events reached it";
  EXPECT_TRUE(log_comes_to_show(app.home, "control client dropped"));

  auto quiet = subscribed_reader();
  emit_bulk(4);
  ASSERT_FALSE(HasFailure());
  EXPECT_TRUE(app.session->ask({{"state", "windows"}}).contains("resolve"));
  app.child->signal(SIGTERM);
  EXPECT_TRUE(test_support::wait_until([&] { return !app.child->running(); }, {}, std::chrono::seconds(20)))
      << "the quit waited for a client that does not read";
  // Whatever happened, the program may end now.
  quiet.reset();
  EXPECT_EQ(app.child->wait(), 0) << app.child->stderr_text();
  app.session.reset();
  app.child.reset();
}

// A client let go for leaving too much unread takes the requests it had sent along: none
// of them runs after it was let go.
TEST(Process, AControlClientLetGoTakesItsWaitingRequestsAlong) {
  SimAppProcess app;
  ASSERT_TRUE(app.session->connected());
  const std::string copied(1 << 20, 'c');
  ASSERT_TRUE(app.session->ask({{"sim", "pasteboard"}, {"op", "write"}, {"args", {{"text", copied}}}})
                  .contains("resolve"));
  // Each read is answered with 1 MiB the client never reads, so it is let go long before
  // the last read; the write after them all would replace the copied text.
  std::string flood;
  for (int n = 0; n < 40; ++n) flood += json{{"id", n}, {"sim", "pasteboard"}, {"op", "read"}}.dump() + "\n";
  flood += json{{"id", 40}, {"sim", "pasteboard"}, {"op", "write"}, {"args", {{"text", "flooded"}}}}.dump();
  LineClient flooding(app.control);
  ASSERT_TRUE(flooding.connected());
  flooding.send(flood);
  ASSERT_TRUE(log_comes_to_show(app.home, "control client dropped"));
  const json board = app.session->ask({{"sim", "pasteboard"}, {"op", "read"}})["resolve"];
  ASSERT_FALSE(board["items"].empty());
  EXPECT_TRUE(board["items"][0]["text"] == copied) << "a request of the client let go still ran";
}

// The running app answers one command of each group it is built with, the asynchronous
// device list included, and the in-window try drives a dictation through the coordinator
// to the microphone, which this headless run has lost.
TEST(Process, CommandGroupsAnswerAndTheTryReachesTheMicrophone) {
  SimAppProcess app;
  auto& client = *app.session;
  ASSERT_TRUE(client.connected());
  EXPECT_EQ(client.ask({{"sim", "audio"}, {"op", "unplug"}, {"args", {{"id", 1}}}})["resolve"], nullptr);
  const std::string home = app.home.string();
  // The launch task refreshes the account after set-up, on the runtime: with the service
  // out of reach it only warns and settles nothing.
  ASSERT_TRUE(main_visible(client));
  EXPECT_TRUE(log_comes_to_show(app.home, "launch /api/me failed: network"));
  struct Row {
    const char* command;
    json args;
    json answer;
  } rows[] = {
      {"get_app_dir_path", json::object(), {{"resolve", home + "/Library/Application Support/app.mirn.mac"}}},
      {"is_update_checks_locked", json::object(), {{"resolve", true}}},
      {"change_app_language_setting", {{"language", "en"}}, {{"resolve", nullptr}}},
      {"get_last_transcript", json::object(), {{"resolve", nullptr}}},
      {"get_available_microphones",
       json::object(),
       {{"resolve", json::parse(R"([{"index":"default","name":"Default","is_default":true}])")}}},
      {"get_account", json::object(), {{"resolve", json::parse(R"({"me":null,"online":false})")}}},
  };
  for (const auto& row : rows) EXPECT_EQ(app.invoke(row.command, row.args), row.answer) << row.command;
  EXPECT_TRUE(log_text(app.home).contains("mirn api base: https://127.0.0.1:1"));
  EXPECT_EQ(without_id(client.ask({{"subscribe", true}})), json::parse(R"({"resolve":null})"));
  const int tried = client.send({{"invoke", "try_dictation"}, {"args", {{"pressed", true}}}});
  // The answer and the error may come in either order.
  EXPECT_EQ(client.answer(tried)["resolve"], nullptr) << app.child->stderr_text();
  ASSERT_TRUE(client.wait_event("recording-error")) << app.child->stderr_text();
  const json error = client.events("recording-error").front();
  EXPECT_EQ(error["error_type"], "no_input_device") << error;
  EXPECT_EQ(app.invoke("is_recording")["resolve"], false);
}

}  // namespace

// keys.press / keys.release drive one physical key of the simulated session by its
// shortcut name; nothing in a fresh headless run swallows keys.
TEST(Process, KeyOperationsPressAndReleaseNamedKeys) {
  SimAppProcess app;
  ASSERT_TRUE(app.session->connected());
  // The session numbers its requests from 1 in the order they are sent.
  auto keys = [&](int, const std::string& op, const json& args) {
    return app.session->ask({{"sim", "keys"}, {"op", op}, {"args", args}});
  };
  EXPECT_EQ(keys(1, "press", {{"key", "option_right"}}), json::parse(R"({"id":1,"resolve":{"delivered":true}})"));
  EXPECT_EQ(keys(2, "press", {{"key", "Space"}}), json::parse(R"({"id":2,"resolve":{"delivered":true}})"));
  EXPECT_EQ(keys(3, "release", {{"key", "space"}}), json::parse(R"({"id":3,"resolve":{"delivered":true}})"));
  EXPECT_EQ(keys(4, "release", {{"key", "alt_right"}}), json::parse(R"({"id":4,"resolve":{"delivered":true}})"));
  EXPECT_EQ(keys(5, "press", {{"key", "mouse4"}}), json::parse(R"({"id":5,"resolve":{"delivered":true}})"));
  EXPECT_EQ(keys(6, "press", {{"key", "lmeta"}}), json::parse(R"({"id":6,"reject":"Unknown key: lmeta"})"));
  EXPECT_EQ(keys(7, "press", {{"key", "ctrl+k"}}),
            json::parse(R"({"id":7,"reject":"Invalid hotkey format: not one physical key: 'ctrl+k'"})"));
  EXPECT_EQ(keys(8, "release", json::object()), json::parse(R"({"id":8,"reject":"key must be a string"})"));
}

// The simulated desktop of the running program: a focused field the user types in and a
// pasteboard the user copies to, as delivery sees them.
TEST(Process, DesktopAndPasteboardOperationsDriveTheSimulatedDesktop) {
  SimAppProcess app;
  auto& client = *app.session;
  ASSERT_TRUE(client.connected());
  auto sim = [&client](int, const std::string& facility, const std::string& op, const json& args) {
    return client.ask({{"sim", facility}, {"op", op}, {"args", args}});
  };
  EXPECT_EQ(sim(1, "desktop", "focus", {{"bundle_id", "com.example.notes"}, {"pid", 501}, {"role", "text"}})["resolve"],
            nullptr);
  EXPECT_EQ(sim(2, "pasteboard", "write", {{"text", "ของฉัน"}})["resolve"], nullptr);
  EXPECT_EQ(sim(3, "desktop", "type", {{"text", "Hello "}})["resolve"], nullptr);
  EXPECT_EQ(sim(4, "desktop", "field", json::object())["resolve"],
            (json{{"bundle_id", "com.example.notes"}, {"role", "text"}, {"value", "Hello "}, {"caret", 6}}));
  const json board = sim(5, "pasteboard", "read", json::object())["resolve"];
  EXPECT_EQ(board["items"], (json::array({{{"type", "public.utf8-plain-text"}, {"text", "ของฉัน"}}})));
  EXPECT_TRUE(board["change_count"].is_number_integer());

  EXPECT_EQ(sim(6, "desktop", "focus", {{"bundle_id", 7}, {"pid", 501}})["reject"], "bundle_id must be a string");
  EXPECT_EQ(sim(7, "desktop", "focus", {{"bundle_id", "a"}, {"pid", 1}, {"role", "button"}})["reject"],
            "role must be text, secure or none");
  EXPECT_EQ(sim(8, "desktop", "focus", {{"bundle_id", "com.example.bank"}, {"pid", 502}, {"role", "secure"}})["resolve"],
            nullptr);
  EXPECT_EQ(sim(9, "desktop", "field", json::object())["resolve"]["role"], "secure");

  // Without a known latest text, paste-last tells the user and touches nothing.
  EXPECT_EQ(sim(10, "desktop", "focus", {{"bundle_id", "com.example.notes"}, {"pid", 501}, {"value", "kept"}})["resolve"],
            nullptr);
  EXPECT_EQ(client.ask({{"invoke", "paste_last_transcript"}})["reject"], "ยังไม่มีข้อความล่าสุด");
  EXPECT_EQ(sim(12, "desktop", "field", json::object())["resolve"]["value"], "kept");
  EXPECT_EQ(sim(13, "pasteboard", "read", json::object())["resolve"]["items"], board["items"]);

  // The delivery settings commands and the synthesiser's initialisation are installed.
  EXPECT_EQ(client.ask({{"invoke", "get_available_typing_tools"}})["resolve"], json::array({"auto"}));
  EXPECT_EQ(client.ask({{"invoke", "initialize_enigo"}})["resolve"], nullptr);
}

// A dictation's text is in the history; paste-last puts it into the focused field of the
// application in front, and the user's clipboard is the same afterwards.
TEST(Process, PasteLastLandsTheLatestTextInTheFocusedFieldAndKeepsTheClipboard) {
  SimAppProcess app({.before_start = [](const std::filesystem::path& home) {
    ASSERT_TRUE(seed_history(home / "Library/Application Support/app.mirn.mac", "สวัสดีครับ dictated"));
  }});
  auto& client = *app.session;
  ASSERT_TRUE(client.connected());
  auto sim = [&client](int, const std::string& facility, const std::string& op, const json& args) {
    return client.ask({{"sim", facility}, {"op", op}, {"args", args}});
  };
  ASSERT_EQ(sim(1, "desktop", "focus", {{"bundle_id", "com.example.notes"}, {"pid", 501}, {"value", "Dear "}})["resolve"],
            nullptr);
  ASSERT_EQ(sim(2, "pasteboard", "write", {{"text", "ของฉัน"}})["resolve"], nullptr);
  const json before = sim(3, "pasteboard", "read", json::object())["resolve"]["items"];

  EXPECT_EQ(client.ask({{"invoke", "paste_last_transcript"}})["resolve"], nullptr);
  // The paste waits 250 ms for the window to get out of the way; the restore follows the
  // target's read by 200 ms.
  json field;
  json board;
  test_support::wait_until(
      [&] {
        field = sim(5, "desktop", "field", json::object())["resolve"];
        board = sim(6, "pasteboard", "read", json::object())["resolve"]["items"];
        return field["value"] == "Dear สวัสดีครับ dictated" && board == before;
      },
      {}, std::chrono::seconds(30), std::chrono::milliseconds(20));
  EXPECT_EQ(field["value"], "Dear สวัสดีครับ dictated");
  EXPECT_EQ(board, before);
}

// The capsule in the running app: created where the simulated display and pointer put it,
// its setting commands stored, its copy command answering from the capsule page.
TEST(Process, CapsuleIsPlacedOnTheDisplayAndAnswersItsCommands) {
  SimAppProcess app;
  auto& client = *app.session;
  ASSERT_TRUE(client.connected());
  ASSERT_TRUE(main_visible(client));
  // One 1440 × 900 display: centred, 15 points above the bottom, not shown yet.
  auto capsule = client.ask({{"sim", "panels"}, {"op", "capsule"}});
  EXPECT_EQ(capsule["resolve"],
            json::parse(R"({"frame":{"x":553.5,"y":15.0,"width":333.0,"height":65.0},"ordered_in":false,"level":25})"));
  EXPECT_EQ(without_id(client.ask({{"invoke", "copy_capsule_text"}, {"as", "recording_overlay"}})),
            json::parse(R"({"resolve":false})"));
  EXPECT_EQ(app.invoke("change_overlay_position_setting", {{"position", "top"}}), json::parse(R"({"resolve":null})"));
  EXPECT_EQ(client.ask({{"invoke", "get_app_settings"}})["resolve"]["overlay_position"], "top");
  EXPECT_EQ(without_id(client.ask({{"sim", "screens"}, {"op", "pointer"}, {"args", {{"x", "left"}}}})),
            json::parse(R"({"reject":"x must be a number"})"));
}

namespace {

// A WAV file of a 440 Hz tone: 16-bit PCM, or 32-bit float, or 8-bit (which the feed refuses).
void write_tone_wav(const std::filesystem::path& path, std::uint32_t rate, std::uint16_t channels,
                    std::uint16_t bits, double seconds) {
  const std::uint32_t frames = static_cast<std::uint32_t>(rate * seconds);
  const std::uint16_t format = bits == 32 ? 3 : 1;
  const std::uint32_t data = frames * channels * (bits / 8);
  std::string out = "RIFF";
  auto u32 = [&out](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto u16 = [&out](std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
  };
  u32(36 + data);
  out += "WAVEfmt ";
  u32(16);
  u16(format);
  u16(channels);
  u32(rate);
  u32(rate * channels * (bits / 8));
  u16(static_cast<std::uint16_t>(channels * (bits / 8)));
  u16(bits);
  out += "data";
  u32(data);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const double v = 0.8 * std::sin(2 * M_PI * 440.0 * i / rate);
    for (std::uint16_t c = 0; c < channels; ++c) {
      if (bits == 16) {
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 32767)));
      } else if (bits == 32) {
        const float f = static_cast<float>(v);
        std::uint32_t raw = 0;
        std::memcpy(&raw, &f, sizeof(raw));
        u32(raw);
      } else {
        out.push_back(static_cast<char>(128 + static_cast<int>(v * 127)));
      }
    }
  }
  std::ofstream(path, std::ios::binary) << out;
}

}  // namespace

// The simulated microphone and network of a headless run, driven through the control
// socket: the device list, audio fed to the microphone reaching the running recording
// (its level meter moves), unplugging, and the network switch.
TEST(Process, SimulatedMicrophoneAndNetworkOperations) {
  SimAppProcess app;
  auto& client = *app.session;
  ASSERT_TRUE(client.connected());
  auto sim = [&](const std::string& facility, const std::string& op, const json& args) {
    return without_id(client.ask({{"sim", facility}, {"op", op}, {"args", args}}));
  };
  EXPECT_EQ(sim("audio", "devices", json::object()),
            json::parse(R"({"resolve":{"inputs":[{"id":1,"name":"Simulated Microphone"}],)"
                        R"("outputs":[{"id":2,"name":"Simulated Speakers"}],"default_input":1,"default_output":2}})"));

  const auto tone = app.dir.path() / "tone.wav";
  const auto float_tone = app.dir.path() / "tone-f32.wav";
  const auto byte_tone = app.dir.path() / "tone-u8.wav";
  write_tone_wav(tone, 44'100, 2, 16, 1.0);
  write_tone_wav(float_tone, 16'000, 1, 32, 0.5);
  write_tone_wav(byte_tone, 16'000, 1, 8, 0.5);
  // Nobody ever writes into it: a read that waited would stall the app's main thread.
  const auto pipe = app.dir.path() / "pipe.wav";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  struct Case {
    json args;
    json answer;
  } cases[] = {
      {{{"wav", float_tone.string()}}, {{"resolve", {{"samples", 8'000}}}}},
      {{{"wav", "tone.wav"}}, {{"reject", "wav must be an absolute path"}}},
      {{{"wav", (app.dir.path() / "missing.wav").string()}},
       {{"reject", "cannot open " + (app.dir.path() / "missing.wav").string()}}},
      {{{"wav", pipe.string()}}, {{"reject", "cannot open " + pipe.string()}}},
      {{{"wav", byte_tone.string()}}, {{"reject", "WAV must be 16-bit PCM or 32-bit float"}}},
      {{{"file", tone.string()}}, {{"reject", "wav must be a string"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(sim("audio", "feed", c.args), c.answer) << c.args;

  // A recording in progress hears the fed tone: the capsule's level bars rise.
  EXPECT_EQ(client.ask({{"subscribe", true}})["resolve"], nullptr);
  EXPECT_EQ(app.invoke("try_dictation", {{"pressed", true}})["resolve"], nullptr);
  EXPECT_EQ(sim("audio", "feed", {{"wav", tone.string()}}), json::parse(R"({"resolve":{"samples":88200}})"));
  EXPECT_TRUE(client.wait([](const json& line) {
    if (test_support::event_name(line) != "mic-level") return false;
    bool loud = false;
    for (const auto& level : line["payload"]) loud |= level.get<double>() > 0.1;
    return loud;
  })) << app.child->stderr_text();
  (void)app.invoke("try_dictation", {{"pressed", false}});

  EXPECT_EQ(sim("network", "set", {{"online", false}}), json::parse(R"({"resolve":null})"));
  EXPECT_EQ(sim("network", "set", {{"online", "no"}}), json::parse(R"({"reject":"online must be a boolean"})"));
  EXPECT_EQ(sim("audio", "unplug", {{"id", "1"}}), json::parse(R"({"reject":"id must be a device id"})"));
  EXPECT_EQ(sim("audio", "unplug", {{"id", 1}}), json::parse(R"({"resolve":null})"));
  EXPECT_EQ(sim("audio", "devices", json::object()),
            json::parse(R"({"resolve":{"inputs":[],"outputs":[{"id":2,"name":"Simulated Speakers"}],)"
                        R"("default_input":null,"default_output":2}})"));
  EXPECT_EQ(sim("audio", "feed", {{"wav", tone.string()}}), json::parse(R"({"reject":"no default input"})"));
}

// The next event of that name after the first `looked` lines whose payload has `fields`;
// null when none came in time. `looked` moves past it.
json next_event(ControlSession& session, std::size_t& looked, const std::string& name,
                const json& fields = json::object()) {
  json found;
  std::size_t index = 0;
  session.wait([&](const json& message) {
    if (index++ < looked) return false;
    looked = index;
    if (test_support::event_name(message) != name) return false;
    for (const auto& [key, value] : fields.items()) {
      if (!message["payload"].contains(key) || message["payload"][key] != value) return false;
    }
    found = message;
    return true;
  });
  return found;
}

// The running app watches the Accessibility grant and secure keyboard entry from start to
// exit: a withdrawn grant reaches the pages and the user, and a stuck stretch of secure
// entry is reported with its holder.
TEST(Process, TheGrantAndSecureEntryAreWatchedWhileTheAppRuns) {
  SimAppProcess app;
  auto& client = *app.session;
  ASSERT_TRUE(client.connected());
  auto sim = [&client](int, const std::string& facility, const std::string& op, const json& args) {
    return client.ask({{"sim", facility}, {"op", op}, {"args", args}});
  };
  auto invoke = [&client](const std::string& command, const json& args = json::object()) {
    return client.ask({{"invoke", command}, {"args", args}});
  };
  std::size_t looked = 0;
  ASSERT_EQ(client.ask({{"subscribe", true}})["resolve"], nullptr);
  EXPECT_EQ(invoke("get_ax_state")["resolve"], json::parse(R"({"trusted":true})"));
  EXPECT_EQ(invoke("get_secure_input_status")["resolve"],
            json::parse(R"({"enabled":false,"sustained":false,"culprit_pid":null,"culprit_name":null,)"
                        R"("fallback_active":false,"covered_bindings":[],"degraded_bindings":[],)"
                        R"("uncovered_bindings":[],"recorder_blocked":false})"));

  // Withdrawn only once the watchdog has seen the grant: withdrawn before its first look,
  // there would be no grant to lose.
  ASSERT_TRUE(log_comes_to_show(app.home, "accessibility trusted=true (Initial)"));
  ASSERT_EQ(sim(4, "permissions", "accessibility", {{"trusted", false}})["resolve"], nullptr);
  // The watchdog's first poll may come after the subscription: its event says trusted.
  ASSERT_NE(next_event(client, looked, "ax-state-event", {{"trusted", false}}), nullptr);
  EXPECT_EQ(invoke("get_ax_state")["resolve"], json::parse(R"({"trusted":false})"));
  ASSERT_EQ(sim(51, "permissions", "accessibility", {{"trusted", true}})["resolve"], nullptr);
  ASSERT_NE(next_event(client, looked, "ax-state-event", {{"trusted", true}}), nullptr);

  // A keyed binding to cover while secure entry is stuck.
  EXPECT_EQ(invoke("initialize_shortcuts")["resolve"], nullptr);
  EXPECT_EQ(invoke("change_notes_hotkey_enabled_setting", {{"enabled", true}})["resolve"], nullptr);
  ASSERT_EQ(sim(8, "process", "script",
                {{"path", "/usr/sbin/ioreg"}, {"stdout", "| \"kCGSSessionSecureInputPID\"=4242,\"x\"=1\n"}})["resolve"],
            nullptr);
  ASSERT_EQ(sim(9, "process", "script", {{"path", "/bin/ps"}, {"stdout", "/Applications/Vault.app/Contents/MacOS/Vault\n"}})
                ["resolve"],
            nullptr);
  ASSERT_EQ(sim(10, "secure_input", "set", {{"enabled", true}})["resolve"], nullptr);
  // Recording a key is refused at once, and the pages hear why.
  EXPECT_EQ(invoke("start_olvo_keys_recording", {{"bindingId", "transcribe"}})["reject"], "secure-input-active");
  // (Setting the shortcuts up reported the status too.)
  auto refused = next_event(client, looked, "secure-input-changed", {{"recorder_blocked", true}});
  EXPECT_EQ(refused["payload"]["enabled"], true);
  EXPECT_EQ(refused["payload"]["sustained"], false);
  auto stuck = next_event(client, looked, "secure-input-changed", {{"sustained", true}});
  EXPECT_EQ(stuck["payload"]["culprit_pid"], 4242);
  EXPECT_EQ(stuck["payload"]["culprit_name"], "Vault");
  EXPECT_EQ(stuck["payload"]["covered_bindings"], json::array({"open_notes"}));
  EXPECT_EQ(stuck["payload"]["fallback_active"], true);
  ASSERT_EQ(sim(12, "secure_input", "set", {{"enabled", false}})["resolve"], nullptr);
  auto ended = next_event(client, looked, "secure-input-changed", {{"enabled", false}});
  EXPECT_EQ(ended["payload"]["enabled"], false);
  EXPECT_EQ(ended["payload"]["sustained"], false);
  EXPECT_EQ(ended["payload"]["recorder_blocked"], false);
  EXPECT_EQ(ended["payload"]["covered_bindings"], json::array());

  bool noticed = false;
  for (const auto& message : client.lines()) {
    if (message.contains("notification")) {
      noticed = message["notification"]["body"] ==
                "มิรนยังใช้ในแอปอื่นไม่ได้ — เปิดสิทธิ์ Accessibility ให้ mirn อีกครั้ง";
    }
  }
  EXPECT_TRUE(noticed);
  EXPECT_TRUE(main_visible(client));
  app.stop();
  auto log = log_text(app.home);
  EXPECT_NE(log.find("secure-input monitor started"), std::string::npos);
  EXPECT_NE(log.find("accessibility trusted=false (Revoked)"), std::string::npos);
  EXPECT_NE(log.find("SecureInput ENABLED (held by pid 4242 'Vault')"), std::string::npos);
}

// Without a home folder there is no data folder: the app still starts, says once in its
// log that history is not kept, and tells the main window when it asks.
TEST(Process, WithoutADataFolderTheAppRunsAndSaysOnceThatHistoryIsNotKept) {
  const std::string notice = "No application data folder: dictations are not kept in history this run";
  struct Row {
    const char* name;
    bool home;
    bool available;
    std::size_t notices;
  };
  for (const auto& row : {Row{"home set", true, true, 0}, Row{"no home", false, false, 1}}) {
    SimAppProcess h({.start = false});
    auto env = h.environment();
    if (!row.home) env.erase("HOME");
    const auto out = h.dir.path() / "out";
    ChildProcess child({MIRN_EXE}, env, h.dir.path() / "err", out);
    ASSERT_TRUE(child.wait_for_file(h.control, std::chrono::seconds(20))) << row.name << child.stderr_text();
    ControlSession client(h.control);
    ASSERT_TRUE(client.connected()) << row.name;
    EXPECT_TRUE(main_visible(client)) << row.name;
    auto asked = client.invoke("is_history_storage_available");
    EXPECT_EQ(asked["resolve"], row.available) << row.name << asked.dump();
    // A history call of the run adds no second notice.
    client.invoke("get_history_entries");
    child.signal(SIGTERM);
    EXPECT_EQ(child.wait(), 0) << row.name << child.stderr_text();
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    const auto log = text.str();
    std::size_t count = 0;
    for (auto at = log.find(notice); at != std::string::npos; at = log.find(notice, at + 1)) ++count;
    EXPECT_EQ(count, row.notices) << row.name << log;
  }
}

// The Debug page's live log numbers levels from 1 trace to 5 error; each line it gets
// carries the level its own text names.
TEST(Process, TheLiveLogCarriesEachLinesLevelInThePagesNumbering) {
  const std::map<std::string, int> page_level = {
      {"[TRACE]", 1}, {"[DEBUG]", 2}, {"[INFO]", 3}, {"[WARN]", 4}, {"[ERROR]", 5}};
  SimAppProcess app;
  auto& client = *app.session;
  ASSERT_TRUE(client.connected());
  ASSERT_EQ(client.ask({{"subscribe", true}})["resolve"], nullptr);
  ASSERT_EQ(client.invoke("set_log_level", {{"level", "trace"}})["resolve"], nullptr);
  ASSERT_EQ(client.invoke("change_debug_mode_setting", {{"enabled", true}})["resolve"], nullptr);
  client.invoke("cancel_operation");  // an INFO record
  std::set<int> seen;
  auto named = [&](const json& line) {
    if (test_support::event_name(line) != "log://log") return false;
    const auto text = line["payload"]["message"].get<std::string>();
    for (const auto& [name, level] : page_level) {
      if (text.contains(name)) seen.insert(level);
    }
    return seen.size() >= 2;
  };
  ASSERT_TRUE(client.wait(named)) << json(client.lines()).dump();
  for (const auto& payload : client.events("log://log")) {
    const auto text = payload["message"].get<std::string>();
    int expected = 0;
    for (const auto& [name, level] : page_level) {
      if (text.contains(name)) expected = level;
    }
    EXPECT_EQ(payload["level"], expected) << text;
  }
}
