#pragma once
// Private to the settings module: a binding as part of the record's two forms.
#include "json/value.hpp"

#include "settings/binding.hpp"

namespace settings::detail {

json::Value binding_value(const ShortcutBinding& b);
json::OrderedValue binding_text(const ShortcutBinding& b);

}  // namespace settings::detail
