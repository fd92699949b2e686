// The dictation key of the built program, pressed through the control socket, reaches the
// coordinator and starts a dictation with either hotkey backend; the binding commands
// answer the page.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/child_process.hpp"
#include "support/control_answer.hpp"
#include "support/sim_app_env.hpp"
#include "support/temp_dir.hpp"

namespace {

using nlohmann::json;
using test_support::answer_to;
using test_support::ChildProcess;
using test_support::LineClient;

struct ShortcutRun {
  ShortcutRun() {
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    child = std::make_unique<ChildProcess>(
        std::vector<std::string>{MIRN_EXE},
        test_support::sim_app_env({.home = home, .runtime = runtime, .control = control}), dir.path() / "app.err");
    EXPECT_TRUE(child->wait_for_file(control, std::chrono::seconds(20))) << child->stderr_text();
    client = std::make_unique<LineClient>(control);
  }
  ~ShortcutRun() {
    child->signal(SIGTERM);
    EXPECT_EQ(child->wait(), 0) << child->stderr_text();
  }

  json invoke(const std::string& command, const json& args = json::object()) {
    return answer_to(*client, {{"id", ++id}, {"invoke", command}, {"args", args}}, &seen);
  }
  bool key(const std::string& op, const std::string& name) {
    auto answer = answer_to(*client, {{"id", ++id}, {"sim", "keys"}, {"op", op}, {"args", {{"key", name}}}}, &seen);
    return answer["resolve"]["delivered"].get<bool>();
  }
  // A dictation started by the key: it records, or (without a microphone in this headless
  // run) it reports the missing microphone to the pages.
  bool dictation_started() {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < bound) {
      if (invoke("is_recording")["resolve"] == true) return true;
      for (const auto& line : seen) {
        if (line.value("event", "") == "recording-error") return true;
      }
    }
    return false;
  }

  // Whether the global shortcuts come to hold the bare Escape (or to let it go), bounded.
  bool eventually_holds_escape(bool held) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < bound) {
      auto answer = answer_to(*client, {{"id", ++id}, {"sim", "keys"}, {"op", "shortcuts"}}, &seen);
      bool holds = false;
      for (const auto& hotkey : answer["resolve"]) {
        if (hotkey["key_code"] == ESCAPE_CODE && hotkey["modifiers"] == 0) holds = true;
      }
      if (holds == held) return true;
    }
    return false;
  }
  static constexpr int ESCAPE_CODE = 0x35;

  // The release ends the recording once the stop task has taken the extra buffer.
  bool recording_ended() {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < bound) {
      if (invoke("is_recording")["resolve"] == false) return true;
    }
    return false;
  }

  test_support::TempDir dir;
  std::filesystem::path home = dir.path() / "home";
  std::filesystem::path runtime = dir.path() / "run";
  std::filesystem::path control = dir.path() / "control.sock";
  std::unique_ptr<ChildProcess> child;
  std::unique_ptr<LineClient> client;
  std::vector<json> seen;
  int id = 0;
};

bool saw_event(const std::vector<json>& seen, const std::string& name) {
  for (const auto& line : seen) {
    if (line.value("event", "") == name) return true;
  }
  return false;
}

