/*
 * Brings a stored record to a complete, current one in separate steps. Salvage builds a readable
 * record from a damaged value; migration, missing bindings and the pet's normalisation then edit a
 * record in place, and each answers whether it changed anything, so the caller knows when to write
 * back. The final check tests the conditions those three steps establish, without changing the
 * record. Migration has to cope with absent bindings, because the store runs it before they are
 * added.
 */
#include "settings/repair.hpp"

#include <optional>

#include <nlohmann/json.hpp>

#include "logging/log.hpp"
#include "settings/store.hpp"
#include "settings/texts.hpp"

namespace settings::detail {
namespace {

using Json = json::Value;

// One step per stored member, in ascending name order: each is judged against the members
// accepted before it, and undone when the merged object no longer reads.
Json merge_valid_members(const Json& stored) {
  // Starting from the full defaults gives a dropped member something to fall back on and lets each
  // trial read a whole object.
  Json merged = write_app_settings_value(get_default_settings());
  for (const auto& [key, value] : stored.items()) {
    std::optional<Json> replaced;
    // Kept so a rejected member can be undone exactly; a key without a default is erased instead.
    if (const auto it = merged.find(key); it != merged.end()) replaced = *it;
    merged[key] = value;
    if (read_app_settings(merged)) continue;
    LOG_WARN("Dropping invalid settings field '{}', keeping its default", logging::outside(key));
    if (replaced) {
      merged[key] = std::move(*replaced);
    } else {
      merged.erase(key);
    }
  }
  return merged;
}

// A malformed binding resets only itself: the map keeps every entry that reads, and the
// binding step puts back the defaults of the dropped ones.
Json salvage_bindings(const Json& stored) {
  Json kept = Json::object();
  for (const auto& [id, binding] : stored.items()) {
    if (read_binding(binding)) {
      kept[id] = binding;
    } else {
      LOG_WARN("Dropping invalid settings field 'bindings.{}', keeping its default", logging::outside(id));
    }
  }
  return kept;
}

void recheck_dictation_key(AppSettings& record, const HotkeyPolicy& policy) {
  std::string cancel_key = "escape";
  // The policy judges the dictation key against the cancel key, and an old record may have no
  // cancel binding yet.
  if (const auto it = record.bindings.find("cancel"); it != record.bindings.end()) {
    cancel_key = it->second.current_binding;
  }
  const auto it = record.bindings.find("transcribe");
  if (it == record.bindings.end()) return;
  const HotkeyCheck check = policy.check(it->second.current_binding, cancel_key);
  // "ok" and "warn" both keep the user's key, in the policy's normalised spelling.
  if (check.verdict == "reject") {
    it->second.current_binding = default_bindings().at("transcribe").current_binding;
  } else {
    it->second.current_binding = check.normalized;
  }
}

}  // namespace

AppSettings salvage(const Json& stored) {
  if (!stored.is_object()) {
    LOG_WARN("Stored settings are not a JSON object; falling back to defaults");
    return get_default_settings();
  }
  Json repaired = stored;
  // The merge accepts or drops a member as a whole, so bad entries are taken out first; otherwise
  // one of them would cost the user the other bindings. A value that is not an object is left for
  // the merge to judge.
  if (const auto it = repaired.find("bindings"); it != repaired.end() && it->is_object()) {
    *it = salvage_bindings(*it);
  }
  auto record = read_app_settings(merge_valid_members(repaired));
  if (!record) {
    LOG_WARN("Failed to reassemble salvaged settings ({}); falling back to defaults",
             logging::outside(record.error().detail));
    return get_default_settings();
  }
  return std::move(*record);
}

bool migrate(AppSettings& record, const HotkeyPolicy* policy) {
  const std::uint32_t stored = record.settings_schema_version;
  if (stored >= CURRENT_SCHEMA_VERSION) return false;
  // This return must stay ahead of the steps below, so a postponed record is not half migrated.
  if (stored <= 3 && !policy) {
    LOG_DEBUG("Settings record of schema {} keeps its migration until the shortcut policy is available", stored);
    return false;
  }
  // The bounds add up: version 2 runs all three steps, version 3 skips this one, and a later
  // outdated version gets only the pet step.
  if (stored <= 2) record.update_checks_enabled = true;
  if (stored <= 3) recheck_dictation_key(record, *policy);
  // Builds before this one could store the pet switched off without the user's say.
  if (!record.pet_roam.enabled && !record.pet_roam.card_dismissed) record.pet_roam.enabled = true;
  record.settings_schema_version = CURRENT_SCHEMA_VERSION;
  return true;
}

bool add_missing_bindings(AppSettings& record) {
  bool added = false;
  for (auto& [id, binding] : default_bindings()) {
    if (record.bindings.contains(id)) continue;
    LOG_DEBUG("Adding missing binding: {}", id);
    record.bindings.emplace(id, std::move(binding));
    added = true;
  }
  return added;
}

bool normalise_pet(AppSettings& record) {
  PetRoamSettings normalised = record.pet_roam.normalised();
  // A size of 9 normalises to 3, so the records differ and the answer is true. A second call
  // answers false, since a normalised record maps to itself.
  if (normalised == record.pet_roam) return false;
  LOG_WARN("Stored pet options are not ones the pet has; normalising them");
  record.pet_roam = std::move(normalised);
  return true;
}

// Keep this in step with the repairs: a condition missing here lets the store hand out an
// unrepaired record.
bool is_current(const AppSettings& record) {
  if (record.settings_schema_version < CURRENT_SCHEMA_VERSION) return false;
  if (record.pet_roam != record.pet_roam.normalised()) return false;
  for (const auto& d : texts::DEFAULT_BINDINGS) {
    if (!record.bindings.contains(std::string(d.id))) return false;
  }
  return true;
}

}  // namespace settings::detail
