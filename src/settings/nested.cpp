#include "settings/nested.hpp"

#include <array>
#include <limits>

#include <nlohmann/json.hpp>

#include "settings/nested_forms.hpp"
#include "settings/reasons.hpp"
#include "settings/record_reader.hpp"

namespace settings {
namespace {

namespace reasons = detail::reasons;
using detail::assign;
using detail::FieldReader;
using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;

template <typename T>
utils::Result<T> read_uint(const Json& value, std::string_view width) {
  auto n = reasons::read_unsigned(value, std::numeric_limits<T>::max(), width);
  if (!n) return std::unexpected(n.error());
  return static_cast<T>(*n);
}

utils::Result<std::array<std::uint8_t, 2>> read_face(const Json& value) {
  constexpr std::string_view expected = "an array of length 2";
  if (!value.is_array()) return std::unexpected(reasons::invalid_type(value, expected));
  if (value.size() < 2) return std::unexpected(reasons::invalid_length(value.size(), expected));
  if (value.size() > 2) {
    return std::unexpected(reasons::invalid_length(value.size(), "fewer elements in array"));
  }
  std::array<std::uint8_t, 2> face{};
  for (std::size_t i = 0; i < 2; ++i) {
    auto cell = read_uint<std::uint8_t>(value[i], "u8");
    if (!cell) return std::unexpected(cell.error());
    face[i] = *cell;
  }
  return face;
}

utils::Result<std::map<std::string, std::vector<std::string>>> read_seen(const Json& value) {
  if (!value.is_object()) return std::unexpected(reasons::invalid_type(value, "a map"));
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& [key, member] : value.items()) {
    auto ids = reasons::read_strings(member);
    if (!ids) return std::unexpected(ids.error());
    out.emplace(key, std::move(*ids));
  }
  return out;
}

utils::Result<std::map<std::string, std::uint64_t>> read_day_words(const Json& value) {
  if (!value.is_object()) return std::unexpected(reasons::invalid_type(value, "a map"));
  std::map<std::string, std::uint64_t> out;
  for (const auto& [key, member] : value.items()) {
    auto words = read_uint<std::uint64_t>(member, "u64");
    if (!words) return std::unexpected(words.error());
    out.emplace(key, *words);
  }
  return out;
}

constexpr std::array<FieldReader<MascotStyle>, 6> MASCOT_FIELDS{{
    {"body", [](const Json& v, MascotStyle& r) { return assign(reasons::read_string(v), r.body); }},
    {"accent", [](const Json& v, MascotStyle& r) { return assign(reasons::read_string(v), r.accent); }},
    {"accessories",
     [](const Json& v, MascotStyle& r) { return assign(reasons::read_strings(v), r.accessories); }},
    {"name", [](const Json& v, MascotStyle& r) { return assign(reasons::read_string(v), r.name); }},
    {"pixels", [](const Json& v, MascotStyle& r) { return assign(reasons::read_strings(v), r.pixels); }},
    {"face", [](const Json& v, MascotStyle& r) { return assign(read_face(v), r.face); }},
}};

constexpr std::array<FieldReader<BuddyProgress>, 4> PROGRESS_FIELDS{{
    {"seen", [](const Json& v, BuddyProgress& r) { return assign(read_seen(v), r.seen); }},
    {"fresh", [](const Json& v, BuddyProgress& r) { return assign(reasons::read_strings(v), r.fresh); }},
    {"days", [](const Json& v, BuddyProgress& r) { return assign(read_uint<std::uint32_t>(v, "u32"), r.days); }},
    {"last_day", [](const Json& v, BuddyProgress& r) { return assign(reasons::read_string(v), r.last_day); }},
}};

constexpr std::array<FieldReader<DictationStats>, 3> STATS_FIELDS{{
    {"words", [](const Json& v, DictationStats& r) { return assign(read_uint<std::uint64_t>(v, "u64"), r.words); }},
    {"dictations",
     [](const Json& v, DictationStats& r) { return assign(read_uint<std::uint64_t>(v, "u64"), r.dictations); }},
    {"speak_ms",
     [](const Json& v, DictationStats& r) { return assign(read_uint<std::uint64_t>(v, "u64"), r.speak_ms); }},
}};

constexpr std::array<FieldReader<DictationDays>, 1> DAYS_FIELDS{{
    {"words", [](const Json& v, DictationDays& r) { return assign(read_day_words(v), r.words); }},
}};

constexpr std::array<FieldReader<PetRoamSettings>, 10> PET_FIELDS{{
    {"enabled", [](const Json& v, PetRoamSettings& r) { return assign(reasons::read_bool(v), r.enabled); }},
    {"mode", [](const Json& v, PetRoamSettings& r) { return assign(read_enum<PetRoamMode>(v), r.mode); }},
    {"character", [](const Json& v, PetRoamSettings& r) { return assign(reasons::read_string(v), r.character); }},
    {"hide_on_call",
     [](const Json& v, PetRoamSettings& r) { return assign(reasons::read_bool(v), r.hide_on_call); }},
    {"hook", [](const Json& v, PetRoamSettings& r) { return assign(reasons::read_bool(v), r.hook); }},
    {"card_dismissed",
     [](const Json& v, PetRoamSettings& r) { return assign(reasons::read_bool(v), r.card_dismissed); }},
    {"size", [](const Json& v, PetRoamSettings& r) { return assign(read_uint<std::uint8_t>(v, "u8"), r.size); }},
    {"buddy", [](const Json& v, PetRoamSettings& r) { return assign(reasons::read_bool(v), r.buddy); }},
    {"hide_in_capture",
     [](const Json& v, PetRoamSettings& r) { return assign(reasons::read_bool(v), r.hide_in_capture); }},
    {"style", [](const Json& v, PetRoamSettings& r) { return assign(reasons::read_string(v), r.style); }},
}};

// Both forms share their members; only the object type (sorted or in declaration order)
// differs, so one template builds either.
template <typename J>
J mascot_object(const MascotStyle& m) {
  J out = J::object();
  out["body"] = m.body;
  out["accent"] = m.accent;
  out["accessories"] = m.accessories;
  out["name"] = m.name;
  out["pixels"] = m.pixels;
  out["face"] = J::array({m.face[0], m.face[1]});
  return out;
}

template <typename J>
J progress_object(const BuddyProgress& p) {
  J seen = J::object();
  for (const auto& [key, ids] : p.seen) seen[key] = ids;
  J out = J::object();
  out["seen"] = std::move(seen);
  out["fresh"] = p.fresh;
  out["days"] = p.days;
  out["last_day"] = p.last_day;
  return out;
}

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
  J words = J::object();
  for (const auto& [day, count] : d.words) words[day] = count;
  J out = J::object();
  out["words"] = std::move(words);
  return out;
}

