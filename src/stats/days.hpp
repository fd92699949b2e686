#pragma once
// Local calendar days as the statistics store them: "YYYY-MM-DD" keys.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace stats {

// The local date (TZ rules) of a wall-clock instant; none when it cannot be read.
std::optional<std::chrono::year_month_day> local_date(std::chrono::system_clock::time_point when);

// "YYYY-MM-DD"; none for a year outside 0 to 9999, which no stored key can name.
std::optional<std::string> day_key(std::chrono::year_month_day day);

// Exactly ten bytes: four ASCII digits, "-", two digits, "-", two digits. Month and day
// ranges are not checked.
bool valid_day_key(std::string_view key);

}  // namespace stats
