// Every audio command's answer and what it stores, through the command bridge.
#include <limits>
#include <list>

#include "bridge/dispatcher.hpp"
#include "commands/audio/audio_commands.hpp"
#include "managers/audio/manager_fixture.hpp"
#include "support/page_invoke.hpp"

namespace {

using namespace manager_test;
using audio_feedback::SoundKind;

// Holds the outcome and the raw JSON text, so a string answer keeps its quotes in expectations.
// The defaulted comparison checks both parts at once.
struct Answer {
  bool resolved;
  std::string json;
  bool operator==(const Answer&) const = default;
};

class AudioCommandsTest : public ManagerTest {
 protected:
  // The order matters: the base prepares the fixture, make() supplies the manager that the
  // dependencies dereference, and the handlers are installed last, once the dependencies exist.
  // That late construction is why deps is an optional.
  void SetUp() override {
    ManagerTest::SetUp();
    make();
    deps.emplace(
        commands::audio::AudioCommandDeps{env.store, host, *manager,
                                          [this](std::function<void()> work) {
                                            // Returning false stands for a worker pool that
                                            // refuses work. Otherwise the work runs inline, so the
                                            // answer is ready by the time invoke looks for it.
                                            if (pool_down) return false;
                                            work();
                                            return true;
                                          },
                                          [this](SoundKind k) { played.push_back(k); },
                                          [this](std::string_view name) { return name == "start" && custom_start; }});
    commands::audio::install_audio_handlers(dispatcher, *deps);
  }

  // A command that gives no answer is marked as a failure, but the test carries on with a rejected
  // placeholder instead of dereferencing an empty optional.
  Answer invoke(const std::string& name, const std::string& args = "{}") {
    auto answer = pages.invoke(name, args);
    EXPECT_TRUE(answer.has_value()) << name;
    return answer ? Answer{answer->first, answer->second} : Answer{false, "unanswered"};
  }

