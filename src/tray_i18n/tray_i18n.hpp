#pragma once
// The tray's texts for the user's language setting, and the filling of their named
// placeholders ("{version}", "{key}"). Any thread.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tray_i18n/tray_strings.hpp"

namespace tray_i18n {

// A copy of the texts for a language tag such as "th", "th_TH" or "en-US": Thai for any
// tag whose primary language is th, English for every other tag (and the empty one).
TrayStrings tr(std::string_view language);

// Replaces every "{name}" of each pair in turn, left to right; a value may hold a
// placeholder that a later pair fills. Unknown braces stay.
std::string fill_placeholders(std::string text, const std::vector<std::pair<std::string_view, std::string_view>>& pairs);

}  // namespace tray_i18n
