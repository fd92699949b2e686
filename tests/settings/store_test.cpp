// Loading, salvage, migrations, write-back and the settings lock, against a real store
// file on a fake clock.
#include <sys/stat.h>

#include <chrono>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "logging/facility.hpp"
#include "settings/texts.hpp"
#include "support/settings_store_fixture.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using settings::AppSettings;
using settings_test::Env;

// Most tests here put a JSON record in the file before the store first reads it, call
// get_settings, and then compare three things: the returned record, the warnings in order, and
// what env.stored() finds written back. Repairs and migrations are expected in the file at once,
// while a first run saves only after 100 ms on the fake clock, so tests advance that clock or
// flush. The capture sink has to exist before the call whose log lines it gathers. Later tests
// block the file or take away the data folder to see that a failed save leaves the previous value
// in force.
std::vector<std::string> warnings(const logging::CaptureSink& capture) {
  std::vector<std::string> out;
  for (const auto& r : capture.records()) {
    if (r.level == logging::Level::Warn) out.push_back(r.message);
  }
  return out;
}

// Uses the store's own writer for the expected value, so comparing with it cannot reveal a wrong
// layout. The literal text checks in the first-run test cover that.
json defaults_value() {
  return settings::write_app_settings_value(settings::get_default_settings());
}

TEST(SettingsStore, FirstRunReturnsDefaultsAndAutosavesTheFileLayout) {
  Env env;
  logging::CaptureSink capture;
  EXPECT_EQ(env.store.get_settings(), settings::get_default_settings());
  EXPECT_TRUE(warnings(capture).empty());
  // One step short of the delay: at 99 ms there must be no file, and the next 1 ms brings the save
  // due at 100 ms.
  env.clock.advance(99ms);
  EXPECT_FALSE(std::filesystem::exists(env.file()));
  env.clock.advance(1ms);
  const std::string file = env.read_file();
  // Pins the text itself: two-space indentation and keys in alphabetical order under a single
  // "settings" key.
  EXPECT_TRUE(
      file.starts_with("{\n  \"settings\": {\n    \"always_on_microphone\": false,\n"
                       "    \"app_language\": \"th\",\n"))
      << file.substr(0, 200);
  // A whole-number float keeps its decimal point in the file, 1.0 and not 1.
  EXPECT_NE(file.find("\n    \"audio_feedback_volume\": 1.0,\n"), std::string::npos);
  EXPECT_NE(file.find("\n    \"bindings\": {\n      \"cancel\": {\n"
                      "        \"current_binding\": \"escape\",\n"
                      "        \"default_binding\": \"escape\",\n"
                      "        \"description\": \"Cancels the current recording.\",\n"
                      "        \"id\": \"cancel\",\n        \"name\": \"Cancel\"\n      },\n"),
            std::string::npos);
  EXPECT_NE(file.find("\n      \"face\": [\n        2,\n        4\n      ],\n"), std::string::npos);
  EXPECT_NE(file.find("\n    \"custom_words\": [],\n"), std::string::npos);
  // The file ends at the closing brace, with no newline after it.
  EXPECT_TRUE(file.ends_with("\n    \"whats_new_last_seen_version\": \"4.0.0\"\n  }\n}")) << file;
  EXPECT_EQ(json::parse(file), (json{{"settings", defaults_value()}}));

  struct stat st {};
  ASSERT_EQ(::stat(env.file().c_str(), &st), 0);
  // The mask drops the file-type bits from st_mode and keeps the permission and special bits, so
  // 0600 also rules out setuid, setgid and sticky.
  EXPECT_EQ(st.st_mode & 07777, 0600U);
  ASSERT_EQ(::stat(env.folder.c_str(), &st), 0);
  // The folder needs the owner's execute bit to be entered, hence 0700 where the file has 0600.
  EXPECT_EQ(st.st_mode & 07777, 0700U);
}

TEST(SettingsStore, UnparsableFileIsKeptAsideAndReplacedByDefaults) {
  Env env;
  // Cut off in the middle of an object, so the text is not JSON at all and there are no fields to
  // salvage.
  env.write_file("{\"settings\": {\"theme\": ");
  EXPECT_EQ(env.store.get_settings(), settings::get_default_settings());
  env.clock.advance(100ms);
  EXPECT_EQ(env.stored(), defaults_value());
  const auto aside = env.folder / "settings_store.corrupt-1700000000.json";
  std::ifstream in(aside, std::ios::binary);
  // The copy set aside must hold the original bytes, unfinished JSON included, so that the user's
  // data can still be recovered by hand.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{\"settings\": {\"theme\": ");
}