TEST(ShortcutProcess, TheDictationKeyStartsADictationWithTheOwnEngine) {
  ShortcutRun run;
  ASSERT_TRUE(run.client->connected());
  EXPECT_EQ(answer_to(*run.client, {{"id", 0}, {"subscribe", true}})["resolve"], nullptr);
  EXPECT_EQ(run.invoke("change_shortcut_activation_setting", {{"activation", "push_to_talk"}})["resolve"], nullptr);
  EXPECT_EQ(run.invoke("initialize_shortcuts")["resolve"], nullptr);
  EXPECT_FALSE(run.key("press", "option_right"));  // swallowed: the frontmost app never sees it
  EXPECT_TRUE(run.dictation_started()) << run.child->stderr_text();
  run.key("release", "option_right");
  EXPECT_TRUE(run.recording_ended()) << run.child->stderr_text();

  EXPECT_EQ(run.invoke("check_hotkey", {{"binding", "a"}})["resolve"],
            json::parse(R"({"normalized":"a","verdict":"reject","code":"typing-key"})"));
  EXPECT_EQ(run.invoke("change_binding", {{"id", "paste_last"}, {"binding", "option_right"}})["reject"], "hotkey:in-use");
  EXPECT_EQ(run.invoke("reset_binding", {{"id", "nope"}})["reject"], "Binding with id 'nope' not found");
  EXPECT_EQ(run.invoke("get_keyboard_implementation")["resolve"], "olvo_keys");

  EXPECT_EQ(run.invoke("start_olvo_keys_recording", {{"bindingId", "transcribe"}})["resolve"], nullptr);
  EXPECT_TRUE(run.key("press", "k"));
  run.key("release", "k");
  // The recording thread forwards the keys on its own turns; requests let them arrive.
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!saw_event(run.seen, "olvo-keys-event") && std::chrono::steady_clock::now() < bound) {
    run.invoke("get_keyboard_implementation");
  }
  for (const auto& line : run.seen) {
    if (line.value("event", "") != "olvo-keys-event") continue;
    EXPECT_EQ(line["payload"], json::parse(R"({"modifiers":[],"key":"k","is_key_down":true,"hotkey_string":"k"})"));
    break;
  }
  EXPECT_TRUE(saw_event(run.seen, "olvo-keys-event"));
  EXPECT_EQ(run.invoke("stop_olvo_keys_recording")["resolve"], nullptr);
}

TEST(ShortcutProcess, TheDictationKeyStartsADictationWithTheFrameworkBackend) {
  ShortcutRun run;
  ASSERT_TRUE(run.client->connected());
  EXPECT_EQ(answer_to(*run.client, {{"id", 0}, {"subscribe", true}})["resolve"], nullptr);
  EXPECT_EQ(run.invoke("change_shortcut_activation_setting", {{"activation", "push_to_talk"}})["resolve"], nullptr);
  EXPECT_EQ(run.invoke("initialize_shortcuts")["resolve"], nullptr);
  EXPECT_EQ(run.invoke("change_keyboard_implementation_setting", {{"implementation", "gtk"}})["resolve"],
            json::parse(R"({"success":true,"reset_bindings":["transcribe"]})"));
  EXPECT_TRUE(saw_event(run.seen, "settings-changed"));
  auto changed = run.invoke("change_binding", {{"id", "transcribe"}, {"binding", "ctrl+option+d"}});
  EXPECT_EQ(changed["resolve"]["success"], true) << changed;
  EXPECT_TRUE(run.key("press", "ctrl_left"));
  EXPECT_TRUE(run.key("press", "option_left"));
  EXPECT_FALSE(run.key("press", "d"));  // claimed by the global shortcut
  EXPECT_TRUE(run.dictation_started()) << run.child->stderr_text();
  run.key("release", "d");
  EXPECT_EQ(run.invoke("start_olvo_keys_recording", {{"bindingId", "transcribe"}})["reject"],
            "olvo-keys is not the active keyboard implementation");
}

// With the framework backend the Escape a dictation took is given back when it ends, even
// after the cancel binding changed while it ran: applications get their Escape again.
TEST(ShortcutProcess, TheEscapeADictationTookIsGivenBackAfterTheCancelBindingChanged) {
  ShortcutRun run;
  ASSERT_TRUE(run.client->connected());
  EXPECT_EQ(answer_to(*run.client, {{"id", 0}, {"subscribe", true}})["resolve"], nullptr);
  EXPECT_EQ(run.invoke("change_shortcut_activation_setting", {{"activation", "push_to_talk"}})["resolve"], nullptr);
  EXPECT_EQ(run.invoke("initialize_shortcuts")["resolve"], nullptr);
  run.invoke("change_keyboard_implementation_setting", {{"implementation", "gtk"}});
  ASSERT_EQ(run.invoke("change_binding", {{"id", "transcribe"}, {"binding", "ctrl+option+d"}})["resolve"]["success"],
            true);
  run.key("press", "ctrl_left");
  run.key("press", "option_left");
  run.key("press", "d");
  run.key("release", "option_left");
  run.key("release", "ctrl_left");
  ASSERT_TRUE(run.dictation_started()) << run.child->stderr_text();
  // The dictation's Escape is registered by a task of its own.
  ASSERT_TRUE(run.eventually_holds_escape(true));
  EXPECT_EQ(run.invoke("change_binding", {{"id", "cancel"}, {"binding", "f6"}})["resolve"]["success"], true);
  run.key("release", "d");
  ASSERT_TRUE(run.recording_ended()) << run.child->stderr_text();
  EXPECT_TRUE(run.eventually_holds_escape(false));
  EXPECT_TRUE(run.key("press", "escape"));
  run.key("release", "escape");
}

