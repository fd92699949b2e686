// The delivery settings as the settings page changes them: a real settings file, the
// command dispatch, and the synthesiser's initialisation command.
#include "delivery/settings_commands.hpp"

#include <gtest/gtest.h>

#include "delivery_fixture.hpp"
#include "logging/facility.hpp"
#include "support/page_invoke.hpp"
#include "support/settings_store_fixture.hpp"

namespace {

// Drives the delivery settings commands the way the settings page does and checks what reaches the
// settings file, the log and the key synthesiser. The constructor registers the commands on the
// dispatcher with the store and the desktop core, so they are ready before a test body runs.
// invoke passes a command name and JSON arguments through the dispatcher and returns one line that
// starts with "resolve" or "reject". Values are then read back through env.stored(), and
// synthesiser state through desk.core.
struct SettingsCommands : ::testing::Test {
  settings_test::Env env;
  delivery_test::Fixture desk;
  test_support::PageDispatch pages;

  SettingsCommands() { delivery::install_settings_commands(pages.dispatcher, env.store, desk.core); }

  std::string invoke(const std::string& name, const std::string& args) { return pages.answer_line(name, args); }
};

TEST_F(SettingsCommands, StoreTheValueOrFallBackToTheFirstWithAWarning) {
  struct Row {
    std::string command, args, key;
    nlohmann::json stored;
    std::string warning;
  };
  // The rows run in order against one store. An invalid value often follows a valid one for the
  // same key, so "tab" after "cmd_enter" must overwrite it with "enter" and not merely leave the
  // old value. Matching is case-sensitive: "CTRL_V" is invalid even though its fallback is ctrl_v.
  // Numbers and the script path are stored as given, including the spaces around the path.
  const std::vector<Row> rows = {
      {"change_paste_method_setting", R"({"method":"shift_insert"})", "paste_method", "shift_insert", ""},
      {"change_paste_method_setting", R"({"method":"CTRL_V"})", "paste_method", "ctrl_v",
       "Invalid paste method 'CTRL_V', defaulting to ctrl_v"},
      {"change_auto_submit_key_setting", R"({"key":"cmd_enter"})", "auto_submit_key", "cmd_enter", ""},
      {"change_auto_submit_key_setting", R"({"key":"tab"})", "auto_submit_key", "enter",
       "Invalid auto submit key 'tab', defaulting to enter"},
      {"change_clipboard_handling_setting", R"({"handling":"keep"})", "clipboard_handling", "dont_modify",
       "Invalid clipboard handling 'keep', defaulting to dont_modify"},
      {"change_typing_tool_setting", R"({"tool":"wtype"})", "typing_tool", "wtype", ""},
      {"change_typing_tool_setting", R"({"tool":"xte"})", "typing_tool", "auto",
       "Invalid typing tool 'xte', defaulting to auto"},
      {"change_paste_delay_ms_setting", R"({"ms":0})", "paste_delay_ms", 0, ""},
      {"change_paste_delay_after_ms_setting", R"({"ms":120000})", "paste_delay_after_ms", 120000, ""},
      {"change_reliable_paste_setting", R"({"enabled":false})", "reliable_paste", false, ""},
      {"change_append_trailing_space_setting", R"({"enabled":true})", "append_trailing_space", true, ""},
      {"change_auto_submit_setting", R"({"enabled":true})", "auto_submit", true, ""},
      {"change_external_script_path_setting", R"({"path":" /opt/paste.sh "})", "external_script_path",
       " /opt/paste.sh ", ""},
      {"change_external_script_path_setting", R"({"path":null})", "external_script_path", nullptr, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command + " " + row.args);
    // A new sink for each row keeps an earlier row's warning from satisfying this one.
    logging::CaptureSink logs;
    // An invalid choice still resolves; the page gets no error, and only the log tells of the
    // fallback.
    EXPECT_EQ(invoke(row.command, row.args), "resolve null");
    EXPECT_EQ(env.stored()[row.key], row.stored);
    if (!row.warning.empty()) {
      auto records = logs.records();
      auto it = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.message == row.warning; });
      // Stops the test here if nothing matched, since the next line dereferences the iterator.
      ASSERT_NE(it, records.end());
      EXPECT_EQ(it->target, "mirn_app_lib::shortcut");
    }
  }
}

TEST_F(SettingsCommands, WrongArgumentTypeIsRefusedAndChangesNothing) {
  // Stores false first, so that a string "true" wrongly accepted as a boolean would show as a
  // changed value.
  ASSERT_EQ(invoke("change_reliable_paste_setting", R"({"enabled":false})"), "resolve null");
  EXPECT_TRUE(invoke("change_reliable_paste_setting", R"({"enabled":"true"})").starts_with("reject "));
  EXPECT_EQ(env.stored()["reliable_paste"], false);
  EXPECT_EQ(invoke("get_available_typing_tools", "{}"), R"(resolve ["auto"])");
}

TEST_F(SettingsCommands, InitializingTheSynthesiserNeedsAccessibilityAndHappensOnce) {
  desk.desktop.set_trusted(false);
  EXPECT_TRUE(invoke("initialize_enigo", "{}").starts_with("reject \"Failed to initialize input system: "));
  // A refused attempt must leave no synthesiser behind, so that the command can be tried again
  // once access is granted.
  EXPECT_EQ(desk.core->synth.get(), nullptr);
  desk.desktop.set_trusted(true);
  EXPECT_EQ(invoke("initialize_enigo", "{}"), "resolve null");
  auto first = desk.core->synth.get();
  EXPECT_EQ(invoke("initialize_enigo", "{}"), "resolve null");
  EXPECT_EQ(desk.core->synth.get(), first);
  // The two creations are the refused attempt and the first successful one.
  EXPECT_EQ(desk.sim.recorder.details("keys.create").size(), 2u) << "the second call creates nothing";
}

}  // namespace