TEST(SettingsStore, StoredValueThatIsNotAnObjectFallsBackToDefaults) {
  // The file is valid JSON in each case, but the value under "settings" is a string, a number, an
  // array or null. That takes the salvage path, not the set-aside path of the test above.
  for (const json& stored : {json("x"), json(5), json::array({1, 2}), json(nullptr)}) {
    Env env;
    env.write_stored(stored);
    logging::CaptureSink capture;
    EXPECT_EQ(env.store.get_settings(), settings::get_default_settings()) << stored.dump();
    const auto lines = warnings(capture);
    // Two warnings are expected: the failed parse that starts salvage, then the finding that there
    // is no object to take fields from.
    ASSERT_EQ(lines.size(), 2U) << stored.dump();
    EXPECT_TRUE(lines[0].starts_with("Failed to parse stored settings ("));
    EXPECT_TRUE(lines[0].ends_with("); salvaging valid fields"));
    EXPECT_EQ(lines[1], "Stored settings are not a JSON object; falling back to defaults");
    // The clock has not moved since the read, so this write cannot be the delayed autosave.
    EXPECT_EQ(env.stored(), defaults_value()) << "written back at once";
  }
}

TEST(SettingsStore, DamagedFieldsAreDroppedAloneAndTheRestSurvives) {
  Env env;
  // Starts from a complete valid record, so that the edits below are the only differences and the
  // exact warning count means something.
  json stored = defaults_value();
  stored.erase("autostart_default_done");
  stored["theme"] = "Dark";            // bad casing
  // The largest u16 is 65535, so 70000 is a proper JSON number that still does not fit the field.
  stored["selected_channel"] = 70000;  // above u16
  stored["push_to_talk"] = true;       // a key this record does not have
  stored["app_language"] = "en";
  stored["hold_threshold_ms"] = 450;
  // Upper case is accepted for the log level though it is not for the theme above. The value reads
  // as Warn and is written back as "warn".
  stored["log_level"] = "WARN";
  env.write_stored(stored);
  logging::CaptureSink capture;
  const AppSettings got = env.store.get_settings();

  const auto lines = warnings(capture);
  // One line for the failed parse and one for each of the two dropped fields. The unknown key and
  // the absent field are passed over without a warning.
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_TRUE(lines[0].starts_with("Failed to parse stored settings (")) << lines[0];
  // The parse error quotes the offending value, which tells a maintainer what was in the file
  // before it was replaced.
  EXPECT_NE(lines[0].find("70000"), std::string::npos);
  // Dropped fields are reported in key order, selected_channel before theme, not in the order the
  // test damaged them.
  EXPECT_EQ(lines[1], "Dropping invalid settings field 'selected_channel', keeping its default");
  EXPECT_EQ(lines[2], "Dropping invalid settings field 'theme', keeping its default");

  AppSettings expected = settings::get_default_settings();
  expected.app_language = "en";
  expected.hold_threshold_ms = 450;
  expected.log_level = settings::LogLevel::Warn;
  // Salvage starts from the first-run record, so the absent launch-at-login step counts
  // as not done there (a clean read would take it as done).
  expected.autostart_default_done = false;
  // Comparing the whole record also shows that salvage left the undamaged fields alone.
  EXPECT_EQ(got, expected);
  EXPECT_EQ(env.stored(), settings::write_app_settings_value(expected));
  EXPECT_FALSE(env.stored().contains("push_to_talk"));
  EXPECT_EQ(env.stored()["log_level"], "warn");
}

