/*
 * Checks how a paste changes the stored dictation totals, the words per day and the buddy's day
 * count, and what the page commands then answer. A test seeds the store, calls record_paste or a
 * command, then reads the store or the answer back. Today is the local date in a fixed time zone
 * on a fake clock, so expected dates are written out. Totals and the day log can be reset, while
 * the buddy's days live on their own.
 */
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "stats/commands.hpp"
#include "stats/days.hpp"
#include "stats/stats.hpp"
#include "support/page_invoke.hpp"
#include "support/recording_emitter.hpp"
#include "support/settings_store_fixture.hpp"

namespace {

using namespace std::chrono;
using nlohmann::json;

// Local wall time in Bangkok (UTC+7).
system_clock::time_point bangkok(year_month_day day, hours hour) { return sys_days{day} + hour - hours{7}; }

struct StatsEnv {
  // POSIX writes zone offsets with the sign reversed, so "ICT-7" is UTC+7. The setting holds for
  // the whole process. The wall time of 10:00 in Bangkok is 03:00 UTC on the same date.
  StatsEnv() {
    ::setenv("TZ", "ICT-7", 1);
    ::tzset();
    settings.clock.set_wall(bangkok(2026y / December / 16, hours{10}));
  }
  settings_test::Env settings;
  test_support::RecordingEmitter emitter;
  int tray_syncs = 0;
  // Built from the members above, so it has to stay below them. The callback captures this, so an
  // env must stay where it was built.
  stats::StatsDeps deps{settings.store, emitter, settings.clock, [this] { ++tray_syncs; }};

