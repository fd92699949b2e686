// The settings record's two written forms and its reading rules.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "settings/app_settings.hpp"

namespace {

using nlohmann::json;
using settings::AppSettings;

// The seven first-run bindings as they appear in the text form: sorted by id, while the members
// inside each binding keep their record order. The two extra dictation keys have empty texts,
// which is how a binding without a key is written.
constexpr std::string_view DEFAULT_BINDINGS_TEXT =
    R"({"cancel":{"id":"cancel","name":"Cancel","description":"Cancels the current recording.","default_binding":"escape","current_binding":"escape"},)"
    R"("command":{"id":"command","name":"Voice command","description":"Edits the selected text by voice.","default_binding":"command_right","current_binding":"command_right"},)"
    R"("open_notes":{"id":"open_notes","name":"Open notes","description":"Opens mirn's notes.","default_binding":"ctrl+command+n","current_binding":"ctrl+command+n"},)"
    R"("paste_last":{"id":"paste_last","name":"Paste last","description":"Pastes the latest dictation again.","default_binding":"ctrl+command+v","current_binding":"ctrl+command+v"},)"
    R"("transcribe":{"id":"transcribe","name":"Transcribe","description":"Converts your speech into text.","default_binding":"option_right","current_binding":"option_right"},)"
    R"("transcribe_2":{"id":"transcribe_2","name":"Extra dictation key","description":"Another key that starts dictation.","default_binding":"","current_binding":""},)"
    R"("transcribe_3":{"id":"transcribe_3","name":"Extra dictation key","description":"Another key that starts dictation.","default_binding":"","current_binding":""}})";

// Compares the whole text byte for byte, so a changed default, a moved member or a different
// number format fails here. Optional members without a value are written as null and not left out,
// and the volume keeps its fraction as 1.0. A new setting needs its place in this text.
TEST(SettingsForms, FirstRunTextFormIsCompactInRecordOrder) {
  const std::string expected =
      std::string(R"({"settings_schema_version":5,"bindings":)") + std::string(DEFAULT_BINDINGS_TEXT) +
      R"(,"shortcut_activation":"hold_or_toggle","hold_threshold_ms":300,"audio_feedback":false,)"
      R"("audio_feedback_volume":1.0,"sound_theme":"marimba","start_hidden":false,)"
      R"("autostart_enabled":false,"autostart_default_done":false,"update_checks_enabled":true,)"
      R"("show_whats_new_on_update":true,"whats_new_last_seen_version":"4.0.0",)"
      R"("onboarding_completed":false,"always_on_microphone":false,"selected_microphone":null,)"
      R"("selected_channel":null,"clamshell_microphone":null,"selected_output_device":null,)"
      R"("overlay_position":"bottom","debug_mode":false,"log_level":"debug","custom_words":[],)"
      R"("history_limit":5,"recording_retention_period":"days7","history_enabled":true,)"
      R"("paste_method":"ctrl_v","clipboard_handling":"dont_modify","auto_submit":false,)"
      R"("auto_submit_key":"enter","mute_while_recording":false,"paste_last_enabled":true,)"
      R"("learn_from_edits":false,"voice_command_enabled":false,"context_aware":false,)"
      R"("notes_hotkey_enabled":false,"polish_off":false,"append_trailing_space":false,)"
      R"("app_language":"th","theme":"system","experimental_enabled":false,)"
      R"("lazy_stream_close":false,"keyboard_implementation":"olvo_keys","show_tray_icon":true,)"
      R"("paste_delay_ms":60,"paste_delay_after_ms":60,"reliable_paste":true,"typing_tool":"auto",)"
      R"("external_script_path":null,"extra_recording_buffer_ms":200,"vad_enabled":true,)"
      R"("overlay_style":"live","overlay_mascot":"mic",)"
      R"("mascot_style":{"body":"","accent":"","accessories":[],"name":"","pixels":[],"face":[2,4]},)"
      R"("buddy_mood":"normal","buddy_progress":{"seen":{},"fresh":[],"days":0,"last_day":""},)"
      R"("dictation_stats":{"words":0,"dictations":0,"speak_ms":0},"dictation_days":{"words":{}},)"
      R"("pet_roam":{"enabled":true,"mode":"office","character":"real-orange","hide_on_call":true,)"
      R"("hook":false,"card_dismissed":false,"size":3,"buddy":true,"hide_in_capture":false,)"
      R"("style":"chibi"}})";
  EXPECT_EQ(settings::write_app_settings_text(settings::get_default_settings()), expected);
}

// The value form is a plain nlohmann json object, which keeps its keys sorted at each level. The
// text form follows the record's order instead, so the two forms hold the same members in
// different places.
TEST(SettingsForms, FirstRunValueFormIsSortedEverywhere) {
  const json value = settings::write_app_settings_value(settings::get_default_settings());
  // The record has 59 top-level members. This stops the test if the number is wrong, before the
  // iterator sums below rely on it. The positional row "array of 60" in ReadingRules rests on the
  // same number and has to change with it.
  ASSERT_EQ(value.size(), 59U);
  std::vector<std::string> keys;
  for (const auto& [key, member] : value.items()) keys.push_back(key);
  const std::vector<std::string> head{"always_on_microphone", "app_language",          "append_trailing_space",
                                      "audio_feedback",       "audio_feedback_volume", "auto_submit"};
  const std::vector<std::string> tail{"vad_enabled", "voice_command_enabled", "whats_new_last_seen_version"};
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 6), head);
  EXPECT_EQ(std::vector<std::string>(keys.end() - 3, keys.end()), tail);

  // Sorting reaches into the nested records: current_binding comes first here, whereas the text
  // form starts a binding with its id.
  EXPECT_EQ(value["bindings"]["paste_last"].dump(),
            R"({"current_binding":"ctrl+command+v","default_binding":"ctrl+command+v",)"
            R"("description":"Pastes the latest dictation again.","id":"paste_last","name":"Paste last"})");
  std::vector<std::string> ids;
  for (const auto& [id, binding] : value["bindings"].items()) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<std::string>{"cancel", "command", "open_notes", "paste_last", "transcribe",
                                           "transcribe_2", "transcribe_3"}));
  // A whole number in a float member must still be written with its fraction, or it would turn
  // into an integer in the file.
  EXPECT_EQ(value["audio_feedback_volume"].dump(), "1.0");
  EXPECT_EQ(value["pet_roam"].dump(),
            R"({"buddy":true,"card_dismissed":false,"character":"real-orange","enabled":true,)"
            R"("hide_in_capture":false,"hide_on_call":true,"hook":false,"mode":"office","size":3,)"
            R"("style":"chibi"})");
  // Only object keys are sorted; an array such as face keeps its order, because the position of
  // each number matters.
  EXPECT_EQ(value["mascot_style"].dump(),
            R"({"accent":"","accessories":[],"body":"","face":[2,4],"name":"","pixels":[]})");
}

