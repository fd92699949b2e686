#pragma once
// The one-line summary of the lifetime statistics shown under the tray's status line and
// at the top of the Settings page ("Words dictated: 1,234 · typing saved: ~25 min").
#include <cstdint>
#include <optional>
#include <string>

#include "settings/nested.hpp"
#include "tray_i18n/tray_strings.hpp"

namespace stats {

inline constexpr std::uint64_t MAX_WORDS = 1'000'000'000;
inline constexpr std::uint64_t MAX_DICTATIONS = 100'000'000;
inline constexpr std::uint64_t MAX_SPEAK_MS = 3'153'600'000'000;  // 100 years of 365 days
inline constexpr std::uint64_t TYPING_WORDS_PER_MINUTE = 35;

// Milliseconds the user would have spent typing `words` at the baseline speed.
std::uint64_t typing_ms(std::uint64_t words);

// None before the first counted dictation.
std::optional<std::string> stats_line(const settings::DictationStats& stats, const tray_i18n::TrayStrings& texts);

// Decimal digits with "," between groups of three from the right: 1234567 → "1,234,567".
std::string group_thousands(std::uint64_t n);

}  // namespace stats
