/*
 * Keeps lifetime totals and a word count per local day in the settings record, and derives the
 * pages' summary and the tray's line from them. A paste is counted first, then applied in one
 * store update, and only then are the tray and the pages told. Reads work on a snapshot of the
 * settings and cap the stored numbers again, so an oversized stored value does not reach the
 * summary.
 */
#include "stats/stats.hpp"

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "json/write.hpp"
#include "settings/commands.hpp"
#include "settings/store.hpp"
#include "stats/days.hpp"
#include "stats/stats_line.hpp"
#include "stats/word_count.hpp"
#include "tray_i18n/tray_i18n.hpp"

namespace stats {

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

std::uint64_t add_capped(std::uint64_t total, std::uint64_t more, std::uint64_t cap) {
  // Saturate before capping: a sum past 2^64 must not wrap to a small number.
  const std::uint64_t sum = more > UINT64_MAX - total ? UINT64_MAX : total + more;
  return std::min(sum, cap);
}

// The map sorts its keys as text, which for these keys is date order, so begin() is the oldest
// day.
void drop_oldest_days(std::map<std::string, std::uint64_t>& log) {
  while (log.size() > MAX_DAYS) log.erase(log.begin());
}

// A second paste on the same day returns early, so a day adds one however many pastes it has.
void count_active_day(settings::BuddyProgress& buddy, const std::string& today) {
  if (buddy.last_day == today) return;
  buddy.days = buddy.days >= MAX_BUDDY_DAYS ? MAX_BUDDY_DAYS : buddy.days + 1;
  buddy.last_day = today;
}

void count_paste(settings::AppSettings& s, const std::optional<std::string>& today, std::uint64_t words,
                 std::uint64_t speak_ms) {
  auto& totals = s.dictation_stats;
  totals.words = add_capped(totals.words, words, MAX_WORDS);
  totals.dictations = add_capped(totals.dictations, 1, MAX_DICTATIONS);
  totals.speak_ms = add_capped(totals.speak_ms, speak_ms, MAX_SPEAK_MS);
  // Without a readable local date the totals still grow; only the day's entry is left out.
  if (!today) return;
  auto& log = s.dictation_days.words;
  // The day's first paste creates the entry at 0.
  auto& entry = log[*today];
  entry = add_capped(entry, words, MAX_WORDS);
  // Comes last because it may erase the very entry that the reference above points to.
  drop_oldest_days(log);
}

// The stored log as the summary reads it: valid keys only, values capped, newest 400.
std::map<std::string, std::uint64_t> working_log(const settings::DictationDays& stored) {
  std::map<std::string, std::uint64_t> log;
  for (const auto& [day, words] : stored.words) {
    if (valid_day_key(day)) log.emplace(day, std::min(words, MAX_WORDS));
  }
  // Trimmed after the filter, so that invalid keys take no place among the 400.
  drop_oldest_days(log);
  return log;
}

// Whole-day arithmetic, so month ends and leap years come out right: one day before 2024-03-01 is
// 2024-02-29.
std::optional<std::string> key_days_before(year_month_day today, int n) {
  return day_key(year_month_day{sys_days{today} - days{n}});
}

// Counts back day by day to the first gap. A today without an entry is skipped rather than ending
// the streak: with entries for the 10th, 11th and 12th and today the 13th, the offset starts at 1
// and the result is 3.
std::uint32_t streak(const std::map<std::string, std::uint64_t>& log, year_month_day today) {
  int offset = 0;
  auto today_key = day_key(today);
  if (!today_key || !log.contains(*today_key)) offset = 1;
  std::uint32_t count = 0;
  while (true) {
    auto key = key_days_before(today, offset);
    if (!key || !log.contains(*key)) return count;
    ++count;
    ++offset;
  }
}

std::optional<std::string> today_key(const StatsDeps& deps) {
  auto today = local_date(deps.clock.wall_now());
  return today ? day_key(*today) : std::nullopt;
}

}  // namespace

void record_paste(const StatsDeps& deps, std::string_view text, std::uint64_t speak_ms, bool counted) {
  // Counted outside the settings lock: segmenting a long Thai text takes a while.
  const std::uint64_t words = counted ? count_words(text) : 0;
  // Read once, so that the buddy's day and the day log agree even if midnight passes during the
  // update.
  const auto today = today_key(deps);
  deps.store.update_logged([&](settings::AppSettings& s) {
    if (today) count_active_day(s.buddy_progress, *today);
    if (counted) count_paste(s, today, words, speak_ms);
  });
  if (deps.tray_sync) deps.tray_sync();
  if (counted) (void)deps.emitter.emit(STATS_CHANGED_EVENT, "null");
}

DictationSummary dictation_summary(const StatsDeps& deps) {
  const auto s = deps.store.get_settings();
  const auto log = working_log(s.dictation_days);
  DictationSummary summary;
  summary.words = std::min(s.dictation_stats.words, MAX_WORDS);
  summary.dictations = std::min(s.dictation_stats.dictations, MAX_DICTATIONS);
  summary.speak_ms = std::min(s.dictation_stats.speak_ms, MAX_SPEAK_MS);
  if (auto today = local_date(deps.clock.wall_now())) {
    // Runs from 179 days ago down to today, which puts the oldest first; a day without an entry is
    // listed with 0 words.
    for (int i = static_cast<int>(SUMMARY_DAYS) - 1; i >= 0; --i) {
      auto key = key_days_before(*today, i);
      if (!key) continue;
      auto found = log.find(*key);
      summary.days.push_back({*key, found == log.end() ? 0 : found->second});
    }
    summary.streak = streak(log, *today);
  }
  // 1,500 words in 600,000 ms give 150. The minimum also rules out a division by zero, and capped
  // words times 60,000 stay far below 2^64.
  if (summary.speak_ms >= MIN_WPM_SPEAK_MS) summary.wpm = summary.words * 60'000 / summary.speak_ms;
  const std::uint64_t typing = typing_ms(summary.words);
  // The comparison keeps the unsigned difference from wrapping when speaking took longer than
  // typing would have. 350 words are 600,000 ms of typing; less 200,000 ms of speech, 400 s are
  // saved.
  summary.saved_secs = (typing > summary.speak_ms ? typing - summary.speak_ms : 0) / 1000;
  return summary;
}

std::string summary_json(const DictationSummary& summary) {
  json::OrderedValue days = json::OrderedValue::array();
  for (const auto& day : summary.days) days.push_back({{"day", day.day}, {"words", day.words}});
  json::OrderedValue out = {{"words", summary.words},
                            {"dictations", summary.dictations},
                            {"wpm", summary.wpm ? json::OrderedValue(*summary.wpm) : json::OrderedValue(nullptr)},
                            {"saved_secs", summary.saved_secs},
                            {"speak_ms", summary.speak_ms},
                            {"streak", summary.streak},
                            {"days", std::move(days)}};
  return json::dump(out);
}

std::optional<std::string> current_stats_line(const StatsDeps& deps) {
  const auto s = deps.store.get_settings();
  return stats_line(s.dictation_stats, tray_i18n::tr(s.app_language));
}

std::expected<void, std::string> reset_dictation_stats(const StatsDeps& deps) {
  auto stored = deps.store.apply_change([](settings::AppSettings& s) {
    s.dictation_stats = {};
    s.dictation_days = {};
  });
  // A failed save returns before the tray and the pages are told, since there is nothing new to
  // show.
  if (!stored) return stored;
  if (deps.tray_sync) deps.tray_sync();
  (void)deps.emitter.emit(STATS_CHANGED_EVENT, "null");
  return {};
}

}  // namespace stats
