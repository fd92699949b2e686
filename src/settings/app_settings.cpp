/*
 * Reads and writes the settings record through one table, FIELDS, instead of code for each key. A
 * table row holds a key's name with three functions, which make_field() builds from the member
 * pointer and the Codec of the member's type. read_app_settings() runs the readers over a fresh
 * record; the two writers run the same rows, one for the stored form and one for the pages' text.
 * A new setting therefore needs a member, a row in FIELDS and, for a new type, a Codec.
 */
#include "settings/app_settings.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "json/read.hpp"
#include "json/write.hpp"
#include "settings/binding_forms.hpp"
#include "settings/nested_forms.hpp"

#ifndef MIRN_APP_VERSION
// Applies when the build sets no version. app_version() then answers "0.0.0", and a record without
// the key takes that as its last seen release notes.
#define MIRN_APP_VERSION "0.0.0"
#endif

namespace settings {
namespace {

using Json = json::Value;
using OJson = json::OrderedValue;

// How one member type is read and written in both forms.
template <typename T>
struct Codec;

// The type trait in the next Codec holds for bool too; this full specialisation is the better
// match and keeps flags from being read as numbers.
template <>
struct Codec<bool> {
  static utils::Result<bool> read(const Json& v) { return json::read_bool(v); }
  static Json value(bool b) { return b; }
  static OJson text(bool b) { return b; }
};

// Picks the reader by width, so a number is read at its member's own size: selected_channel has 2
// bytes and goes to read_u16, hold_threshold_ms has 8 and goes to read_u64. Members of other
// widths have no reader here.
template <typename U>
requires std::is_unsigned_v<U>
struct Codec<U> {
  static utils::Result<U> read(const Json& v) {
    if constexpr (sizeof(U) == 2) return json::read_u16(v);
    if constexpr (sizeof(U) == 4) return json::read_u32(v);
    if constexpr (sizeof(U) == 8) return json::read_u64(v);
  }
  static Json value(U n) { return n; }
  static OJson text(U n) { return n; }
};

// JSON has no number for infinity or NaN, so both forms write null for them.
template <>
struct Codec<float> {
  static utils::Result<float> read(const Json& v) { return json::read_f32(v); }
  // Stored widened (0.7 as 0.699999988079071); sent in the float's own shortest digits.
  static Json value(float f) { return std::isfinite(f) ? Json(static_cast<double>(f)) : Json(nullptr); }
  static OJson text(float f) { return std::isfinite(f) ? OJson(json::f32_as_written(f)) : OJson(nullptr); }
};

template <>
struct Codec<std::string> {
  static utils::Result<std::string> read(const Json& v) { return json::read_string(v); }
  static Json value(const std::string& s) { return s; }
  static OJson text(const std::string& s) { return s; }
};

// Wraps the Codec of the inner type, so an optional of any type with a Codec works without more
// code. An empty optional and null stand for each other in both directions.
template <typename T>
struct Codec<std::optional<T>> {
  static utils::Result<std::optional<T>> read(const Json& v) {
    // Null is settled here, before the inner reader, which knows only T, would see it.
    if (v.is_null()) return std::optional<T>{};
    auto inner = Codec<T>::read(v);
    if (!inner) return std::unexpected(inner.error());
    return std::optional<T>{std::move(*inner)};
  }
  static Json value(const std::optional<T>& o) { return o ? Codec<T>::value(*o) : Json(nullptr); }
  static OJson text(const std::optional<T>& o) { return o ? Codec<T>::text(*o) : OJson(nullptr); }
};

template <>
struct Codec<std::vector<std::string>> {
  static utils::Result<std::vector<std::string>> read(const Json& v) { return json::read_vec(v, json::read_string); }
  static Json value(const std::vector<std::string>& l) { return l; }
  static OJson text(const std::vector<std::string>& l) { return l; }
};

// Enums travel as their wire names and not as numbers, so enumerators may be reordered without
// changing stored settings, while a changed wire name does change them.
template <typename E>
requires std::is_enum_v<E>
struct Codec<E> {
  static utils::Result<E> read(const Json& v) { return read_enum<E>(v); }
  static Json value(E e) { return wire_name(e); }
  static OJson text(E e) { return wire_name(e); }
};

// The map's key becomes the object's key, and the binding repeats its own id inside. The two forms
// differ only in the JSON type, which decides the order of keys.
template <>
struct Codec<Bindings> {
  static utils::Result<Bindings> read(const Json& v) { return read_bindings(v); }
  static Json value(const Bindings& map) {
    Json out = Json::object();
    for (const auto& [id, b] : map) out[id] = detail::binding_value(b);
    return out;
  }
  static OJson text(const Bindings& map) {
    OJson out = OJson::object();
    for (const auto& [id, b] : map) out[id] = detail::binding_text(b);
    return out;
  }
};

// Joins `stem` to the names of the writers: with stem mascot, value() calls detail::mascot_value
// and text() calls detail::mascot_text. Both functions must exist for each type listed below.
#define MIRN_NESTED_CODEC(Type, reader, stem)                            \
  template <>                                                            \
  struct Codec<Type> {                                                   \
    static utils::Result<Type> read(const Json& v) { return reader(v); } \
    static Json value(const Type& r) { return detail::stem##_value(r); } \
    static OJson text(const Type& r) { return detail::stem##_text(r); }  \
  };
MIRN_NESTED_CODEC(MascotStyle, read_mascot_style, mascot)
MIRN_NESTED_CODEC(BuddyProgress, read_buddy_progress, progress)
MIRN_NESTED_CODEC(DictationStats, read_dictation_stats, stats)
MIRN_NESTED_CODEC(DictationDays, read_dictation_days, days)
MIRN_NESTED_CODEC(PetRoamSettings, read_pet_roam, pet)
#undef MIRN_NESTED_CODEC

struct Field {
  // Points at a string literal made by F, so the view stays valid for the whole run.
  std::string_view name;
  // Plain function pointers, which lets the table be constexpr; the functions can therefore
  // capture nothing.
  utils::Result<void> (*read)(const Json&, AppSettings&);
  Json (*value)(const AppSettings&);
  OJson (*text)(const AppSettings&);
};

// The member pointer is a template argument and not a parameter, so the lambdas can use it without
// a capture and turn into function pointers. T is the member's type without reference or const,
// and it selects the Codec.
template <auto Member>
constexpr Field make_field(std::string_view name) {
  using T = std::remove_cvref_t<decltype(std::declval<AppSettings&>().*Member)>;
  return Field{
      name,
      [](const Json& v, AppSettings& r) -> utils::Result<void> {
        // Read into a local first: the member keeps its old value when the reader fails.
        auto read = Codec<T>::read(v);
        if (!read) return std::unexpected(std::move(read.error()));
        r.*Member = std::move(*read);
        return {};
      },
      [](const AppSettings& r) { return Codec<T>::value(r.*Member); },
      [](const AppSettings& r) { return Codec<T>::text(r.*Member); },
  };
}

// The JSON key is the member's name as spelled: F(theme) gives the name "theme" and the pointer
// &AppSettings::theme. Renaming a member therefore renames its stored key, and records written
// earlier would read as lacking it. The array's size must match the number of rows: too many do
// not compile, and too few leave rows with null functions that the loops below would call.
#define F(key) make_field<&AppSettings::key>(#key)
// Record order: the order of the text form and of the positional read.
constexpr std::array<Field, 59> FIELDS{{
    F(settings_schema_version),
    F(bindings),
    F(shortcut_activation),
    F(hold_threshold_ms),
    F(audio_feedback),
    F(audio_feedback_volume),
    F(sound_theme),
    F(start_hidden),
    F(autostart_enabled),
    F(autostart_default_done),
    F(update_checks_enabled),
    F(show_whats_new_on_update),
    F(whats_new_last_seen_version),
    F(onboarding_completed),
    F(always_on_microphone),
    F(selected_microphone),
    F(selected_channel),
    F(clamshell_microphone),
    F(selected_output_device),
    F(overlay_position),
    F(debug_mode),
    F(log_level),
    F(custom_words),
    F(history_limit),
    F(recording_retention_period),
    F(history_enabled),
    F(paste_method),
    F(clipboard_handling),
    F(auto_submit),
    F(auto_submit_key),
    F(mute_while_recording),
    F(paste_last_enabled),
    F(learn_from_edits),
    F(voice_command_enabled),
    F(context_aware),
    F(notes_hotkey_enabled),
    F(polish_off),
    F(append_trailing_space),
    F(app_language),
    F(theme),
    F(experimental_enabled),
    F(lazy_stream_close),
    F(keyboard_implementation),
    F(show_tray_icon),
    F(paste_delay_ms),
    F(paste_delay_after_ms),
    F(reliable_paste),
    F(typing_tool),
    F(external_script_path),
    F(extra_recording_buffer_ms),
    F(vad_enabled),
    F(overlay_style),
    F(overlay_mascot),
    F(mascot_style),
    F(buddy_mood),
    F(buddy_progress),
    F(dictation_stats),
    F(dictation_days),
    F(pet_roam),
}};
#undef F

}  // namespace

std::string_view app_version() {
  return MIRN_APP_VERSION;
}
std::string_view default_app_language() {
  return "th";
}

// Starts from the values of absent keys and changes what differs on a first run. The bindings are
// one such case: a stored object without that key reads as an empty map, not as the default
// shortcuts.
AppSettings get_default_settings() {
  AppSettings s;
  s.bindings = default_bindings();
  // The member's own default is true, meant for older records, so a first run has to turn it off.
  s.autostart_default_done = false;
  s.pet_roam.character = "real-orange";
  s.pet_roam.style = "chibi";
  return s;
}

utils::Result<AppSettings> read_app_settings(const Json& value) {
  AppSettings record;  // absent keys keep their absent values
  std::vector<json::Field> fields;
  fields.reserve(FIELDS.size());
  for (const Field& f : FIELDS) {
    // The closure copies the function pointer but refers to `record`, which must stay in place
    // until read_struct() returns. The fields follow the order of FIELDS, so moving a row changes
    // what an array read by position means.
    fields.push_back(json::Field{f.name, [&record, read = f.read](const Json& v) { return read(v, record); }, false});
  }
  // A failure may come after some members were set; the half-filled record is local and is dropped
  // with the error.
  if (auto read = json::read_struct(value, "AppSettings", fields); !read) {
    return std::unexpected(std::move(read.error()));
  }
  return record;
}

// The order of FIELDS does not show in this form, because this JSON type sorts its keys.
Json write_app_settings_value(const AppSettings& settings) {
  Json out = Json::object();
  for (const Field& f : FIELDS) out[std::string(f.name)] = f.value(settings);
  return out;
}

// Here the order of FIELDS is the order of the text, since the ordered type keeps keys as they
// were added.
std::string write_app_settings_text(const AppSettings& settings) {
  OJson out = OJson::object();
  for (const Field& f : FIELDS) out[std::string(f.name)] = f.text(settings);
  return json::dump(out);
}

std::expected<std::string, std::string> write_app_settings_json(
    const std::expected<AppSettings, std::string>& outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  return write_app_settings_text(*outcome);
}

}  // namespace settings
