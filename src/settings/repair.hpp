#pragma once
// Private to the settings module: how a stored record is brought to a complete, current
// one: salvage of a damaged value, the one-time migrations, the missing default bindings,
// the pet's normalised form.
#include "json/value.hpp"

#include "settings/app_settings.hpp"

namespace settings {
class HotkeyPolicy;
}

namespace settings::detail {

// Rebuilds a record from a stored value that does not read, keeping every member that
// reads together with the ones accepted before it. Logs what it drops.
AppSettings salvage(const json::Value& stored);

// Runs every step whose bound the stored version meets, then sets the current version;
// answers whether it changed the record. Without a policy a record old enough to need
// the dictation key's re-check is left exactly as stored, so the check still runs once a
// policy exists instead of being skipped for good.
bool migrate(AppSettings& record, const HotkeyPolicy* policy);

// Adds each first-run binding whose id is missing; answers whether it added any.
bool add_missing_bindings(AppSettings& record);

// Brings the pet's character and style to the form its change command stores (a stored
// file is as open to a stray value as a page); answers whether it changed them.
bool normalise_pet(AppSettings& record);

// Needs neither migration, bindings nor the pet's normalisation.
bool is_current(const AppSettings& record);

}  // namespace settings::detail