  void store(const json& fields) {
    json record = json::object();
    for (auto& [key, value] : fields.items()) record[key] = value;
    settings.write_stored(record);
  }
  json stored() const { return settings.stored(); }
  // Counts only events with the right name and a "null" payload; one sent with other data lowers
  // the count and fails the test.
  int changed_events() const {
    int n = 0;
    for (const auto& [name, payload] : emitter.sent()) n += name == "stats-changed" && payload == "null";
    return n;
  }
  // Installs the commands and runs one of them by name. The answer is JSON text, so a string comes
  // back with its quotes and no value as "null".
  std::pair<bool, std::string> invoke(const std::string& name) {
    return test_support::page_invoke([this](bridge::Dispatcher& d) { stats::install_stats_commands(d, deps); }, name);
  }
};

TEST(RecordPaste, ACountedThaiPasteAddsItsWordsTodayAndTheBuddysDay) {
  StatsEnv env;
  stats::record_paste(env.deps, "วันนี้อากาศดีมาก", 4'200, true);

  const auto s = env.stored();
  EXPECT_EQ(s["dictation_stats"], (json{{"dictations", 1}, {"speak_ms", 4'200}, {"words", 5}}));
  EXPECT_EQ(s["dictation_days"]["words"], (json{{"2026-12-16", 5}}));
  EXPECT_EQ(s["buddy_progress"]["days"], 1);
  EXPECT_EQ(s["buddy_progress"]["last_day"], "2026-12-16");
  EXPECT_EQ(env.changed_events(), 1);
  EXPECT_EQ(env.tray_syncs, 1);
}

// A paste that is not counted leaves totals and day log alone and sends no event, but still moves
// the buddy from 7 to 8 days and syncs the tray.
TEST(RecordPaste, WhatEachKindOfCallChanges) {
  struct Case {
    const char* name;
    std::string text;
    bool counted;
    json stats_after;
    json days_after;
    std::uint32_t buddy_days_after;
    int events;
  };
  // The store holds one earlier dictation yesterday; today is a new day.
  const json before_stats = {{"dictations", 1}, {"speak_ms", 1'000}, {"words", 3}};
  // Each counted row adds 2,000 ms to the earlier 1,000. Empty text still writes today's key with
  // 0 words, and the streak tests below rely on such a day counting.
  const Case cases[] = {
      {"not counted: only the buddy's day", "hello there", false, before_stats, json{{"2026-12-15", 3}}, 8, 0},
      {"empty text still counts a dictation", "", true, json{{"dictations", 2}, {"speak_ms", 3'000}, {"words", 3}},
       json{{"2026-12-15", 3}, {"2026-12-16", 0}}, 8, 1},
      {"english words", "one two three four", true, json{{"dictations", 2}, {"speak_ms", 3'000}, {"words", 7}},
       json{{"2026-12-15", 3}, {"2026-12-16", 4}}, 8, 1},
  };
  for (const auto& c : cases) {
    StatsEnv env;
    env.store({{"dictation_stats", before_stats},
               {"dictation_days", {{"words", {{"2026-12-15", 3}}}}},
               {"buddy_progress", {{"days", 7}, {"last_day", "2026-12-15"}}}});
    stats::record_paste(env.deps, c.text, 2'000, c.counted);
    const auto s = env.stored();
    EXPECT_EQ(s["dictation_stats"], c.stats_after) << c.name;
    EXPECT_EQ(s["dictation_days"]["words"], c.days_after) << c.name;
    EXPECT_EQ(s["buddy_progress"]["days"], c.buddy_days_after) << c.name;
    EXPECT_EQ(s["buddy_progress"]["last_day"], "2026-12-16") << c.name;
    EXPECT_EQ(env.changed_events(), c.events) << c.name;
    EXPECT_EQ(env.tray_syncs, 1) << c.name;
  }
}

TEST(RecordPaste, TotalsSaturateAtTheirCaps) {
  struct Case {
    const char* name;
    json stats_before;
    json today_before;
    std::uint32_t buddy_before;
    json stats_after;
    std::uint64_t today_after;
    std::uint32_t buddy_after;
  };
  const std::uint64_t max64 = UINT64_MAX;
  // In the first row 3,153,599,999,000 + 5,000 ms would pass the cap by 4,000 and is cut to it. In
  // the second, plain 64-bit addition would wrap round to a small number, so the sum must be
  // limited without overflowing.
  const Case cases[] = {
      {"just below the caps",
       {{"dictations", 99'999'999}, {"speak_ms", 3'153'599'999'000}, {"words", 999'999'998}},
       999'999'999, 99'999,
       {{"dictations", 100'000'000}, {"speak_ms", 3'153'600'000'000}, {"words", 1'000'000'000}},
       1'000'000'000, 100'000},
      {"at the largest stored numbers",
       {{"dictations", max64}, {"speak_ms", max64}, {"words", max64}},
       max64, 100'000,
       {{"dictations", 100'000'000}, {"speak_ms", 3'153'600'000'000}, {"words", 1'000'000'000}},
       1'000'000'000, 100'000},
  };
  for (const auto& c : cases) {
    StatsEnv env;
    env.store({{"dictation_stats", c.stats_before},
               {"dictation_days", {{"words", {{"2026-12-16", c.today_before}}}}},
               {"buddy_progress", {{"days", c.buddy_before}, {"last_day", "2026-12-15"}}}});
    stats::record_paste(env.deps, "สวัสดีครับ ครับ", 5'000, true);
    const auto s = env.stored();
    EXPECT_EQ(s["dictation_stats"], c.stats_after) << c.name;
    EXPECT_EQ(s["dictation_days"]["words"]["2026-12-16"], c.today_after) << c.name;
    EXPECT_EQ(s["buddy_progress"]["days"], c.buddy_after) << c.name;
  }
}

// The limit counts entries, not calendar age: 405 days from 2025-01-01 end at 2026-02-09, and
// today makes 406, so six must go despite the gap of months before today.
TEST(RecordPaste, KeepsTheNewest400Days) {
  StatsEnv env;
  json log = json::object();
  const sys_days first = sys_days{2025y / January / 1};
  for (int i = 0; i < 405; ++i) {
    const year_month_day day{first + days{i}};
    log[*stats::day_key(day)] = 1;
  }
  env.store({{"dictation_days", {{"words", log}}}});
  stats::record_paste(env.deps, "one", 0, true);
  // JSON objects here are sorted by key, and these day keys sort as text in date order, so begin()
  // is the oldest day kept.
  const auto kept = env.stored()["dictation_days"]["words"];
  EXPECT_EQ(kept.size(), 400U);
  EXPECT_EQ(kept.begin().key(), "2025-01-07");  // the six earliest days went
  EXPECT_EQ(kept["2026-12-16"], 1);
}

TEST(RecordPaste, AResetKeepsTheBuddysDaysAndTodayIsNotCountedTwice) {
  StatsEnv env;
  stats::record_paste(env.deps, "one two", 60'000, true);
  auto [ok, answer] = env.invoke("reset_dictation_stats");
  EXPECT_TRUE(ok);
  EXPECT_EQ(answer, "null");
  auto s = env.stored();
  EXPECT_EQ(s["dictation_stats"], (json{{"dictations", 0}, {"speak_ms", 0}, {"words", 0}}));
  EXPECT_EQ(s["dictation_days"]["words"], json::object());
  // The reset must leave last_day in place as well as the count; without it the next paste today
  // would raise the count to 2.
  EXPECT_EQ(s["buddy_progress"]["days"], 1);
  EXPECT_EQ(env.changed_events(), 2);

  stats::record_paste(env.deps, "three", 1'000, true);
  EXPECT_EQ(env.stored()["buddy_progress"]["days"], 1);
  // One word and no minute saved yet: the words alone, in the first run's Thai.
  EXPECT_EQ(env.invoke("get_stats_line").second, "\"พูดไปแล้ว 1 คำ\"");
}

TEST(DictationSummary, StartsEmpty) {
  StatsEnv env;
  const auto summary = json::parse(env.invoke("get_dictation_summary").second);
  EXPECT_EQ(summary["words"], 0);
  EXPECT_EQ(summary["dictations"], 0);
  // With no speech time there is nothing to divide by, so the rate is null, not 0.
  EXPECT_TRUE(summary["wpm"].is_null());
  EXPECT_EQ(summary["streak"], 0);
  // The list is filled with zero days and includes today: 2026-06-20 to 2026-12-16 is 180 days.
  ASSERT_EQ(summary["days"].size(), 180U);
  EXPECT_EQ(summary["days"].front(), (json{{"day", "2026-06-20"}, {"words", 0}}));
  EXPECT_EQ(summary["days"].back(), (json{{"day", "2026-12-16"}, {"words", 0}}));
  EXPECT_EQ(env.invoke("get_stats_line"), std::make_pair(true, std::string("null")));
}

TEST(DictationSummary, AnswersTheTotalsInTheirOrder) {
  StatsEnv env;
  env.store({{"dictation_stats", {{"dictations", 3}, {"speak_ms", 60'000}, {"words", 2'500}}},
             {"dictation_days", {{"words", {{"2026-12-16", 2'500}, {"2026-1-05", 9}, {"2026-12-14", 0}}}}},
             {"app_language", "en"}});
  // Key order is checked on the raw text because parsing sorts the keys. 2,500 words in 60 s give
  // 2,500 a minute, and typing them takes 4,285 s, so 4,225 s are saved.
  const auto text = env.invoke("get_dictation_summary").second;
  EXPECT_EQ(text.substr(0, text.find(",\"days\"")),
            R"({"words":2500,"dictations":3,"wpm":2500,"saved_secs":4225,"speak_ms":60000,"streak":1)");
  const auto summary = json::parse(text);
  EXPECT_EQ(summary["days"].back()["words"], 2'500);
  // Index 179 is today, so 177 is 2026-12-14.
  EXPECT_EQ(summary["days"][177]["words"], 0);
  EXPECT_EQ(env.invoke("get_stats_line").second, R"("Words dictated: 2,500 · typing saved: ~1.1 h")");
}

TEST(DictationSummary, StreakCountsDaysInARowUpToTodayOrYesterday) {
  struct Case {
    const char* name;
    json log;
    std::uint32_t streak;
  };
  // The count starts at today, or at yesterday if today has no key, and stops at the first missing
  // day. The month-end row gives 0 because its run ended long before 2026-12-16. A malformed key
  // such as "2026-12-15x" does not stand in for the real day.
  const Case cases[] = {
      {"today present with 0 words", {{"2026-12-16", 0}}, 1},
      {"today absent, yesterday and the day before", {{"2026-12-15", 2}, {"2026-12-14", 1}}, 2},
      {"a gap ends it", {{"2026-12-16", 1}, {"2026-12-15", 1}, {"2026-12-13", 1}}, 2},
      {"only two days ago", {{"2026-12-14", 1}}, 0},
      {"across a month end", {{"2026-12-01", 1}, {"2026-11-30", 1}, {"2026-11-29", 1}}, 0},
      {"invalid keys do not count", {{"2026-12-16", 1}, {"2026-12-5", 1}, {"2026-12-15x", 1}}, 1},
  };
  for (const auto& c : cases) {
    StatsEnv env;
    env.store({{"dictation_days", {{"words", c.log}}}});
    EXPECT_EQ(json::parse(env.invoke("get_dictation_summary").second)["streak"], c.streak) << c.name;
  }
}

TEST(DictationSummary, StreakRunsAcrossAMonthEnd) {
  StatsEnv env;
  // Midnight in Bangkok is still 17:00 on 30 November in UTC. Taking the UTC date as today would
  // give a streak of 2, so this also proves that local dates are used.
  env.settings.clock.set_wall(bangkok(2026y / December / 1, hours{0}));
  env.store({{"dictation_days", {{"words", {{"2026-12-01", 1}, {"2026-11-30", 1}, {"2026-11-29", 1}}}}}});
  EXPECT_EQ(json::parse(env.invoke("get_dictation_summary").second)["streak"], 3);
}

}  // namespace
