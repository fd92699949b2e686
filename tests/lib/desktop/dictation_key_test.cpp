// The dictation key on the real desktop shell, through either keyboard backend: held
// through XTest on a private X server while another application's text field has the
// focus, it starts a dictation and its release ends it, and the field never receives the
// key itself.
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/child_process.hpp"
#include "support/control_session.hpp"
#include "support/desktop_peer.hpp"
#include "support/pulse_daemon.hpp"
#include "support/sim_app_env.hpp"
#include "support/temp_dir.hpp"
#include "support/xvfb.hpp"

// X11's macros clash with names inside GoogleTest: included last.
#include <X11/keysym.h>

#include "support/x_typist.hpp"

namespace {

using json = nlohmann::json;
using test_support::ChildProcess;

TEST(DictationKeyOnX, HeldKeyDictatesAndNeverReachesTheFocusedField) {
  if (!test_support::PulseDaemon::installed() && !test_support::PulseDaemon::required()) {
    GTEST_SKIP() << "no PulseAudio here";
  }
  test_support::Xvfb x;
  test_support::TempDir dir;
  const auto home = dir.path() / "home";
  const auto runtime = dir.path() / "run";
  const auto control = dir.path() / "control.sock";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  test_support::PulseDaemon pulse(dir.path());
  test_support::DesktopPeer peer(DESKTOP_PEER, dir.path(), "PeerApp");

  auto env = test_support::sim_app_env({.home = home, .runtime = runtime, .control = control, .platform = "linux"});
  env.insert({{"DISPLAY", x.display()},
              {"PULSE_SERVER", pulse.server()},
              {"NO_AT_BRIDGE", "1"},
              {"MIRN_LOG", "debug"},
              {"MIRN_TEST_PLACEHOLDER_PAGES", "1"}});
  ChildProcess app({MIRN_EXE}, env, dir.path() / "app.err");
  ASSERT_TRUE(app.wait_for_file(control, std::chrono::seconds(30))) << app.stderr_text();
  test_support::ControlSession session(control);
  ASSERT_TRUE(session.connected());
  auto invoke = [&](const std::string& command, const json& args = json::object()) {
    return session.invoke(command, args);
  };
  test_support::XTypist keyboard;
  ASSERT_TRUE(keyboard.ok());
  EXPECT_EQ(invoke("change_shortcut_activation_setting", {{"activation", "push_to_talk"}})["resolve"], nullptr);
  EXPECT_EQ(invoke("initialize_shortcuts")["resolve"], nullptr);

  // The field takes the focus after the app has shown its window. On a loaded machine the
  // window manager may map the app's window only after the field asked for the focus and
  // hand the focus to it: take the focus back until a key typed after it reaches the field.
  std::string field_keys;
  for (int attempt = 0; attempt < 5 && field_keys.empty(); ++attempt) {
    ASSERT_EQ(peer.ask("focus"), "focused");
    keyboard.key(XK_x, true);
    keyboard.key(XK_x, false);
    if (test_support::wait_until([&] { return peer.ask("keys").ends_with("x"); }, {}, std::chrono::seconds(3))) {
      field_keys = peer.ask("keys");
    }
  }
  ASSERT_FALSE(field_keys.empty()) << peer.ask("keys");

  struct Case {
    const char* backend;
    std::vector<std::pair<std::string, json>> setup;
    std::vector<KeySym> held;      // pressed in order, released in reverse
    const char* field_also_sees;  // the chord's modifiers that are no part of the grab
  };
  const std::vector<Case> cases = {
      {"event tap, modifier-only key", {}, {XK_Alt_R}, ""},
      {"framework key grab",
       {{"change_keyboard_implementation_setting", {{"implementation", "gtk"}}},
        {"change_binding", {{"id", "transcribe"}, {"binding", "ctrl+option+d"}}}},
       {XK_Control_L, XK_Alt_L, XK_d},
       ",Control_L,ctrl+Alt_L"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.backend);
    for (const auto& [command, args] : c.setup) EXPECT_FALSE(invoke(command, args).contains("reject")) << command;
    const auto errors = session.events("recording-error").size();
    for (KeySym key : c.held) keyboard.key(key, true);
    EXPECT_TRUE(test_support::wait_until([&] {
      return invoke("is_recording")["resolve"] == true || session.events("recording-error").size() > errors;
    })) << app.stderr_text();
    for (auto key = c.held.rbegin(); key != c.held.rend(); ++key) keyboard.key(*key, false);
    EXPECT_TRUE(test_support::wait_until([&] { return invoke("is_recording")["resolve"] == false; }));

    // Keys arrive in order: once "c" is in, the field has had every chance to see the key.
    keyboard.key(XK_c, true);
    keyboard.key(XK_c, false);
    field_keys += std::string(c.field_also_sees) + ",c";
    EXPECT_TRUE(test_support::wait_until([&] { return peer.ask("keys") == field_keys; })) << peer.ask("keys");
  }
}

}  // namespace