// The stored form widens the float to a double, so 0.7F, which is not exactly 0.7, shows as
// 0.699999988079071. The sent form prints the shortest text that gives the same float back, 0.7.
// Values such as 0.5 are exact in binary and look alike in both. JSON has no infinity or NaN, so
// both become null.
TEST(SettingsForms, VolumeIsWidenedWhenStoredAndShortestWhenSent) {
  struct Row {
    float volume;
    std::string stored;
    std::string sent;
  };
  const std::vector<Row> rows{
      {0.7F, "0.699999988079071", "0.7"},
      {0.8F, "0.800000011920929", "0.8"},
      {0.5F, "0.5", "0.5"},
      {1.0F, "1.0", "1.0"},
      {std::numeric_limits<float>::infinity(), "null", "null"},
      {std::nanf(""), "null", "null"},
  };
  for (const Row& row : rows) {
    AppSettings s;
    s.audio_feedback_volume = row.volume;
    const json value = settings::write_app_settings_value(s);
    EXPECT_EQ(value["audio_feedback_volume"].dump(), row.stored) << row.stored;
    const json text = json::parse(settings::write_app_settings_text(s));
    EXPECT_EQ(text["audio_feedback_volume"].dump(), row.sent) << row.sent;
    // Null carries no number to compare, so just the finite rows are read back. Both texts must
    // end in the very same float: 0.699999988079071 and 0.7 both narrow to 0.7F.
    if (std::isfinite(row.volume)) {
      EXPECT_EQ(settings::read_app_settings(value)->audio_feedback_volume, row.volume);
      EXPECT_EQ(settings::read_app_settings(text)->audio_feedback_volume, row.volume);
    }
  }
}

