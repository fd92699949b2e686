#pragma once
// Private to the settings module: the nested records as parts of the record's two forms
// (sorted value form, declaration-order text form).
#include <nlohmann/json.hpp>

#include "settings/nested.hpp"

namespace settings::detail {

nlohmann::json mascot_value(const MascotStyle& m);
nlohmann::ordered_json mascot_text(const MascotStyle& m);
nlohmann::json progress_value(const BuddyProgress& p);
nlohmann::ordered_json progress_text(const BuddyProgress& p);
nlohmann::json stats_value(const DictationStats& s);
nlohmann::ordered_json stats_text(const DictationStats& s);
nlohmann::json days_value(const DictationDays& d);
nlohmann::ordered_json days_text(const DictationDays& d);
nlohmann::json pet_value(const PetRoamSettings& p);
nlohmann::ordered_json pet_text(const PetRoamSettings& p);

}  // namespace settings::detail
