/*
 * Turns the pet's saved record into JSON text and back, and keeps a damaged file from stopping the
 * pet. Saving builds the whole text and hands it to the atomic writer. Loading tries each member
 * alone, reads the good ones together and then checks the snooze against the caller's time. Text
 * that is no JSON object, or a file over the size limit, is moved aside and replaced by the
 * defaults. The caller must look at dropped_snooze, since loading never writes the corrected
 * record itself.
 */
#include "roam/saved/state_file.hpp"

#include <array>
#include <chrono>
#include <optional>
#include <nlohmann/json.hpp>

#include "fsutil/atomic_write.hpp"
#include "fsutil/corrupt.hpp"
#include "fsutil/private_read.hpp"
#include "json/parse.hpp"
#include "json/read.hpp"
#include "json/write.hpp"
#include "logging/log.hpp"
#include "utils/error_codes.hpp"

namespace roam {

namespace {

// The index of a name is cast to SnoozeOrigin, so the order must follow the enum. The words must
// also match wire_name(SnoozeOrigin), which writes them.
constexpr std::array<std::string_view, 3> ORIGINS{"settings", "bubble", "tray"};
constexpr std::size_t MOST_BYTES = 1024 * 1024;

// The returned reader holds `names` by reference, so the array must outlive it; both arrays passed
// in this file have static storage.
template <typename E, std::size_t N>
auto enum_reader(const std::array<std::string_view, N>& names) {
  return [&names](const json::Value& v) -> utils::Result<E> {
    auto index = json::read_enum(v, names);
    if (!index) return std::unexpected(std::move(index.error()));
    return static_cast<E>(*index);
  };
}

// All five fields are required here, unlike in read_record(): a snooze with one missing fails as a
// whole.
utils::Result<SnoozeRecord> read_snooze(const json::Value& v) {
  static constexpr auto MODES = settings::EnumInfo<settings::PetRoamMode>::names;
  SnoozeRecord r;
  auto ok = json::read_struct(
      v, "SnoozeRecord",
      {json::field("started_at_ms", r.started_at_ms, json::read_u64), json::field("until_ms", r.until_ms, json::read_u64),
       json::field("origin", r.origin, enum_reader<SnoozeOrigin>(ORIGINS)),
       json::field("prior_enabled", r.prior_enabled, json::read_bool),
       json::field("prior_mode", r.prior_mode, enum_reader<settings::PetRoamMode>(MODES))},
      {.array_form = false});
  if (!ok) return std::unexpected(std::move(ok.error()));
  return r;
}

utils::Result<std::vector<std::string>> read_strings(const json::Value& v) { return json::read_vec(v, json::read_string); }

// Every member may be absent, because read_members() calls this with objects that hold a single
// key. A required field added here would make the trial read of each other member fail, and so
// lose them all.
utils::Result<SavedState> read_record(const json::Value& v) {
  SavedState s;
  auto ok = json::read_struct(v, "SavedState",
                              {json::optional_field("level", s.level, json::read_u64),
                               json::field_or_keep("intro_done", s.intro_done, json::read_bool),
                               json::field_or_keep("displays", s.displays, read_strings),
                               json::field_or_keep("displays_seeded", s.displays_seeded, json::read_bool),
                               json::optional_field("hidden_until_ms", s.hidden_until_ms, json::read_u64),
                               json::optional_field("snooze", s.snooze, read_snooze),
                               json::optional_field("reported", s.reported, json::read_bool),
                               json::field_or_keep("crash_off", s.crash_off, json::read_bool),
                               json::field_or_keep("crashes", s.crashes, json::read_u32)},
                              {.array_form = false});
  if (!ok) return std::unexpected(std::move(ok.error()));
  return s;
}

// The record must agree with the separate deadline, must not start in the future and must span no
// more than the horizon. A start at 1,000,000 allows an end up to 91,000,000; one millisecond more
// fails.
bool snooze_consistent(const SnoozeRecord& snooze, std::uint64_t hidden_until_ms, std::uint64_t unix_ms) {
  return snooze.until_ms == hidden_until_ms && snooze.started_at_ms <= unix_ms &&
         deadline_ahead(snooze.until_ms, snooze.started_at_ms);
}

json::OrderedValue snooze_json(const SnoozeRecord& s) {
  json::OrderedValue o = json::OrderedValue::object();
  o["started_at_ms"] = s.started_at_ms;
  o["until_ms"] = s.until_ms;
  o["origin"] = wire_name(s.origin);
  o["prior_enabled"] = s.prior_enabled;
  o["prior_mode"] = settings::wire_name(s.prior_mode);
  return o;
}

}  // namespace

std::string write_roam_state_json(const SavedState& saved) {
  json::OrderedValue o = json::OrderedValue::object();
  // An absent value is written as null, so the key keeps its place in the file.
  o["level"] = saved.level ? json::OrderedValue(*saved.level) : json::OrderedValue(nullptr);
  o["intro_done"] = saved.intro_done;
  o["displays"] = saved.displays;
  o["displays_seeded"] = saved.displays_seeded;
  o["hidden_until_ms"] = saved.hidden_until_ms ? json::OrderedValue(*saved.hidden_until_ms) : json::OrderedValue(nullptr);
  o["snooze"] = saved.snooze ? snooze_json(*saved.snooze) : json::OrderedValue(nullptr);
  o["reported"] = saved.reported ? json::OrderedValue(*saved.reported) : json::OrderedValue(nullptr);
  o["crash_off"] = saved.crash_off;
  o["crashes"] = saved.crashes;
  return json::dump(o);
}

utils::Result<void> save_roam_state(const SavedState& saved, const std::filesystem::path& path) {
  fsutil::WriteOptions options;
  options.temp_name = path.filename().string() + ".tmp";
  return fsutil::atomic_write(path, write_roam_state_json(saved), options);
}

namespace {

// Each member is read on its own, so one that does not read goes alone and the others
// keep what they hold. A snooze that does not read takes its deadline with it, as an
// inconsistent one does. Nothing when the text is no JSON object at all.
std::optional<LoadedState> read_members(std::string_view text, std::uint64_t unix_ms) {
  auto value = json::parse_strict(text);
  if (!value || !value->is_object()) return std::nullopt;
  json::Value kept = json::Value::object();
  bool bad_snooze = false;
  for (const auto& [key, member] : value->items()) {
    json::Value one = json::Value::object();
    one[key] = member;
    // This read is only a trial; its result is thrown away and the member goes into `kept` for the
    // joint read below.
    if (read_record(one)) {
      kept[key] = member;
    } else {
      // The failure has to be remembered, because the bad member is missing from `kept`. Without
      // the flag its deadline would look like one that never had a record, and would be kept.
      bad_snooze = bad_snooze || key == "snooze";
    }
  }
  auto record = read_record(kept);
  if (!record) return std::nullopt;
  LoadedState out;
  out.saved = std::move(*record);
  SavedState& s = out.saved;
  // A deadline without a snooze record is enough to keep; a record without a deadline is not.
  bool keep = !bad_snooze && s.hidden_until_ms.has_value() && deadline_ahead(*s.hidden_until_ms, unix_ms);
  if (keep && s.snooze) keep = snooze_consistent(*s.snooze, *s.hidden_until_ms, unix_ms);
  // With nothing to drop the flag stays false, so a file without a snooze asks for no extra save.
  if (!keep && (s.hidden_until_ms || s.snooze || bad_snooze)) {
    s.hidden_until_ms.reset();
    s.snooze.reset();
    out.dropped_snooze = true;
  }
  return out;
}

}  // namespace

// Text that cannot be read gives the defaults with dropped_snooze false, the same as a record
// without a snooze.
LoadedState read_roam_state(std::string_view text, std::uint64_t unix_ms) {
  return read_members(text, unix_ms).value_or(LoadedState{});
}

LoadedState load_roam_state(const std::filesystem::path& path, std::uint64_t unix_ms) {
  auto text = fsutil::read_private(path, MOST_BYTES);
  // A file past the limit could never be read again: damaged as far as the pet can tell.
  if (!text && text.error().code != utils::TOO_LARGE) return {};
  // An oversized file has no text, so it skips the parsing and goes straight to being set aside.
  if (text) {
    if (auto loaded = read_members(*text, unix_ms)) return std::move(*loaded);
  }
  // The time in the new name comes from `unix_ms`, not from the system clock, so the caller
  // decides it.
  const std::chrono::system_clock::time_point now{std::chrono::milliseconds(unix_ms)};
  auto aside = fsutil::set_aside_corrupt(path, now);
  // A failed move is only logged. The pet still starts with the defaults, and the damaged file
  // stays in place until a save to the same path replaces it.
  if (!aside) {
    LOG_WARN("pet: {} is damaged and could not be set aside ({})", path.filename().string(), aside.error().detail);
  } else {
    LOG_WARN("pet: {} is damaged; kept as {} and starting afresh", path.filename().string(),
             aside->filename().string());
  }
  return {};
}

}  // namespace roam