// A missing member does not always read as its first-run value. Four places differ: the bindings
// are empty, autostart_default_done is true where a first run has false, and the pet's character
// and style are empty instead of "real-orange" and "chibi". Whoever adds a setting has to choose
// both values.
TEST(SettingsForms, EmptyObjectReadsAsTheAbsentValues) {
  auto read = settings::read_app_settings(json::object());
  ASSERT_TRUE(read.has_value());
  AppSettings expected = settings::get_default_settings();
  expected.bindings.clear();
  expected.autostart_default_done = true;
  expected.pet_roam.character.clear();
  expected.pet_roam.style.clear();
  EXPECT_EQ(*read, expected);
}

// Fills the record with values that a careless writer or reader would damage, then sends it
// through both forms. Comparing the result with the plain record also fails if the read itself was
// refused.
TEST(SettingsForms, WrittenRecordsReadBackUnchanged) {
  AppSettings s = settings::get_default_settings();
  // The largest value the 16-bit channel can hold; one more is refused in ReadingRules.
  s.selected_channel = 65535;
  s.selected_microphone = "USB ไมค์";
  s.log_level = settings::LogLevel::Warn;
  // Not exact in binary, so it is written differently in the two forms and must still come back as
  // the same float.
  s.audio_feedback_volume = 0.3F;
  s.custom_words = {"กขค", "b", "b"};
  // The map key and the id inside the binding differ on purpose: neither may be replaced by the
  // other on the way through.
  s.bindings["mine"] = {"transcribe", "n", "d", "x", "y"};
  s.mascot_style.face = {11, 0};
  s.buddy_progress.seen["mic"] = {"wave"};
  // Entered newest first, with a day of zero words that must not be dropped.
  s.dictation_days.words = {{"2026-01-02", 3}, {"2026-01-01", 0}};
  s.pet_roam.mode = settings::PetRoamMode::Wild;
  // 18446744073709551615 cannot be held by a double, which would round it up by one, so this
  // passes only if the number stays an integer all the way.
  s.dictation_stats.speak_ms = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(settings::read_app_settings(settings::write_app_settings_value(s)), s);
  EXPECT_EQ(settings::read_app_settings(json::parse(settings::write_app_settings_text(s))), s);
  // Days stand oldest first in both forms.
  EXPECT_EQ(settings::write_app_settings_value(s)["dictation_days"].dump(),
            R"({"words":{"2026-01-01":0,"2026-01-02":3}})");
}

// One row of a reading table. The expected text is a fragment, so a row can pin just the part of
// the message that matters to it.
struct ReadRow {
  std::string name;
  std::string stored;    // JSON text of the stored value
  std::string expected;  // empty: reads; else a text the reader's error contains
};

// Reads one stored text and checks the outcome. The error is looked up with find, so the fragment
// may stand anywhere in the detail.
void expect_read(const ReadRow& row) {
  const auto read = settings::read_app_settings(json::parse(row.stored));
  if (row.expected.empty()) {
    // GoogleTest evaluates the streamed message only when the check fails, so error() is not
    // touched on a record that was read.
    EXPECT_TRUE(read.has_value()) << row.name << ": " << read.error().detail;
    return;
  }
  // An ASSERT leaves just this helper, so the caller's loop goes on with the next row. It also
  // keeps error() from being called on a successful read.
  ASSERT_FALSE(read.has_value()) << row.name;
  EXPECT_NE(read.error().detail.find(row.expected), std::string::npos) << row.name << ": " << read.error().detail;
}

