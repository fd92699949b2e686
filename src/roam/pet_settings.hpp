#pragma once
// The user's pet choices as the pet commands change them: the stored form, and the one
// change function that stores a record and tells the pet thread.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "settings/nested.hpp"

namespace settings {
class SettingsStore;
}

namespace roam {

class Pet;

using settings::is_real_character;

// Stores the record, normalised, as the whole `pet_roam` value; every other setting stays
// as read. On success tells the pet thread: ClearCrashRest when `enabled`, then
// SettingsChanged. A failure answers the store's code and tells the pet nothing.
[[nodiscard]] std::expected<void, std::string> change_pet_roam_setting(settings::SettingsStore& store, Pet& pet,
                                                                       const settings::PetRoamSettings& record);

// The aura of a grown buddy from its garden level: 0 without a level or below 2, else
// floor(log2(level)) capped at 3.
std::uint8_t aura(std::optional<std::int64_t> level);

}  // namespace roam