TEST(SettingsStore, VolumeThatIsNotANumberComesBackAsItsDefault) {
  Env env;
  AppSettings loud = settings::get_default_settings();
  // JSON has no infinity, so the number is written as null. The save itself succeeds, and the
  // damage only shows at the next read.
  loud.audio_feedback_volume = std::numeric_limits<float>::infinity();
  loud.audio_feedback = true;
  ASSERT_TRUE(env.store.store_settings(loud));
  EXPECT_TRUE(env.stored()["audio_feedback_volume"].is_null());
  logging::CaptureSink capture;
  const AppSettings got = env.store.get_settings();
  EXPECT_EQ(got.audio_feedback_volume, 1.0F);
  // The neighbouring field survives, so only the volume was reset and not the whole record.
  EXPECT_TRUE(got.audio_feedback);
  EXPECT_TRUE(capture.contains("Dropping invalid settings field 'audio_feedback_volume', keeping its default"));
  EXPECT_EQ(env.stored()["audio_feedback_volume"].dump(), "1.0");
}

TEST(SettingsStore, CleanReadOfAnOlderStoreTakesLaunchAtLoginAsDone) {
  Env env;
  json stored = defaults_value();
  // An absent field is not damage: with nothing else wrong the parse succeeds and no salvage
  // starts, which is why the answer differs from the damaged-fields test.
  stored.erase("autostart_default_done");
  env.write_stored(stored);
  EXPECT_TRUE(env.store.get_settings().autostart_default_done);
}

TEST(SettingsStore, OneMalformedBindingResetsOnlyItself) {
  Env env;
  json stored = defaults_value();
  stored["bindings"]["transcribe"]["current_binding"] = "f5";
  stored["bindings"]["paste_last"]["current_binding"] = "ctrl+shift+v";
  // A binding without its description is malformed, whereas a missing top-level field such as
  // autostart_default_done can still be read cleanly.
  stored["bindings"]["cancel"].erase("description");
  env.write_stored(stored);
  logging::CaptureSink capture;
  const AppSettings got = env.store.get_settings();
  const auto lines = warnings(capture);
  ASSERT_EQ(lines.size(), 2U);
  // Salvage goes one level deeper for bindings: the warning names the single entry, and the two
  // changed keys beside it are kept.
  EXPECT_EQ(lines[1], "Dropping invalid settings field 'bindings.cancel', keeping its default");
  EXPECT_EQ(got.bindings.at("transcribe").current_binding, "f5");
  EXPECT_EQ(got.bindings.at("paste_last").current_binding, "ctrl+shift+v");
  EXPECT_EQ(got.bindings.at("cancel"), settings::default_bindings().at("cancel"));
  EXPECT_EQ(env.stored()["bindings"]["transcribe"]["current_binding"], "f5");
}

TEST(SettingsStore, MissingBindingsAreAddedAndWrittenBack) {
  Env env;
  json stored = defaults_value();
  stored.erase("bindings");
  env.write_stored(stored);
  logging::CaptureSink capture;
  EXPECT_EQ(env.store.get_settings(), settings::get_default_settings());
  // With the whole map erased, each default binding is added and logged separately. A new default
  // binding means raising this count.
  EXPECT_EQ(capture.count("Adding missing binding: "), 7U);
  EXPECT_TRUE(capture.contains("Adding missing binding: paste_last"));
  EXPECT_EQ(env.stored(), defaults_value());
}

TEST(SettingsStore, MigrationsFromOlderSchemas) {
  struct Row {
    std::string name;
    std::uint32_t version;
    std::string dictation_key;
    bool pet_enabled;
    bool card_dismissed;
    // expected
    bool update_checks;
    std::string key_after;
    bool pet_after;
  };
  // Older versions take more steps. Version 2 alone gets update checks switched on; 2 and 3 get
  // the dictation key checked, so "F5" becomes "f5" and "bad" becomes "option_right"; 2, 3 and 4
  // get the pet switched on unless its card was dismissed. In the version 4 rows "F5" stays as
  // typed because the key step is already behind them.
  const std::vector<Row> rows{
      {"version 2 takes every step", 2, "Option_Right", false, false, true, "option_right", true},
      {"version 3 rejected key gets the default", 3, "bad", false, false, false, "option_right", true},
      {"version 3 accepted key is normalised", 3, "F5", true, false, false, "f5", true},
      {"version 4 dismissed pet stays off", 4, "F5", false, true, false, "F5", false},
      {"version 4 untouched pet is switched on", 4, "F5", false, false, false, "F5", true},
  };
  for (const Row& row : rows) {
    Env env;
    // The policy has to know the rejected key before the first get_settings, since that read runs
    // the migration.
    env.policy.rejected = {"bad"};
    json stored = defaults_value();
    stored["settings_schema_version"] = row.version;
    // Seeded as false so that a true afterwards can only come from the migration step.
    stored["update_checks_enabled"] = false;
    stored["bindings"]["transcribe"]["current_binding"] = row.dictation_key;
    stored["pet_roam"]["enabled"] = row.pet_enabled;
    stored["pet_roam"]["card_dismissed"] = row.card_dismissed;
    env.write_stored(stored);
    const AppSettings got = env.store.get_settings();
    EXPECT_EQ(got.settings_schema_version, 5U) << row.name;
    EXPECT_EQ(got.update_checks_enabled, row.update_checks) << row.name;
    EXPECT_EQ(got.bindings.at("transcribe").current_binding, row.key_after) << row.name;
    EXPECT_EQ(got.pet_roam.enabled, row.pet_after) << row.name;
    // The migrated record is already in the file, so the next start does not migrate again.
    EXPECT_EQ(env.stored(), settings::write_app_settings_value(got)) << row.name;
  }
}