// Unknown members are skipped, but a known member of the wrong kind fails the whole read. Numbers
// are judged by how they are written: 5.0 and 3e2 are whole but count as floating point, and are
// refused for integers. 65536 is an integer out of range, "invalid value", while
// 18446744073709551616 no longer fits 64 bits, is parsed as floating point and gives "invalid
// type".
TEST(SettingsForms, ReadingRules) {
  const std::vector<ReadRow> rows{
      {"foreign key skipped", R"({"push_to_talk":true,"Theme":"dark"})", ""},
      {"channel at u16 max", R"({"selected_channel":65535})", ""},
      {"channel above u16", R"({"selected_channel":65536})", "invalid value: integer `65536`, expected u16"},
      {"channel null", R"({"selected_channel":null})", ""},
      {"schema at u32 max", R"({"settings_schema_version":4294967295})", ""},
      {"schema above u32", R"({"settings_schema_version":4294967296})", "invalid value"},
      {"schema with fraction", R"({"settings_schema_version":5.0})", "invalid type: floating point `5.0`"},
      {"threshold exponent", R"({"hold_threshold_ms":3e2})", "invalid type"},
      {"threshold negative", R"({"hold_threshold_ms":-1})", "invalid value: integer `-1`, expected u64"},
      {"threshold above u64", R"({"hold_threshold_ms":18446744073709551616})", "invalid type"},
      {"volume integer", R"({"audio_feedback_volume":1})", ""},
      {"volume string", R"({"audio_feedback_volume":"1.0"})", "invalid type: string \"1.0\""},
      {"bool null", R"({"audio_feedback":null})", "invalid type: null, expected a boolean"},
      {"optional string null", R"({"selected_microphone":null})", ""},
      {"retention with underscore", R"({"recording_retention_period":"day_1"})",
       "unknown variant `day_1`, expected one of `never`, `preserve_limit`, `day1`, `days3`, "
       "`days7`, `weeks2`, `months3`"},
      {"theme capitalised", R"({"theme":"Dark"})", "unknown variant `Dark`"},
      {"log level number 7", R"({"log_level":7})", "expected 1-5"},
      {"log level number 0", R"({"log_level":0})", "expected 1-5"},
      {"log level negative", R"({"log_level":-1})", "expected a string or integer representing log level"},
      {"log level fraction", R"({"log_level":3.0})", "expected a string or integer representing log level"},
      {"log level boolean", R"({"log_level":true})", "expected a string or integer representing log level"},
      {"log level object", R"({"log_level":{"info":null}})", "invalid type: map, expected a string or integer"},
      {"log level digit string", R"({"log_level":"3"})", "unknown variant `3`"},
      {"sound theme object with object", R"({"sound_theme":{"pop":{}}})", "invalid type: map, expected unit"},
      {"sound theme object unknown name", R"({"sound_theme":{"drum":5}})", "unknown variant `drum`"},
      {"sound theme empty object", R"({"sound_theme":{}})", "expected map with a single key"},
      {"sound theme two members", R"({"sound_theme":{"pop":null,"custom":null}})", "expected map with a single key"},
      {"sound theme null", R"({"sound_theme":null})", "invalid type: null, expected string or map"},
      {"sound theme number", R"({"sound_theme":1})", "expected string or map"},
      {"sound theme array", R"({"sound_theme":[]})", "invalid type: sequence, expected string or map"},
      {"position none listed", R"({"overlay_position":"left"})", "expected one of `top`, `bottom`, `none`"},
      {"keyboard unknown word", R"({"keyboard_implementation":"tauri"})", "expected `gtk` or `olvo_keys`"},
      {"two failures: first by name", R"({"theme":"x","audio_feedback":1})", "expected a boolean"},
      {"array of 60", "[" + std::string(59 * 2, ' ') + "]", ""},  // replaced below
      {"not a record", R"("settings")", "invalid type: string \"settings\", expected struct AppSettings"},
      {"bindings as array", R"({"bindings":[]})", "expected a map"},
      {"bindings null", R"({"bindings":null})", "expected a map"},
      {"binding missing description",
       R"({"bindings":{"x":{"id":"x","name":"n","default_binding":"","current_binding":""}}})",
       "missing field `description`"},
      {"binding with nothing reports id", R"({"bindings":{"x":{}}})", "missing field `id`"},
      {"binding extra member",
       R"({"bindings":{"x":{"id":"x","name":"n","description":"d","default_binding":"","current_binding":"","z":1}}})",
       ""},
      {"binding key null",
       R"({"bindings":{"x":{"id":"x","name":"n","description":"d","default_binding":"","current_binding":null}}})",
       "expected a string"},
      {"binding as four strings", R"({"bindings":{"x":["a","b","c","d"]}})",
       "invalid length 4, expected struct ShortcutBinding with 5 elements"},
      {"binding as six strings", R"({"bindings":{"x":["a","b","c","d","e","f"]}})",
       "invalid length 6, expected fewer elements in array"},
      {"binding as five strings", R"({"bindings":{"x":["a","b","c","d","e"]}})", ""},
      {"binding as number", R"({"bindings":{"x":5}})", "expected struct ShortcutBinding"},
  };
  // Taken by copy, because one row gets its text and its expected error filled in here while the
  // table stays const.
  for (ReadRow row : rows) {
    if (row.name == "array of 60") {
      // The record's 59 values in order, and one more.
      const auto text =
          nlohmann::ordered_json::parse(settings::write_app_settings_text(settings::get_default_settings()));
      // The order has to come from ordered_json, since a plain json object would sort the members
      // and put them in the wrong positions. Dumping and parsing each member turns it into the
      // plain json that the reader takes.
      json sixty = json::array();
      for (const auto& [key, member] : text.items()) sixty.push_back(json::parse(member.dump()));
      // The 59 members alone are a valid positional record, as PositionalFormReadsLikeTheObject
      // shows, so the refusal is due to this extra element.
      sixty.push_back(true);
      row.stored = sixty.dump();
      row.expected = "invalid length 60, expected fewer elements in array";
    }
    expect_read(row);
  }
}