// The simulated desktop answers what the fn key does through its preference tool.
TEST(ShortcutProcess, WhatTheFnKeyDoesComesFromThePreferenceTool) {
  ShortcutRun run;
  ASSERT_TRUE(run.client->connected());
  EXPECT_EQ(run.invoke("get_fn_usage_type")["resolve"], nullptr);  // no tool to ask
  json script = {{"id", ++run.id},
                 {"sim", "process"},
                 {"op", "script"},
                 {"args", {{"path", "/usr/bin/defaults"}, {"stdout", "2\n"}}}};
  EXPECT_EQ(answer_to(*run.client, script, &run.seen)["resolve"], nullptr);
  EXPECT_EQ(run.invoke("get_fn_usage_type")["resolve"], 2);
}

// The names of the program's threads but its main one, from the system's view of it.
std::vector<std::string> thread_names(pid_t pid) {
  std::vector<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    if (task.path().filename() == std::to_string(pid)) continue;
    std::ifstream comm(task.path() / "comm");
    std::string name;
    // A thread that ended since the listing has no name left to read.
    if (std::getline(comm, name)) names.push_back(name);
  }
  return names;
}

// Every thread of the running program says what it is, with the engine, a dictation and
// a key recording under way.
TEST(ShortcutProcess, EveryThreadIsNamed) {
  ShortcutRun run;
  ASSERT_TRUE(run.client->connected());
  EXPECT_EQ(answer_to(*run.client, {{"id", 0}, {"subscribe", true}})["resolve"], nullptr);
  EXPECT_EQ(run.invoke("initialize_shortcuts")["resolve"], nullptr);
  run.key("press", "option_right");
  EXPECT_TRUE(run.dictation_started()) << run.child->stderr_text();
  EXPECT_EQ(run.invoke("start_olvo_keys_recording", {{"bindingId", "transcribe"}})["resolve"], nullptr);
  // WebKit's JavaScript engine, linked into the program, starts one helper thread of its
  // own while loading; it carries the program's name. Every other thread is ours. A thread
  // names itself as its first step, so one just started may still carry the program's name
  // for a moment: look again until that passes, and fail on one that never names itself.
  const auto unnamed_in = [](const std::vector<std::string>& names) {
    return static_cast<std::size_t>(std::count(names.begin(), names.end(), std::string("mirn")));
  };
  auto names = thread_names(run.child->pid());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (unnamed_in(names) > 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    names = thread_names(run.child->pid());
  }
  EXPECT_GT(names.size(), 5u);
  for (const auto& name : names) {
    if (name != "mirn") {
      EXPECT_TRUE(name.starts_with("mirn-")) << name;
    }
  }
  EXPECT_LE(unnamed_in(names), 1u);
  EXPECT_EQ(run.invoke("stop_olvo_keys_recording")["resolve"], nullptr);
  run.key("release", "option_right");
}

// Every hotkey command answers for itself now.
TEST(ShortcutProcess, NoHotkeyCommandIsLeftUnanswered) {
  ShortcutRun run;
  ASSERT_TRUE(run.client->connected());
  const std::pair<const char*, json> commands[] = {
      {"initialize_shortcuts", json::object()},
      {"suspend_all_bindings", json::object()},
      {"resume_all_bindings", json::object()},
      {"change_hold_threshold_ms_setting", {{"ms", 250}}},
      {"change_notes_hotkey_enabled_setting", {{"enabled", true}}},
      {"get_fn_usage_type", json::object()},
      {"retry_hotkey", json::object()},
      {"stop_olvo_keys_recording", json::object()},
      {"reset_binding", {{"id", "transcribe"}}},
  };
  for (const auto& [command, args] : commands) {
    auto answer = run.invoke(command, args);
    EXPECT_TRUE(answer.contains("resolve")) << command << ": " << answer;
  }
  EXPECT_EQ(run.invoke("get_app_settings")["resolve"].is_null(), false);
}

}  // namespace