template <typename J>
J pet_object(const PetRoamSettings& p) {
  J out = J::object();
  out["enabled"] = p.enabled;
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

utils::Result<MascotStyle> read_mascot_style(const Json& value) {
  return detail::read_record<MascotStyle>(value, "MascotStyle", MASCOT_FIELDS, {});
}
utils::Result<BuddyProgress> read_buddy_progress(const Json& value) {
  return detail::read_record<BuddyProgress>(value, "BuddyProgress", PROGRESS_FIELDS, {});
}
utils::Result<DictationStats> read_dictation_stats(const Json& value) {
  return detail::read_record<DictationStats>(value, "DictationStats", STATS_FIELDS, {});
}
utils::Result<DictationDays> read_dictation_days(const Json& value) {
  return detail::read_record<DictationDays>(value, "DictationDays", DAYS_FIELDS, {});
}
utils::Result<PetRoamSettings> read_pet_roam(const Json& value) {
  return detail::read_record<PetRoamSettings>(value, "PetRoamSettings", PET_FIELDS, {});
}

std::string write_pet_roam_json(const PetRoamSettings& pet) {
  return reasons::dump_compact(pet_object<OJson>(pet));
}

namespace detail {

Json mascot_value(const MascotStyle& m) { return mascot_object<Json>(m); }
OJson mascot_text(const MascotStyle& m) { return mascot_object<OJson>(m); }
Json progress_value(const BuddyProgress& p) { return progress_object<Json>(p); }
OJson progress_text(const BuddyProgress& p) { return progress_object<OJson>(p); }
Json stats_value(const DictationStats& s) { return stats_object<Json>(s); }
OJson stats_text(const DictationStats& s) { return stats_object<OJson>(s); }
Json days_value(const DictationDays& d) { return days_object<Json>(d); }
OJson days_text(const DictationDays& d) { return days_object<OJson>(d); }
Json pet_value(const PetRoamSettings& p) { return pet_object<Json>(p); }
OJson pet_text(const PetRoamSettings& p) { return pet_object<OJson>(p); }

}  // namespace detail
}  // namespace settings
