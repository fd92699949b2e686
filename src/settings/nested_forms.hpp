#pragma once
// Private to the settings module: the nested records as parts of the record's two forms
// (sorted value form, declaration-order text form).
#include "json/value.hpp"

#include "settings/nested.hpp"

namespace settings::detail {

json::Value mascot_value(const MascotStyle& m);
json::OrderedValue mascot_text(const MascotStyle& m);
json::Value progress_value(const BuddyProgress& p);
json::OrderedValue progress_text(const BuddyProgress& p);
json::Value stats_value(const DictationStats& s);
json::OrderedValue stats_text(const DictationStats& s);
json::Value days_value(const DictationDays& d);
json::OrderedValue days_text(const DictationDays& d);
json::Value pet_value(const PetRoamSettings& p);
json::OrderedValue pet_text(const PetRoamSettings& p);

}  // namespace settings::detail