// Until the shortcut subsystem supplies its key policy, a record that needs the key's
// re-check is neither re-checked nor stamped current; one past that step migrates.
TEST(SettingsStore, WithoutAKeyPolicyOldRecordsWaitForTheirMigration) {
  struct Row {
    std::uint32_t version;
    std::uint32_t version_after;
    bool update_checks_after;
    bool pet_after;
  };
  // Versions 2 and 3 keep their number and take no step, not even the ones that need no key, such
  // as update checks for version 2. Version 4 is past the key step, so it goes on to 5 and the pet
  // is switched on.
  const Row rows[] = {{2, 2, false, false}, {3, 3, false, false}, {4, 5, false, true}};
  for (const Row& row : rows) {
    // The null argument stands for the missing key policy; the other tests use the default
    // environment, which has one.
    Env env(nullptr);
    json stored = defaults_value();
    stored["settings_schema_version"] = row.version;
    stored["update_checks_enabled"] = false;
    stored["bindings"]["transcribe"]["current_binding"] = "Option_Right";
    stored["pet_roam"]["enabled"] = false;
    stored["pet_roam"]["card_dismissed"] = false;
    env.write_stored(stored);
    const AppSettings got = env.store.get_settings();
    EXPECT_EQ(got.settings_schema_version, row.version_after) << row.version;
    EXPECT_EQ(got.update_checks_enabled, row.update_checks_after) << row.version;
    EXPECT_EQ(got.pet_roam.enabled, row.pet_after) << row.version;
    EXPECT_EQ(env.stored()["settings_schema_version"], row.version_after) << row.version;
    // A change made meanwhile keeps the stored schema where the migration left it.
    env.store.update_logged([](AppSettings& s) { s.start_hidden = true; });
    // Stamping the current version here would make the later migration skip the key check for
    // good.
    EXPECT_EQ(env.stored()["settings_schema_version"], row.version_after) << row.version;
    // No policy normalised the key.
    EXPECT_EQ(env.stored()["bindings"]["transcribe"]["current_binding"], "Option_Right") << row.version;
  }
}

