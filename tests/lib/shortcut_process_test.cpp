// The dictation key of the built program, pressed through the control socket, reaches the
// coordinator and starts a dictation with either hotkey backend; the binding commands
// answer the page.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/sim_app_process.hpp"
#include "support/wait.hpp"

namespace {

using nlohmann::json;

// Only fails a broken test: the app answers far sooner on any machine.
constexpr std::chrono::seconds LIMIT{20};

struct ShortcutRun : test_support::SimAppProcess {
  bool saw_event(const std::string& name) const { return !session->events(name).empty(); }
  bool key(const std::string& op, const std::string& name) {
    auto answer = session->ask({{"sim", "keys"}, {"op", op}, {"args", {{"key", name}}}});
    return answer["resolve"]["delivered"].get<bool>();
  }
  // A dictation started by the key: it records, or (without a microphone in this headless
  // run) it reports the missing microphone to the pages.
  bool dictation_started() {
    return test_support::wait_until([&] { return invoke("is_recording")["resolve"] == true || saw_event("recording-error"); },
                                    {}, LIMIT);
  }

  // Whether the global shortcuts come to hold the bare Escape (or to let it go), bounded.
  bool eventually_holds_escape(bool held) {
    return test_support::wait_until(
        [&] {
          auto answer = session->ask({{"sim", "keys"}, {"op", "shortcuts"}});
          bool holds = false;
          for (const auto& hotkey : answer["resolve"]) {
            if (hotkey["key_code"] == ESCAPE_CODE && hotkey["modifiers"] == 0) holds = true;
          }
          return holds == held;
        },
        {}, LIMIT);
  }
  static constexpr int ESCAPE_CODE = 0x35;

  // The release ends the recording once the stop task has taken the extra buffer.
  bool recording_ended() {
    return test_support::wait_until([&] { return invoke("is_recording")["resolve"] == false; }, {}, LIMIT);
  }
};

TEST(ShortcutProcess, TheDictationKeyStartsADictationWithTheOwnEngine) {
  ShortcutRun run;
  ASSERT_TRUE(run.session->connected());
  EXPECT_EQ(run.session->ask({{"subscribe", true}})["resolve"], nullptr);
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
  // The recording thread forwards the keys on its own turns.
  EXPECT_TRUE(run.session->wait_event("olvo-keys-event", std::chrono::seconds(10)));
  const auto keys = run.session->events("olvo-keys-event");
  if (!keys.empty()) {
    EXPECT_EQ(keys.front(), json::parse(R"({"modifiers":[],"key":"k","is_key_down":true,"hotkey_string":"k"})"));
  }
  EXPECT_EQ(run.invoke("stop_olvo_keys_recording")["resolve"], nullptr);
}

TEST(ShortcutProcess, TheDictationKeyStartsADictationWithTheFrameworkBackend) {
  ShortcutRun run;
  ASSERT_TRUE(run.session->connected());
  EXPECT_EQ(run.session->ask({{"subscribe", true}})["resolve"], nullptr);
  EXPECT_EQ(run.invoke("change_shortcut_activation_setting", {{"activation", "push_to_talk"}})["resolve"], nullptr);
  EXPECT_EQ(run.invoke("initialize_shortcuts")["resolve"], nullptr);
  EXPECT_EQ(run.invoke("change_keyboard_implementation_setting", {{"implementation", "gtk"}})["resolve"],
            json::parse(R"({"success":true,"reset_bindings":["transcribe"]})"));
  EXPECT_TRUE(run.saw_event("settings-changed"));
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
  ASSERT_TRUE(run.session->connected());
  EXPECT_EQ(run.session->ask({{"subscribe", true}})["resolve"], nullptr);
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
  ASSERT_TRUE(run.session->connected());
  EXPECT_EQ(run.invoke("get_fn_usage_type")["resolve"], nullptr);  // no tool to ask
  json script = {{"sim", "process"}, {"op", "script"}, {"args", {{"path", "/usr/bin/defaults"}, {"stdout", "2\n"}}}};
  EXPECT_EQ(run.session->ask(script)["resolve"], nullptr);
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
  ASSERT_TRUE(run.session->connected());
  EXPECT_EQ(run.session->ask({{"subscribe", true}})["resolve"], nullptr);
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
  std::vector<std::string> names;
  test_support::wait_until(
      [&] {
        names = thread_names(run.child->pid());
        return unnamed_in(names) <= 1;
      },
      {}, LIMIT, std::chrono::milliseconds(20));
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
  ASSERT_TRUE(run.session->connected());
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