// The reader accepts more spellings than the writer uses, and a record that is read and written
// again settles on one. Log levels may be upper case or numbers, with 1 for trace and 4 for warn.
// A variant may be an object with one null member, so {"pop":null} becomes "pop". The position
// "none" is accepted but turns into "bottom", and an extra binding member is gone after the
// rewrite.
TEST(SettingsForms, AcceptedAlternativeFormsAreWrittenBackAsWireNames) {
  struct Row {
    std::string stored;
    std::string key;
    std::string written;
  };
  const std::vector<Row> rows{
      {R"({"log_level":"WARN"})", "log_level", R"("warn")"},
      {R"({"log_level":"Warn"})", "log_level", R"("warn")"},
      {R"({"log_level":4})", "log_level", R"("warn")"},
      {R"({"log_level":1})", "log_level", R"("trace")"},
      {R"({"overlay_position":"none"})", "overlay_position", R"("bottom")"},
      {R"({"overlay_position":{"none":null}})", "overlay_position", R"("bottom")"},
      {R"({"sound_theme":{"pop":null}})", "sound_theme", R"("pop")"},
      {R"({"bindings":{"x":{"id":"transcribe","name":"n","description":"d","default_binding":"a","current_binding":"b","extra":1}}})",
       "bindings",
       R"({"x":{"current_binding":"b","default_binding":"a","description":"d","id":"transcribe","name":"n"}})"},
  };
  for (const Row& row : rows) {
    const auto read = settings::read_app_settings(json::parse(row.stored));
    // The record is dereferenced just below, so a refused read has to stop the test here.
    ASSERT_TRUE(read.has_value()) << row.stored << ": " << read.error().detail;
    // The dump includes the quotes of a JSON string, which is why the expected texts carry them
    // too.
    EXPECT_EQ(settings::write_app_settings_value(*read)[row.key].dump(), row.written) << row.stored;
  }
}

// A record may also be an array whose elements stand in record order. The order of members is
// therefore part of the format: moving one would give old positions a new meaning.
TEST(SettingsForms, PositionalFormReadsLikeTheObject) {
  json full = json::array();
  const auto text = nlohmann::ordered_json::parse(settings::write_app_settings_text(settings::get_default_settings()));
  for (const auto& [key, member] : text.items()) full.push_back(json::parse(member.dump()));
  const auto positional = settings::read_app_settings(full);
  ASSERT_TRUE(positional.has_value()) << positional.error().detail;
  EXPECT_EQ(*positional, settings::get_default_settings());

  // Three elements fill the first three members: 7 is the schema version, {} the bindings and
  // "toggle" the shortcut activation. A short array is no error for this record; the rest count as
  // missing.
  const auto three = settings::read_app_settings(json::parse(R"([7,{},"toggle"])"));
  ASSERT_TRUE(three.has_value());
  // A plain AppSettings is the right base here, not get_default_settings(), because the members
  // left out must take their absent values and not the first-run ones.
  AppSettings expected;
  expected.settings_schema_version = 7;
  expected.shortcut_activation = settings::ShortcutActivation::Toggle;
  EXPECT_EQ(*three, expected);
}

