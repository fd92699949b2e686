#include "telemetry/utc_stamp.hpp"

#include <chrono>

#include "utils/check.hpp"

namespace telemetry {

namespace {

// Writes `value` as `width` decimal digits, zero-padded, ending just before `end`.
char* put_digits(char* end, unsigned value, int width) {
  for (int i = 0; i < width; ++i) {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return end;
}

}  // namespace

UtcStamp UtcStamp::of(utils::Clock::WallTime at) {
  using namespace std::chrono;
  // Calendar arithmetic rather than the C library's conversion, which takes the
  // process-wide time-zone lock on every event, and whose formatting follows the locale
  // GTK sets.
  const auto secs = floor<seconds>(at);
  const auto day = floor<days>(secs);
  const year_month_day date{day};
  const hh_mm_ss time{secs - day};
  UtcStamp stamp;
  char* p = stamp.chars_.data();
  // Years outside 0..9999 keep their last four digits: the form has room for no more.
  put_digits(p + 4, static_cast<unsigned>(static_cast<int>(date.year()) % 10000 + 10000) % 10000, 4);
  p[4] = '-';
  put_digits(p + 7, static_cast<unsigned>(date.month()), 2);
  p[7] = '-';
  put_digits(p + 10, static_cast<unsigned>(date.day()), 2);
  p[10] = 'T';
  put_digits(p + 13, static_cast<unsigned>(time.hours().count()), 2);
  p[13] = ':';
  put_digits(p + 16, static_cast<unsigned>(time.minutes().count()), 2);
  p[16] = ':';
  put_digits(p + 19, static_cast<unsigned>(time.seconds().count()), 2);
  p[19] = 'Z';
  return stamp;
}

UtcStamp UtcStamp::parse(std::string_view text) {
  MIRN_CHECK(text.size() == SIZE && text.back() == 'Z');
  UtcStamp stamp;
  text.copy(stamp.chars_.data(), SIZE);
  return stamp;
}

}  // namespace telemetry
