/*
 * Builds the tray's statistics text from the stored totals: capped words become typing time,
 * speech is taken off, and the size of the remainder picks the words-only, minutes or hours text.
 */
#include "stats/stats_line.hpp"

#include <algorithm>

#include "tray_i18n/tray_i18n.hpp"

namespace stats {

namespace {

constexpr std::uint64_t MINUTE_MS = 60'000;
constexpr std::uint64_t HOUR_MS = 3'600'000;

// The time text of the line; one decimal of hours, cut rather than rounded so that the
// line never claims more than was saved.
std::string saved_time_text(std::uint64_t saved_ms, const tray_i18n::TrayStrings& texts) {
  if (saved_ms < HOUR_MS) {
    return tray_i18n::fill_placeholders(texts.statsMinutes, {{"n", std::to_string(saved_ms / MINUTE_MS)}});
  }
  const std::uint64_t secs = saved_ms / 1000;
  // 360 s are a tenth of an hour: 7,199 s give 7199 / 3600 = 1 and 7199 / 360 = 19, whose last
  // digit is 9, so "1.9".
  const std::string n = group_thousands(secs / 3600) + "." + std::to_string((secs / 360) % 10);
  return tray_i18n::fill_placeholders(texts.statsHours, {{"n", n}});
}

}  // namespace

// Capped before multiplying, so the product cannot overflow; 35 words give 60,000 ms.
std::uint64_t typing_ms(std::uint64_t words) {
  return std::min(words, MAX_WORDS) * MINUTE_MS / TYPING_WORDS_PER_MINUTE;
}

std::optional<std::string> stats_line(const settings::DictationStats& stats, const tray_i18n::TrayStrings& texts) {
  if (stats.dictations == 0) return std::nullopt;
  const std::uint64_t words = std::min(stats.words, MAX_WORDS);
  const std::string grouped = group_thousands(words);
  const std::uint64_t typing = typing_ms(words);
  const std::uint64_t speech = std::min(stats.speak_ms, MAX_SPEAK_MS);
  const std::uint64_t saved = typing > speech ? typing - speech : 0;
  // Below a minute the time would read as 0 minutes, so only the words are shown.
  if (saved < MINUTE_MS) return tray_i18n::fill_placeholders(texts.statsWords, {{"words", grouped}});
  const std::string time = saved_time_text(saved, texts);
  return tray_i18n::fill_placeholders(texts.statsSaved, {{"words", grouped}, {"time", time}});
}

std::string group_thousands(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where a multiple of three digits remains: in 1234567 before the 2 and the 5.
    // The test on i keeps 123 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

}  // namespace stats
