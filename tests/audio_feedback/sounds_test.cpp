// Feedback sounds: the built-in and custom files, the output device choice and the gain
// that reaches the simulated output.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "audio_feedback/sounds.hpp"
#include "logging/facility.hpp"
#include "platform/sim/recorder.hpp"
#include "platform/sim/sim_audio_host.hpp"
#include "platform/sim/sim_clock.hpp"
#include "support/hostile_paths.hpp"
#include "support/settings_store_fixture.hpp"

namespace {

using audio_feedback::SoundKind;

// Fixture whose members are built in declaration order: the clock feeds the recorder, the recorder
// feeds the host, and `deps` comes last because it is initialised from `host` and `env`. Moving
// `deps` above them would initialise it from members that do not exist yet.
class SoundsTest : public ::testing::Test {
 protected:
  // Tests tell the outputs apart by id: 10 is the default, 11 can only be reached by choosing it
  // by name.
  void SetUp() override {
    host.add_output({10, "Speakers"});
    host.add_output({11, "Headphones"});
    host.set_default_output(10);
  }
  // A failed ASSERT here returns from this helper only; the calling test is marked failed but runs
  // on with the old settings.
  void change(const std::function<void(settings::AppSettings&)>& fn) { ASSERT_TRUE(env.store.update(fn)); }