  test_support::PageDispatch pages;
  // A reference into pages, so it has to be declared after it: members are initialised in
  // declaration order.
  bridge::Dispatcher& dispatcher = pages.dispatcher;
  std::optional<commands::audio::AudioCommandDeps> deps;
  std::vector<SoundKind> played;
  bool custom_start = false;
  bool pool_down = false;
};

// What a setter answers on success: resolved, with JSON null as the value.
const Answer NUL{true, "null"};

TEST_F(AudioCommandsTest, SettersStoreAndGettersAnswerWithTheDefaultWord) {
  struct Row {
    const char* command;
    const char* args;
    std::function<bool(const settings::AppSettings&)> stored;
  };
  // The rows share one store, and their order carries meaning. "pop" is stored first, so the "Pop"
  // row shows an unknown theme falling back to marimba, not leaving the earlier choice in place.
  // In the same way "Default" is kept as a device name, and then "default" clears it.
  const std::vector<Row> rows = {
      {"change_audio_feedback_setting", R"({"enabled":true})", [](auto& s) { return s.audio_feedback; }},
      {"change_audio_feedback_volume_setting", R"({"volume":2})",
       [](auto& s) { return s.audio_feedback_volume == 2.0F; }},
      {"change_sound_theme_setting", R"({"theme":"pop"})",
       [](auto& s) { return s.sound_theme == settings::SoundTheme::Pop; }},
      {"change_sound_theme_setting", R"({"theme":"Pop"})",
       [](auto& s) { return s.sound_theme == settings::SoundTheme::Marimba; }},
      {"change_vad_enabled_setting", R"({"enabled":false})", [](auto& s) { return !s.vad_enabled; }},
      {"change_lazy_stream_close_setting", R"({"enabled":true})", [](auto& s) { return s.lazy_stream_close; }},
      {"change_mute_while_recording_setting", R"({"enabled":true})", [](auto& s) { return s.mute_while_recording; }},
      {"change_extra_recording_buffer_setting", R"({"ms":0})",
       [](auto& s) { return s.extra_recording_buffer_ms == 0; }},
      {"set_clamshell_microphone", R"({"deviceName":"Default"})",
       [](auto& s) { return s.clamshell_microphone == "Default"; }},
      {"set_clamshell_microphone", R"({"deviceName":"default"})", [](auto& s) { return !s.clamshell_microphone; }},
      {"set_selected_output_device", R"({"deviceName":"Gone Speakers"})",
       [](auto& s) { return s.selected_output_device == "Gone Speakers"; }},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(invoke(row.command, row.args), NUL) << row.command << row.args;
    EXPECT_TRUE(row.stored(env.store.get_settings())) << row.command << row.args;
  }
  // A count of one shows that the valid "pop" row logged nothing and that the fallback was
  // reported once.
  EXPECT_EQ(logs.count("Invalid sound theme 'Pop', defaulting to marimba"), 1u);
  // The cleared setting is answered as the word "default". The output device is answered by its
  // stored name, so a name can be stored and read back without appearing among the host's devices.
  EXPECT_EQ(invoke("get_clamshell_microphone"), (Answer{true, R"("default")"}));
  EXPECT_EQ(invoke("get_selected_output_device"), (Answer{true, R"("Gone Speakers")"}));
  EXPECT_EQ(invoke("get_selected_microphone"), (Answer{true, R"("default")"}));
  EXPECT_EQ(invoke("get_microphone_mode"), (Answer{true, "false"}));
  EXPECT_EQ(invoke("is_recording"), (Answer{true, "false"}));
  // The buffer length is a whole number of milliseconds from zero up. Negative and fractional
  // values are rejected, and the 0 stored by the table above stays.
  EXPECT_FALSE(invoke("change_extra_recording_buffer_setting", R"({"ms":-1})").resolved);
  EXPECT_FALSE(invoke("change_extra_recording_buffer_setting", R"({"ms":1.5})").resolved);
  EXPECT_EQ(env.store.get_settings().extra_recording_buffer_ms, 0u);
  EXPECT_EQ(invoke("open_microphone_privacy_settings"),
            (Answer{false, R"("Opening microphone privacy settings is only supported on Windows")"}));
}

// A volume no stored float can hold is refused by the reader, and the earlier volume
// stays (it would otherwise be stored as null and lost at the next start).
TEST_F(AudioCommandsTest, VolumeOutsideTheFloatRangeIsRefused) {
  ASSERT_EQ(invoke("change_audio_feedback_volume_setting", R"({"volume":0.5})"), NUL);
  const std::string prefix = "invalid args `volume` for command `change_audio_feedback_volume_setting`: ";
  // All three values fit a double but not a float, whose largest value is about 3.4e38. The
  // refusal therefore concerns the narrowing and not the JSON number itself, and 1e39 lies just
  // past the limit.
  const std::pair<const char*, const char*> rows[] = {
      {"1e308", "invalid value: floating point `1e308`, expected f32"},
      {"-1e308", "invalid value: floating point `-1e308`, expected f32"},
      {"1e39", "invalid value: floating point `1e39`, expected f32"},
  };
  for (const auto& [volume, reason] : rows) {
    // The expected reason goes through the JSON library's dump so that it is quoted and escaped
    // just as the raw answer text is.
    EXPECT_EQ(invoke("change_audio_feedback_volume_setting", std::string(R"({"volume":)") + volume + "}"),
              (Answer{false, nlohmann::json(prefix + reason).dump()}))
        << volume;
  }
  // The upper boundary is accepted: this literal rounds to exactly the largest float.
  EXPECT_EQ(invoke("change_audio_feedback_volume_setting", R"({"volume":3.4028235e38})"), NUL);
  EXPECT_EQ(env.store.get_settings().audio_feedback_volume, std::numeric_limits<float>::max());
  // The boundary case replaced the earlier volume, so 0.5 is stored again before the last refusal.
  // A float holds 0.5 exactly, which makes the plain equality check sound.
  ASSERT_EQ(invoke("change_audio_feedback_volume_setting", R"({"volume":0.5})"), NUL);
  EXPECT_EQ(invoke("change_audio_feedback_volume_setting", R"({"volume":1e308})").resolved, false);
  EXPECT_EQ(env.store.get_settings().audio_feedback_volume, 0.5F);
}

// A store file that cannot be replaced: the setters answer the save failure.
TEST_F(AudioCommandsTest, SettersAnswerTheSaveFailure) {
  env.block_file("folder", {});
  for (const char* command : {"change_audio_feedback_setting", "change_vad_enabled_setting",
                              "change_mute_while_recording_setting"}) {
    EXPECT_EQ(invoke(command, R"({"enabled":true})"), (Answer{false, R"("settings_save_failed")"})) << command;
  }
  EXPECT_EQ(invoke("change_sound_theme_setting", R"({"theme":"pop"})"), (Answer{false, R"("settings_save_failed")"}));
  // The save error comes back bare, without the "Failed to update microphone mode" prefix that a
  // stream failure gets, so the two can be told apart.
  EXPECT_EQ(invoke("update_microphone_mode", R"({"alwaysOn":true})"), (Answer{false, R"("settings_save_failed")"}));
}

TEST_F(AudioCommandsTest, DeviceListsStartWithTheDefaultEntry) {
  // The fixture already has a Desk Mic and Speakers. The added microphone comes second among the
  // inputs and gets index "1": real devices are numbered from 0 in host order, after the "default"
  // entry, regardless of the number passed to mic().
  host.add_input(mic(2, "USB Mic"));
  EXPECT_EQ(invoke("get_available_microphones"),
            (Answer{true, R"([{"index":"default","name":"Default","is_default":true},)"
                          R"({"index":"0","name":"Desk Mic","is_default":false},)"
                          R"({"index":"1","name":"USB Mic","is_default":false}])"}));
  EXPECT_EQ(invoke("get_available_output_devices"),
            (Answer{true, R"([{"index":"default","name":"Default","is_default":true},)"
                          R"({"index":"0","name":"Speakers","is_default":false}])"}));
  // The injected failure's message is put behind the command's own prefix; its code "backend" is
  // not shown.
  calls.fail("audio.output_devices", utils::Error{"backend", "server gone"});
  EXPECT_EQ(invoke("get_available_output_devices"), (Answer{false, R"("Failed to list output devices: server gone")"}));
  // When the pool refuses the work, the page must still get a rejection, since otherwise its call
  // would never be settled.
  pool_down = true;
  EXPECT_FALSE(invoke("get_available_microphones").resolved);
}

TEST_F(AudioCommandsTest, MicrophoneChannels) {
  auto usb = mic(2, "USB Mic");
  // The default configuration and the first supported range are changed together so that the
  // device describes itself consistently as stereo.
  usb.default_config->channels = 2;
  (*usb.ranges)[0].channels = 2;
  host.add_input(usb);
  EXPECT_EQ(invoke("get_microphone_channels", R"({"deviceName":"USB Mic"})"), (Answer{true, "2"}));
  // The word in capitals and an unknown device name both answer 1 instead of an error. The USB
  // microphone's 2 shows that the count is really read when the name matches.
  EXPECT_EQ(invoke("get_microphone_channels", R"({"deviceName":"DEFAULT"})"), (Answer{true, "1"}));
  EXPECT_EQ(invoke("get_microphone_channels", R"({"deviceName":"Nobody"})"), (Answer{true, "1"}));
}

TEST_F(AudioCommandsTest, MicrophoneChannelAndModeCommandsActOnTheManager) {
  // Only the exact lower-case word clears the choice. "Default" is stored like any other device
  // name.
  EXPECT_EQ(invoke("set_selected_microphone", R"({"deviceName":"Default"})"), NUL);
  EXPECT_EQ(env.store.get_settings().selected_microphone, "Default");
  EXPECT_EQ(invoke("set_selected_microphone", R"({"deviceName":"default"})"), NUL);
  EXPECT_EQ(env.store.get_settings().selected_microphone, std::nullopt);

  EXPECT_EQ(invoke("update_microphone_mode", R"({"alwaysOn":true})"), NUL);
  EXPECT_TRUE(manager->stream_open());
  EXPECT_EQ(invoke("get_microphone_mode"), (Answer{true, "true"}));

  // The checks below need a recording in progress, so a failed start ends the test here.
  ASSERT_TRUE(manager->try_start_recording("transcribe"));
  EXPECT_EQ(invoke("is_recording"), (Answer{true, "true"}));
  // The channel is refused while recording, and the check after it shows that nothing was stored.
  // This differs from the mode and device commands, which keep the new choice even when the stream
  // cannot be opened.
  EXPECT_EQ(
      invoke("set_selected_channel", R"({"channel":1})"),
      (Answer{false, R"("Failed to update channel selection: Cannot change the input channel while recording")"}));
  EXPECT_EQ(env.store.get_settings().selected_channel, std::nullopt);
  // Cancelling is what lifts the refusal: the same channel request succeeds right after it.
  ASSERT_TRUE(manager->cancel_recording());
  EXPECT_EQ(invoke("set_selected_channel", R"({"channel":1})"), NUL);
  EXPECT_EQ(env.store.get_settings().selected_channel, std::optional<std::uint16_t>(1));
  // Leaving the channel out is a valid request that clears the stored choice.
  EXPECT_EQ(invoke("set_selected_channel", "{}"), NUL);
  EXPECT_EQ(env.store.get_settings().selected_channel, std::nullopt);
}

TEST_F(AudioCommandsTest, ModeSwitchThatCannotOpenKeepsTheStoredSetting) {
  // Taking the input away makes opening fail after the new mode has been stored, so the setting
  // reads true although the command was rejected.
  host.unplug(1);
  auto answer = invoke("update_microphone_mode", R"({"alwaysOn":true})");
  EXPECT_FALSE(answer.resolved);
  // The two stacked prefixes show which layers added their text. The reason after them is left
  // open.
  EXPECT_TRUE(answer.json.starts_with(R"("Failed to update microphone mode: Failed to open recorder: )"))
      << answer.json;
  EXPECT_TRUE(env.store.get_settings().always_on_microphone);
}

TEST_F(AudioCommandsTest, DeviceFailuresAnswerTheirTexts) {
  auto broken = mic(2, "Broken Mic");
  // Without a default configuration the device is still listed, but its configuration cannot be
  // read. That is an error, unlike an unknown name, which answers 1.
  broken.default_config.reset();
  host.add_input(broken);
  EXPECT_EQ(invoke("get_microphone_channels", R"({"deviceName":"Broken Mic"})"),
            (Answer{false, R"("Failed to get microphone config: default config unreadable")"}));

  // The stream is open, so choosing the broken microphone reopens on it and fails; the
  // choice stays stored.
  ASSERT_EQ(invoke("update_microphone_mode", R"({"alwaysOn":true})"), NUL);
  auto answer = invoke("set_selected_microphone", R"({"deviceName":"Broken Mic"})");
  EXPECT_FALSE(answer.resolved);
  EXPECT_TRUE(answer.json.starts_with(R"("Failed to update selected device: Failed to open recorder: )"))
      << answer.json;
  EXPECT_EQ(env.store.get_settings().selected_microphone, "Broken Mic");

  // From here on the listing itself fails. No USB Mic was added in this test, so with a working
  // list the second call would fall back to 1; the listing error has to win over that fallback.
  calls.fail("audio.input_devices", utils::Error{"backend", "server gone"});
  const Answer gone{false, R"("Failed to list audio devices: server gone")"};
  EXPECT_EQ(invoke("get_available_microphones"), gone);
  EXPECT_EQ(invoke("get_microphone_channels", R"({"deviceName":"USB Mic"})"), gone);
}

TEST_F(AudioCommandsTest, TestSoundsAndCustomSounds) {
  EXPECT_EQ(invoke("play_test_sound", R"({"soundType":"start"})"), NUL);
  // An unknown sound type still resolves with null. The differences are a log line and no sound,
  // which is why three calls leave two entries in played.
  EXPECT_EQ(invoke("play_test_sound", R"({"soundType":"Start"})"), NUL);
  EXPECT_EQ(invoke("play_test_sound", R"({"soundType":"stop"})"), NUL);
  EXPECT_EQ(played, (std::vector<SoundKind>{SoundKind::Start, SoundKind::Stop}));
  EXPECT_EQ(logs.count("Unknown sound type: Start"), 1u);
  // The fixture's lookup reads this flag at the time of the call, so it can be switched after the
  // handlers were installed.
  custom_start = true;
  EXPECT_EQ(invoke("check_custom_sounds"), (Answer{true, R"({"start":true,"stop":false})"}));
}

}  // namespace
