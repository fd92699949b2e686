/*
 * Reads and writes the smaller records nested in the settings: mascot style, buddy progress,
 * dictation counts and the pet's options. Reading starts from a default record and fills its
 * fields by name, answering either the whole record or the error. Writing goes through one
 * template per record, which yields a sorted value or a text form in declaration order. The member
 * names appear once in the reader and once in the writer, and must agree for a stored record to be
 * read back.
 */
#include "settings/nested.hpp"

#include <array>
#include <limits>

#include <nlohmann/json.hpp>

#include "json/read.hpp"
#include "json/write.hpp"
#include "settings/nested_forms.hpp"

namespace settings {
namespace {

// Takes the two-number array that mascot_object writes; each number must fit eight bits, 0 to 255.
utils::Result<std::array<std::uint8_t, 2>> read_face(const json::Value& value) {
  return json::read_array<2>(value, json::read_u8);
}

// A named function, so it can serve both as a field's reader and as the element reader of the map
// in read_seen.
utils::Result<std::vector<std::string>> read_strings(const json::Value& value) {
  return json::read_vec(value, json::read_string);
}

// Two levels deep: an object whose members are lists of strings, such as {"a": ["x", "y"]}.
utils::Result<std::map<std::string, std::vector<std::string>>> read_seen(const json::Value& value) {
  return json::read_string_map(value, read_strings);
}

// Both forms share their members; only the object type (sorted or in declaration order)
// differs, so one template builds either.
template <typename J>
J mascot_object(const MascotStyle& m) {
  // In the ordered form the order of these assignments is the order of the text: body, accent,
  // accessories and so on. The sorted form starts with accent whatever the order here.
  J out = J::object();
  out["body"] = m.body;
  out["accent"] = m.accent;
  out["accessories"] = m.accessories;
  out["name"] = m.name;
  out["pixels"] = m.pixels;
  out["face"] = J::array({m.face[0], m.face[1]});
  return out;
}

// Written as seen, fresh, days, last_day in the ordered form; the sorted form puts days first.
template <typename J>
J progress_object(const BuddyProgress& p) {
  // Begins as an object because a default JSON value is null: with nothing seen yet, the member
  // must still come out as {}.
  J seen = J::object();
  for (const auto& [key, ids] : p.seen) seen[key] = ids;
  J out = J::object();
  out["seen"] = std::move(seen);
  out["fresh"] = p.fresh;
  out["days"] = p.days;
  out["last_day"] = p.last_day;
  return out;
}

// The ordered text begins with words, the sorted value with dictations; readers go by name, so
// either can be read back.
template <typename J>
J stats_object(const DictationStats& s) {
  J out = J::object();
  out["words"] = s.words;
  out["dictations"] = s.dictations;
  out["speak_ms"] = s.speak_ms;
  return out;
}

template <typename J>
J days_object(const DictationDays& d) {
  // An explicit object again, so that no days gives {} and not null. The map iterates by key, so
  // the days come out sorted in both forms.
  J words = J::object();
  for (const auto& [day, count] : d.words) words[day] = count;
  J out = J::object();
  out["words"] = std::move(words);
  return out;
}

// A new option needs a line here and one in read_pet_roam; with only one of them it would be lost
// between writing and reading.
template <typename J>
J pet_object(const PetRoamSettings& p) {
  J out = J::object();
  out["enabled"] = p.enabled;
  // Stored by name, for example "office" for PetRoamMode::Office, which is what read_enum accepts;
  // the enum itself would be written as a number.
  out["mode"] = wire_name(p.mode);
  out["character"] = p.character;
  out["hide_on_call"] = p.hide_on_call;
  out["hook"] = p.hook;
  out["card_dismissed"] = p.card_dismissed;
  out["size"] = p.size;
  out["buddy"] = p.buddy;
  out["hide_in_capture"] = p.hide_in_capture;
  out["style"] = p.style;
  return out;
}

}  // namespace

// The record starts with the defaults of its type, and each field reader writes straight into it
// by reference.
utils::Result<MascotStyle> read_mascot_style(const json::Value& value) {
  MascotStyle r;
  auto read =
      json::read_struct(value, "MascotStyle",
                        {json::field_or_keep("body", r.body, json::read_string),
                         json::field_or_keep("accent", r.accent, json::read_string),
                         json::field_or_keep<std::vector<std::string>>("accessories", r.accessories, read_strings),
                         json::field_or_keep("name", r.name, json::read_string),
                         json::field_or_keep<std::vector<std::string>>("pixels", r.pixels, read_strings),
                         json::field_or_keep<std::array<std::uint8_t, 2>>("face", r.face, read_face)});
  // The half-filled record is local and dropped here, so a caller never sees a mix of read and
  // default fields from a failed read.
  if (!read) return std::unexpected(std::move(read.error()));
  return r;
}

utils::Result<BuddyProgress> read_buddy_progress(const json::Value& value) {
  BuddyProgress r;
  auto read = json::read_struct(
      value, "BuddyProgress",
      {json::field_or_keep<std::map<std::string, std::vector<std::string>>>("seen", r.seen, read_seen),
       json::field_or_keep<std::vector<std::string>>("fresh", r.fresh, read_strings),
       json::field_or_keep("days", r.days, json::read_u32),
       json::field_or_keep("last_day", r.last_day, json::read_string)});
  if (!read) return std::unexpected(std::move(read.error()));
  return r;
}

// The counters are read as 64-bit unsigned numbers.
utils::Result<DictationStats> read_dictation_stats(const json::Value& value) {
  DictationStats r;
  auto read = json::read_struct(value, "DictationStats",
                                {json::field_or_keep("words", r.words, json::read_u64),
                                 json::field_or_keep("dictations", r.dictations, json::read_u64),
                                 json::field_or_keep("speak_ms", r.speak_ms, json::read_u64)});
  if (!read) return std::unexpected(std::move(read.error()));
  return r;
}

utils::Result<DictationDays> read_dictation_days(const json::Value& value) {
  DictationDays r;
  // The record has a single member, itself a map from day to count; the lambda combines the map
  // reader with the number reader for its values.
  auto read = json::read_struct(
      value, "DictationDays",
      {json::field_or_keep<std::map<std::string, std::uint64_t>>(
          "words", r.words, [](const json::Value& v) { return json::read_string_map(v, json::read_u64); })});
  if (!read) return std::unexpected(std::move(read.error()));
  return r;
}

// The mode goes through read_enum and so accepts wire names only, while character and style are
// taken as free strings with no check against a list here.
utils::Result<PetRoamSettings> read_pet_roam(const json::Value& value) {
  PetRoamSettings r;
  auto read = json::read_struct(
      value, "PetRoamSettings",
      {json::field_or_keep("enabled", r.enabled, json::read_bool),
       json::field_or_keep<PetRoamMode>("mode", r.mode, read_enum<PetRoamMode>),
       json::field_or_keep("character", r.character, json::read_string),
       json::field_or_keep("hide_on_call", r.hide_on_call, json::read_bool),
       json::field_or_keep("hook", r.hook, json::read_bool),
       json::field_or_keep("card_dismissed", r.card_dismissed, json::read_bool),
       json::field_or_keep("size", r.size, json::read_u8), json::field_or_keep("buddy", r.buddy, json::read_bool),
       json::field_or_keep("hide_in_capture", r.hide_in_capture, json::read_bool),
       json::field_or_keep("style", r.style, json::read_string)});
  if (!read) return std::unexpected(std::move(read.error()));
  return r;
}

// Uses the ordered form, so the text starts with enabled and follows the order of assignments in
// pet_object.
std::string write_pet_roam_json(const PetRoamSettings& pet) {
  return json::dump(pet_object<json::OrderedValue>(pet));
}

namespace detail {

// The templates above are local to this source; these plain functions are how the rest of the
// module reaches them. Names ending in _value give the sorted form, those ending in _text the
// ordered one.
json::Value mascot_value(const MascotStyle& m) {
  return mascot_object<json::Value>(m);
}
json::OrderedValue mascot_text(const MascotStyle& m) {
  return mascot_object<json::OrderedValue>(m);
}
json::Value progress_value(const BuddyProgress& p) {
  return progress_object<json::Value>(p);
}
json::OrderedValue progress_text(const BuddyProgress& p) {
  return progress_object<json::OrderedValue>(p);
}
json::Value stats_value(const DictationStats& s) {
  return stats_object<json::Value>(s);
}
json::OrderedValue stats_text(const DictationStats& s) {
  return stats_object<json::OrderedValue>(s);
}
json::Value days_value(const DictationDays& d) {
  return days_object<json::Value>(d);
}
json::OrderedValue days_text(const DictationDays& d) {
  return days_object<json::OrderedValue>(d);
}
json::Value pet_value(const PetRoamSettings& p) {
  return pet_object<json::Value>(p);
}
json::OrderedValue pet_text(const PetRoamSettings& p) {
  return pet_object<json::OrderedValue>(p);
}

}  // namespace detail
}  // namespace settings