  settings_test::Env env;
  platform::sim::SimClock sim_clock;
  platform::sim::Recorder calls{sim_clock};
  platform::sim::SimAudioHost host{calls};
  logging::CaptureSink logs;
  audio_feedback::SoundDeps deps{host, env.store, env.folder, std::filesystem::path(MIRN_RESOURCES_DIR)};
};

TEST_F(SoundsTest, TheVolumeBecomesAGainBetweenSilenceAndFull) {
  struct Row {
    float volume;
    float gain;
  };
  // Values outside 0 to 1 are clamped, so 2.0 plays at 1.0 and -1.0 at 0.0. The last row also
  // leaves a stored volume of 0.0, which the check after the loop reads back.
  const std::vector<Row> rows = {{0.5F, 0.5F}, {2.0F, 1.0F}, {-1.0F, 0.0F}, {0.0F, 0.0F}};
  for (const auto& row : rows) {
    change([&](auto& s) { s.audio_feedback_volume = row.volume; });
    audio_feedback::play_test_sound(deps, SoundKind::Start);
    // Even a gain of zero must produce a playback. The check is fatal because `back()` on an empty
    // list is undefined.
    ASSERT_FALSE(host.playbacks().empty());
    EXPECT_EQ(host.playbacks().back().gain, row.gain) << row.volume;
  }
  // A stored NaN never survives the settings read; the gain rule still silences one.
  EXPECT_EQ(audio_feedback::playback_gain(std::numeric_limits<float>::quiet_NaN()), 0.0F);
  EXPECT_EQ(env.store.get_settings().audio_feedback_volume, 0.0F);  // stored as given
  const auto played = host.playbacks().back();
  EXPECT_EQ(played.output, std::optional<platform::AudioDeviceId>(10));
  EXPECT_EQ(played.sample_rate, 22050u);
  EXPECT_EQ(played.channels, 1u);
  // 22050 samples per second for 0.25 s is 5512.5, cut to 5512 whole samples.
  EXPECT_EQ(played.samples.size(), 5512u);  // 0.25 s of marimba
  EXPECT_TRUE(logs.contains("Using default device"));
}

TEST_F(SoundsTest, TheSelectedOutputOrTheDefaultWhenItIsGone) {
  change([](auto& s) {
    s.selected_output_device = "Headphones";
    s.sound_theme = settings::SoundTheme::Pop;
  });
  audio_feedback::play_test_sound(deps, SoundKind::Stop);
  ASSERT_EQ(host.playbacks().size(), 1u);
  EXPECT_EQ(host.playbacks()[0].output, std::optional<platform::AudioDeviceId>(11));
  change([](auto& s) { s.selected_output_device = "Gone"; });
  audio_feedback::play_test_sound(deps, SoundKind::Stop);
  ASSERT_EQ(host.playbacks().size(), 2u);
  EXPECT_EQ(host.playbacks()[1].output, std::optional<platform::AudioDeviceId>(10));
  // Two sounds were played, but only the second had a missing device; finding "Headphones" must
  // not log the fallback.
  EXPECT_EQ(logs.count("Device 'Gone' not found, using default device"), 1u);
}

TEST_F(SoundsTest, CustomSoundsComeFromTheDataFolder) {
  change([](auto& s) { s.sound_theme = settings::SoundTheme::Custom; });
  // The custom theme is chosen before any file exists, so the lookup says no and playing logs the
  // full path instead of falling back to a built-in sound.
  EXPECT_FALSE(audio_feedback::custom_sound_exists(deps, "start"));
  audio_feedback::play_test_sound(deps, SoundKind::Start);
  EXPECT_TRUE(host.playbacks().empty());
  EXPECT_TRUE(logs.contains("Failed to play sound '" + (env.folder / "custom_start.wav").string() + "': "));

  std::filesystem::create_directories(env.folder);
  std::filesystem::copy_file(std::filesystem::path(MIRN_RESOURCES_DIR) / "pop_start.wav", env.folder / "custom_start.wav");
  EXPECT_TRUE(audio_feedback::custom_sound_exists(deps, "start"));
  // Start and stop are looked up separately: adding one file must not make the other appear to
  // exist.
  EXPECT_FALSE(audio_feedback::custom_sound_exists(deps, "stop"));
  audio_feedback::play_test_sound(deps, SoundKind::Start);
  EXPECT_EQ(host.playbacks().size(), 1u);
}

// A custom sound in the user's folder is read without waiting on a pipe or following a
// link; what stands there is left alone and nothing plays.
TEST_F(SoundsTest, ACustomSoundThatIsNoPlainFileIsNotPlayed) {
  using test_support::Hostile;
  change([](auto& s) { s.sound_theme = settings::SoundTheme::Custom; });
  std::filesystem::create_directories(env.folder);
  const auto wav = env.folder / "custom_start.wav";
  std::ifstream in(std::filesystem::path(MIRN_RESOURCES_DIR) / "pop_start.wav", std::ios::binary);
  // The bytes of a sound that does play as a custom file in the test above, so silence here comes
  // from the kind of file and not from bad audio.
  const std::string sound{std::istreambuf_iterator<char>(in), {}};
  for (Hostile kind : test_support::ALL_HOSTILE) {
    // Clears what the previous kind left, including a sibling ending in ".target". `remove_all`
    // removes a link itself, not what it points to, and accepts a missing path.
    std::filesystem::remove_all(wav);
    std::filesystem::remove_all(wav.string() + ".target");
    test_support::make_hostile(wav, kind, test_support::Slot::File, sound);
    const char* name = test_support::hostile_name(kind);
    auto play = [&] { audio_feedback::play_test_sound(deps, SoundKind::Start); };
    if (kind == Hostile::Unreadable) {
      // Opens each directory from the data folder up to and including the temporary home to other
      // users. Otherwise the unprivileged user could be stopped at a directory and the file's own
      // permissions would go untested.
      for (auto dir = env.folder; dir != env.home.path().parent_path(); dir = dir.parent_path()) {
        ::chmod(dir.c_str(), 0755);
      }
      EXPECT_TRUE(test_support::as_unprivileged_user([&] {
        play();
        return host.playbacks().empty();
      })) << name;
    } else {
      // A read that blocks, as on a pipe with no writer, is fatal to the test, since the later
      // kinds would run beside a stalled command.
      ASSERT_TRUE(test_support::returns_in_time(play, {wav})) << name << ": the command stalled";
      EXPECT_TRUE(host.playbacks().empty()) << name;
    }
    EXPECT_EQ(test_support::hostile_changes(wav, kind, test_support::Slot::File, sound), "") << name;
  }
}

}  // namespace