// The pet's character and style go into every frame it draws: stored ones it does not
// have read as its change command would have stored them, and the file is put right.
TEST(SettingsStore, StoredPetCharacterAndStyleAreNormalisedOnRead) {
  struct Row {
    std::string name;
    json character;
    json style;
    std::string want_character;
    std::string want_style;
  };
  // Each of the first two rows pairs one bad value with one good one: the bad value becomes an
  // empty string and the good one stays, so the two fields are judged separately. The last row
  // checks that an overlong name is dropped whole, not cut short.
  const std::vector<Row> rows = {
      {"a path for a character", "../../etc/passwd", "chibi", "", "chibi"},
      {"a path for a style", "real-korat", "../x", "real-korat", ""},
      {"five MB of character", std::string(5'000'000, 'c'), "", "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Env env;
    json stored = defaults_value();
    stored["pet_roam"]["character"] = row.character;
    stored["pet_roam"]["style"] = row.style;
    env.write_stored(stored);
    const AppSettings got = env.store.get_settings();
    EXPECT_EQ(got.pet_roam.character, row.want_character);
    EXPECT_EQ(got.pet_roam.style, row.want_style);
    // The file is checked as well as the returned record, since a value cleaned only in memory
    // would be met again at each start.
    EXPECT_EQ(env.stored()["pet_roam"]["character"], row.want_character);
    EXPECT_EQ(env.stored()["pet_roam"]["style"], row.want_style);
  }
}

TEST(SettingsStore, CurrentRecordIsReturnedWithoutAnyWrite) {
  // 5 is the current schema. 6 stands for a record from a newer program, which must keep its
  // number and not be stamped back to 5.
  for (std::uint32_t version : {5U, 6U}) {
    Env env;
    json stored = defaults_value();
    stored["settings_schema_version"] = version;
    // The step from version 4 would switch this on, so a pet that is still off shows that no
    // migration ran.
    stored["pet_roam"]["enabled"] = false;
    env.write_stored(stored);
    // A save puts a new file in place of the old one, which changes the inode. Comparing inodes
    // therefore reveals even a rewrite with identical content.
    const auto inode = env.inode();
    const AppSettings got = env.store.get_settings();
    EXPECT_EQ(got.settings_schema_version, version);
    EXPECT_FALSE(got.pet_roam.enabled);
    // Ten times the 100 ms autosave delay, so a pending save would have happened by now.
    env.clock.advance(1s);
    EXPECT_EQ(env.inode(), inode) << "version " << version;
  }
}

TEST(SettingsStore, ConcurrentUpdatesBothSurvive) {
  Env env;
  constexpr int N = 40;
  // Each thread changes a different field, yet update saves the whole record. Without a lock held
  // from read to write, one thread would put back an old count of the other, and a total would end
  // below 40.
  auto bump_words = [&] {
    for (int i = 0; i < N; ++i) {
      // ASSERT_TRUE returns only from the lambda, so a failure ends this thread's loop while the
      // test still reaches both joins.
      ASSERT_TRUE(env.store.update([](AppSettings& s) { ++s.dictation_stats.words; }));
    }
  };
  auto bump_days = [&] {
    for (int i = 0; i < N; ++i) {
      ASSERT_TRUE(env.store.update([](AppSettings& s) { ++s.buddy_progress.days; }));
    }
  };
  std::thread a(bump_words);
  std::thread b(bump_days);
  a.join();
  b.join();
  const AppSettings got = env.store.get_settings();
  EXPECT_EQ(got.dictation_stats.words, static_cast<std::uint64_t>(N));
  EXPECT_EQ(got.buddy_progress.days, static_cast<std::uint32_t>(N));
  EXPECT_EQ(env.stored()["dictation_stats"]["words"], N);
}

TEST(SettingsStore, FailedSavePutsThePreviousValueBack) {
  Env env;
  AppSettings first = settings::get_default_settings();
  first.app_language = "en";
  // This save must succeed first: it supplies the previous value that the failed one falls back
  // to.
  ASSERT_TRUE(env.store.store_settings(first));
  // Something that is not a file now stands where the store writes.
  std::filesystem::remove(env.file());
  std::filesystem::create_directory(env.file());

  AppSettings second = first;
  second.app_language = "fr";
  const auto stored = env.store.store_settings(second);
  ASSERT_FALSE(stored.has_value());
  EXPECT_EQ(stored.error().code, settings::texts::SAVE_FAILED);
  // Reads must not show "fr", which never reached the disk; otherwise the page would display a
  // setting that is lost at the next start.
  EXPECT_EQ(env.store.get_settings().app_language, "en");

  logging::CaptureSink capture;
  // write_settings gives its caller no result here, so the warning is the only sign that the save
  // failed.
  env.store.write_settings(second);
  EXPECT_EQ(warnings(capture), std::vector<std::string>{"settings save failed: settings_save_failed"});
  const auto updated = env.store.update([](AppSettings& s) { s.theme = settings::Theme::Dark; });
  ASSERT_FALSE(updated.has_value());
  EXPECT_EQ(updated.error().code, settings::texts::SAVE_FAILED);
  // update falls back in the same way: the Dark set inside the callback is gone, and the theme is
  // System as before.
  EXPECT_EQ(env.store.get_settings().theme, settings::Theme::System);
}

TEST(SettingsStore, FailedSaveWithoutAPreviousValueRemovesTheKey) {
  Env env;
  // Opens the file while nothing is in the way, and keeps a handle for looking at the raw key
  // after the failed save.
  auto kv = env.registry.open("settings_store.json", 100ms);
  ASSERT_TRUE(kv.has_value());
  // Put in the way once the store was read (one found at opening is set aside): never
  // overwritten.
  std::filesystem::create_directories(env.file());
  const auto stored = env.store.store_settings(settings::get_default_settings());
  ASSERT_FALSE(stored.has_value());
  EXPECT_EQ(stored.error().code, settings::texts::SAVE_FAILED);
  // With no earlier value to restore, the key must go entirely. Left in place, the unsaved
  // defaults would pass for a stored record.
  EXPECT_FALSE((*kv)->get("settings").has_value());
  EXPECT_TRUE(std::filesystem::is_directory(env.file()));
}

TEST(SettingsStore, WithoutADataFolderReadsDefaultsAndWritesFail) {
  Env env;
  // Has to come before the first read, so that the store never gets to open a file.
  env.resolved.reset();
  logging::CaptureSink capture;
  EXPECT_EQ(env.store.get_settings(), settings::get_default_settings());
  // The second read gives the defaults again but adds no second warning, as the count below shows.
  EXPECT_EQ(env.store.get_settings(), settings::get_default_settings());
  EXPECT_EQ(warnings(capture).size(), 1U) << "warned once per process";
  const auto stored = env.store.store_settings(settings::get_default_settings());
  ASSERT_FALSE(stored.has_value());
  // A different code from SAVE_FAILED: here there was no store to write to, as opposed to a write
  // that failed.
  EXPECT_EQ(stored.error().code, settings::texts::STORE_UNAVAILABLE);
}

TEST(SettingsStore, ExitFlushWritesAPendingFirstRun) {
  Env env;
  (void)env.store.get_settings();
  // The clock has not been advanced, so the first-run save is still waiting and would be lost if
  // the program ended now.
  EXPECT_FALSE(std::filesystem::exists(env.file()));
  // Flushing writes pending changes without waiting for the delay to run out.
  env.registry.flush_all();
  EXPECT_EQ(env.stored(), defaults_value());
}

TEST(SettingsStore, LoadAndLogSettings) {
  Env env;
  logging::CaptureSink capture;
  (void)env.store.load_and_log_settings();
  EXPECT_TRUE(capture.contains("Settings loaded"));
  // The text is matched literally, so a change to the wording or to the order of its fields has to
  // be made here too.
  EXPECT_TRUE(capture.contains("app_started version=4.0.0 reliable_paste=true"));
}

TEST(SettingsLocation, AppBundleAndTransientPaths) {
  struct Row {
    std::string path;
    bool bundle;
    bool transient;
  };
  // The two answers are independent. ".APP" is no bundle because case counts, and "/tmp/.app" is
  // none because no name precedes the suffix, though /tmp still makes it transient. "/Volumes" is
  // not transient but "/Volumes/" is, so the trailing slash belongs to the prefix.
  const std::vector<Row> rows{
      {"/Applications/X.app/Contents/MacOS/X", true, false},
      {"/Applications/X.APP/Contents/MacOS/X", false, false},
      {"/tmp/.app/Contents/MacOS/X", false, true},
      {"/usr/local/bin/x", false, false},
      {"/Volumes/Disk/X.app/Contents/MacOS/X", true, true},
      {"/Users/u/Downloads/X.app/Contents/MacOS/X", true, true},
      {"/Volumes", false, false},
      {"/Volumes/", false, true},
      {"/p/AppTranslocation/a/X.app/Contents/MacOS/X", true, true},
      {"/run/media/u/stick/mirn.app/Contents/MacOS/mirn", true, true},
      {"/opt/mirn.app/Contents/MacOS/mirn", true, false},
  };
  for (const Row& row : rows) {
    // Both functions judge the path text alone; the test creates none of these locations on disk.
    EXPECT_EQ(settings::runs_from_app_bundle(row.path), row.bundle) << row.path;
    EXPECT_EQ(settings::runs_from_transient_location(row.path), row.transient) << row.path;
  }
}

}  // namespace