// The nested records follow the same rules, each with its own limits. The pet has ten members, so
// eleven elements are too many, while one is enough. The face is a fixed pair and refuses one
// element as well as three. Content is not judged: a day called "someday", a long pixel row and
// the face [11,0] are all read.
TEST(SettingsForms, NestedRecordRules) {
  const std::vector<ReadRow> rows{
      {"pet empty object", R"({"pet_roam":{}})", ""},
      {"pet array holding false", R"({"pet_roam":[false]})", ""},
      {"pet array of eleven", R"({"pet_roam":[true,"office","",true,false,false,3,true,false,"",1]})",
       "invalid length 11, expected fewer elements in array"},
      {"pet size 255", R"({"pet_roam":{"size":255}})", ""},
      {"pet size 256", R"({"pet_roam":{"size":256}})", "invalid value: integer `256`, expected u8"},
      {"pet size negative", R"({"pet_roam":{"size":-1}})", "invalid value"},
      {"pet size fraction", R"({"pet_roam":{"size":3.0}})", "invalid type"},
      {"pet mode capitalised", R"({"pet_roam":{"mode":"Office"}})", "unknown variant `Office`"},
      {"pet mode object", R"({"pet_roam":{"mode":{"wild":null}}})", ""},
      {"pet null member", R"({"pet_roam":{"hook":null}})", "invalid type: null"},
      {"pet as string", R"({"pet_roam":"x"})", "expected struct PetRoamSettings"},
      {"face one", R"({"mascot_style":{"face":[2]}})", "invalid length 1, expected an array of length 2"},
      {"face three", R"({"mascot_style":{"face":[2,4,6]}})", "invalid length 3, expected fewer elements in array"},
      {"face as map", R"({"mascot_style":{"face":{}}})", "expected an array of length 2"},
      {"face 11 0", R"({"mascot_style":{"face":[11,0]}})", ""},
      {"pixels long rows", R"({"mascot_style":{"pixels":["0123456789abc"]}})", ""},
      {"pixels number", R"({"mascot_style":{"pixels":[5]}})", "expected a string"},
      {"accessories map", R"({"mascot_style":{"accessories":{}}})", "expected a sequence"},
      {"mascot as number", R"({"mascot_style":5})", "expected struct MascotStyle"},
      {"seen as array", R"({"buddy_progress":{"seen":[]}})", "expected a map"},
      {"seen mic empty", R"({"buddy_progress":{"seen":{"mic":[]}}})", ""},
      {"days u32 max", R"({"buddy_progress":{"days":4294967295}})", ""},
      {"days above u32", R"({"buddy_progress":{"days":4294967296}})", "expected u32"},
      {"stats positional", R"({"dictation_stats":[5]})", ""},
      {"stats as bool", R"({"dictation_stats":true})", "expected struct DictationStats"},
      {"days key not a date", R"({"dictation_days":{"words":{"someday":1}}})", ""},
      {"days words negative", R"({"dictation_days":{"words":{"2026-01-01":-1}}})", "invalid value"},
      {"days as null", R"({"dictation_days":null})", "expected struct DictationDays"},
      {"progress as null", R"({"buddy_progress":null})", "expected struct BuddyProgress"},
  };
  // These rows settle whether a text is accepted and with what error; the values that come out are
  // checked after the loop.
  for (const ReadRow& row : rows) {
    expect_read(row);
  }
  // The single element belongs to the first member, enabled. The others must equal those of a
  // plain PetRoamSettings.
  const auto pet = settings::read_app_settings(json::parse(R"({"pet_roam":[false]})"));
  settings::PetRoamSettings expected_pet;
  expected_pet.enabled = false;
  EXPECT_EQ(pet->pet_roam, expected_pet);
  // The 5 lands in words, the first member, and the two missing counters are zero.
  const auto stats = settings::read_app_settings(json::parse(R"({"dictation_stats":[5]})"));
  EXPECT_EQ(stats->dictation_stats, (settings::DictationStats{5, 0, 0}));
  // A partly filled mascot keeps what it was given and completes the rest: the texts and lists are
  // empty, but the face becomes {2, 4} and not zeros.
  const auto mascot = settings::read_app_settings(json::parse(R"({"mascot_style":{"body":"pink"}})"));
  EXPECT_EQ(mascot->mascot_style, (settings::MascotStyle{"pink", "", {}, "", {}, {2, 4}}));
}

