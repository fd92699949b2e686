#pragma once
// Lifetime dictation statistics, kept on this Mac only inside the settings record:
// numbers, never text. One update per delivered dictation; the pages read a summary
// (words, dictations, words per minute, typing time saved, streak, 180 days of words).
// Every change goes through the settings store's update, so a concurrent settings change
// is never lost.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/clock.hpp"

namespace settings {
class Emitter;
class SettingsStore;
}  // namespace settings

namespace stats {

inline constexpr std::size_t MAX_DAYS = 400;
inline constexpr std::size_t SUMMARY_DAYS = 180;
inline constexpr std::uint32_t MAX_BUDDY_DAYS = 100'000;
inline constexpr std::uint64_t MIN_WPM_SPEAK_MS = 30'000;
inline constexpr std::string_view STATS_CHANGED_EVENT = "stats-changed";

struct StatsDeps {
  settings::SettingsStore& store;
  settings::Emitter& emitter;
  utils::Clock& clock;  // its wall time, read in the local zone, gives today
  // tray::sync: the tray's statistics line follows. Any thread, returns at once.
  std::function<void()> tray_sync;
};

struct DayWords {
  std::string day;  // local "YYYY-MM-DD"
  std::uint64_t words = 0;
  bool operator==(const DayWords&) const = default;
};

struct DictationSummary {
  std::uint64_t words = 0;
  std::uint64_t dictations = 0;
  std::optional<std::uint64_t> wpm;  // none before 30 s of speech
  std::uint64_t saved_secs = 0;
  std::uint64_t speak_ms = 0;
  std::uint32_t streak = 0;
  std::vector<DayWords> days;  // the last 180 local days, oldest first
  bool operator==(const DictationSummary&) const = default;
};

// The update after a delivered dictation: the buddy's active days always; when
// `counted`, the words of `text`, one dictation, `speak_ms` of speech and today's words.
// Totals saturate at their caps. Refreshes the tray; emits "stats-changed" when counted.
void record_paste(const StatsDeps& deps, std::string_view text, std::uint64_t speak_ms, bool counted);

DictationSummary dictation_summary(const StatsDeps& deps);
// The JSON the pages receive, fields in the summary's order.
std::string summary_json(const DictationSummary& summary);

// The tray's statistics line in the language of the `app_language` setting.
std::optional<std::string> current_stats_line(const StatsDeps& deps);

// Totals and the day log back to zero; the buddy's days stay. A failed save is answered
// with the settings store's code and changes nothing.
[[nodiscard]] std::expected<void, std::string> reset_dictation_stats(const StatsDeps& deps);

}  // namespace stats
