#pragma once
// The built-in text table, one entry per catalogue language; filled by generated code.
#include <string>
#include <utility>
#include <vector>

#include "tray_i18n/tray_strings.hpp"

namespace tray_i18n::detail {

std::vector<std::pair<std::string, TrayStrings>> build_table();

}  // namespace tray_i18n::detail
