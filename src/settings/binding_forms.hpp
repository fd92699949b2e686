#pragma once
// Private to the settings module: a binding as part of the record's two forms.
#include <nlohmann/json.hpp>

#include "settings/binding.hpp"

namespace settings::detail {

nlohmann::json binding_value(const ShortcutBinding& b);
nlohmann::ordered_json binding_text(const ShortcutBinding& b);

}  // namespace settings::detail
