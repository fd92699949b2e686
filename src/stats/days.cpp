/*
 * Turns instants into local dates and dates into fixed-width text keys. With the year first and
 * zeros padded, the keys' text order is their date order, which the trimming of the day log relies
 * on.
 */
#include "stats/days.hpp"

#include <ctime>

#include <fmt/format.h>

namespace stats {

std::optional<std::chrono::year_month_day> local_date(std::chrono::system_clock::time_point when) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  if (localtime_r(&secs, &tm) == nullptr) return std::nullopt;
  // tm counts years from 1900 and months from 0: tm_year 124, tm_mon 1 and tm_mday 29 give
  // 2024-02-29.
  std::chrono::year_month_day day{std::chrono::year(tm.tm_year + 1900),
                                  std::chrono::month(static_cast<unsigned>(tm.tm_mon + 1)),
                                  std::chrono::day(static_cast<unsigned>(tm.tm_mday))};
  if (!day.ok()) return std::nullopt;
  return day;
}

std::optional<std::string> day_key(std::chrono::year_month_day day) {
  const int year = static_cast<int>(day.year());
  if (!day.ok() || year < 0 || year > 9999) return std::nullopt;
  return fmt::format("{:04}-{:02}-{:02}", year, static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
}

bool valid_day_key(std::string_view key) {
  if (key.size() != 10) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? key[i] != '-' : (key[i] < '0' || key[i] > '9')) return false;
  }
  return true;
}

}  // namespace stats