// Writes each variant as its wire name and reads it back. A name that is misspelt in the table,
// used twice or unknown to the reader would not return the same variant.
TEST(SettingsForms, EveryVariantRoundTrips) {
  // The argument is there for its type alone; its value is not used.
  auto check = [](auto variant) {
    using E = decltype(variant);
    // Counts through the name table and casts the index to the enum, so the enumerators have to
    // run from 0 without gaps and in the order of the names.
    for (std::size_t i = 0; i < settings::EnumInfo<E>::names.size(); ++i) {
      const auto e = static_cast<E>(i);
      EXPECT_EQ(settings::read_enum<E>(json(settings::wire_name(e))), e);
    }
  };
  // Enums are not found by themselves: a new one is covered once it gets its own line here.
  check(settings::ShortcutActivation{});
  check(settings::SoundTheme{});
  check(settings::Theme{});
  check(settings::OverlayPosition{});
  check(settings::OverlayStyle{});
  check(settings::OverlayMascot{});
  check(settings::BuddyMood{});
  check(settings::LogLevel{});
  check(settings::RecordingRetentionPeriod{});
  check(settings::KeyboardImplementation{});
  check(settings::PasteMethod{});
  check(settings::TypingTool{});
  check(settings::ClipboardHandling{});
  check(settings::AutoSubmitKey{});
  check(settings::PetRoamMode{});
}

// A response has three members in a fixed order, and the one that does not apply is written as
// null. The nested binding uses the record order, not the sorted one.
TEST(SettingsForms, BindingResponseText) {
  const auto defaults = settings::default_bindings();
  EXPECT_EQ(
      settings::write_binding_response(settings::BindingResponse{true, defaults.at("paste_last"), std::nullopt}),
      R"({"success":true,"binding":{"id":"paste_last","name":"Paste last","description":"Pastes the latest dictation again.","default_binding":"ctrl+command+v","current_binding":"ctrl+command+v"},"error":null})");
  // A refusal is still a response: the write succeeds, success is false and the reason stands in
  // error. The quotes inside the reason must be escaped to keep the text valid JSON.
  EXPECT_EQ(settings::write_binding_response(settings::BindingResponse{false, std::nullopt, "reserved \"key\""}),
            R"({"success":false,"binding":null,"error":"reserved \"key\""})");
  // An unexpected input is a failure of the command itself. Its message is passed on unchanged as
  // an error, and no response text is made.
  const auto failed = settings::write_binding_response(std::unexpected(std::string("boom")));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "boom");
}

// A binding is inactive when its key is blank, when its feature is switched off, or when a command
// or extra dictation key repeats the main dictation key, option_right by default. Repeating that
// key does not silence cancel or an unknown id.
TEST(SettingsForms, InactiveBindings) {
  AppSettings s = settings::get_default_settings();
  // Fills in just the id and the current key, which is enough for these rows; the names, the
  // description and the default key stay empty.
  auto binding = [&](std::string id, std::string key) { return settings::ShortcutBinding{id, "", "", "", key}; };
  struct Row {
    std::string name;
    settings::ShortcutBinding binding;
    bool voice_command;
    bool inactive;
  };
  // Two rows show how blanks are treated. A key made of a space, an ideographic space and a tab
  // counts as empty, yet " option_right" is not trimmed before the comparison, so it does not
  // repeat "option_right" and stays active.
  const std::vector<Row> rows{
      {"second key repeats dictation key", binding("transcribe_2", "option_right"), false, true},
      {"second key of its own", binding("transcribe_2", "f5"), false, false},
      {"command while switched off", binding("command", "command_right"), false, true},
      {"command while switched on", binding("command", "command_right"), true, false},
      {"command repeating dictation key", binding("command", "option_right"), true, true},
      {"only spaces", binding("transcribe", " \u3000\t"), false, true},
      {"cancel repeating dictation key", binding("cancel", "option_right"), false, false},
      {"untrimmed repeat is different", binding("transcribe_3", " option_right"), false, false},
      {"paste_last switched on by default", binding("paste_last", "ctrl+command+v"), false, false},
      {"open_notes off by default", binding("open_notes", "ctrl+command+n"), false, true},
      {"unknown id", binding("mine", "option_right"), false, false},
  };
  for (const Row& row : rows) {
    // The record is shared by the rows, so the switch is set anew for each. With it on,
    // command_right is active but option_right is still refused, so the repeated key counts even
    // for a feature that is on.
    s.voice_command_enabled = row.voice_command;
    EXPECT_EQ(settings::binding_is_inactive(s, row.binding), row.inactive) << row.name;
  }
}

}  // namespace
