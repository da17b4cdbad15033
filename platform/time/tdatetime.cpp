/*
 * Converts between day-number values, calendar fields, clock instants and texts. Calendar work
 * goes through two inverse integer helpers that count days from 1970-01-01, and kUnixEpochDays
 * shifts that count to the 1899-12-30 base. The formatters and tp_from_local_tdt split a value
 * with civil_from_tdt, so they share its rounding to milliseconds. A value carries no mark of
 * being local or UTC; the caller has to keep track of that.
 */
#include "time/tdatetime.h"

#include <cmath>
#include <ctime>

namespace plat {
namespace {

// Days from 1970-01-01 for a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from 1 March, so January and February belong to the year before and a leap
  // day falls at the very end.
  y -= m <= 2;
  // Rounds down for negative years too: y = -1 gives -400 / 400 = -1.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  // Day of the March-based year, 0 for 1 March. The -3 wraps as unsigned, and the sum still comes
  // out as m - 3.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days. For 1970-01-01, era is 4 and doe 135080, so 584388 + 135080 -
  // 719468 = 0.
  return era * 146097 + int64_t(doe) - 719468;
}

// Inverse of days_from_civil, with the same March-based year inside. z = 0 gives era 4, yoe 369,
// doy 306 and mp 10, which is 1 January 1970.
void civil_from_days(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  // Takes the leap days out of doe first, so that dividing by 365 cannot run into the wrong year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = int64_t(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = int(yy + (m <= 2));
}

void two(std::string& out, int v) {
  out.push_back(char('0' + (v / 10) % 10));
  out.push_back(char('0' + v % 10));
}

// Takes at most max_digits and leaves what follows for the caller to check. On false s has not
// moved, but value may hold the digits read.
bool read_num(std::string_view& s, int min_digits, int max_digits, int& value) {
  int n = 0;
  value = 0;
  while (n < int(s.size()) && n < max_digits && s[n] >= '0' && s[n] <= '9') {
    value = value * 10 + (s[n] - '0');
    ++n;
  }
  if (n < min_digits) return false;
  s.remove_prefix(n);
  return true;
}

}  // namespace

TDateTime tdt_from_civil(const CivilTime& c) {
  const int64_t days = days_from_civil(c.year, unsigned(c.month), unsigned(c.day));
  const double frac = (c.hour * 3600.0 + c.minute * 60.0 + c.second + c.msec / 1000.0) / 86400.0;
  // The time of day is added forward before the base date too: 1899-12-29 06:00 is -0.75.
  return double(days) + kUnixEpochDays + frac;
}

CivilTime civil_from_tdt(TDateTime t) {
  CivilTime c;
  // Round to whole milliseconds first so 23:59:59.9999 does not print as 24:00.
  const double total_ms = std::floor(t * 86400000.0 + 0.5);
  const int64_t ms = int64_t(total_ms);
  int64_t day = ms / 86400000;
  int64_t rem = ms % 86400000;
  // Division truncates toward zero, so a negative remainder borrows a day: -0.75 becomes day -1
  // and 06:00.
  if (rem < 0) {
    rem += 86400000;
    --day;
  }
  civil_from_days(day - int64_t(kUnixEpochDays), c.year, c.month, c.day);
  c.hour = int(rem / 3600000);
  c.minute = int(rem / 60000 % 60);
  c.second = int(rem / 1000 % 60);
  c.msec = int(rem % 1000);
  return c;
}

TDateTime tdt_utc(std::chrono::system_clock::time_point tp) {
  const double ms = double(std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count());
  return ms / 86400000.0 + kUnixEpochDays;
}

TDateTime tdt_local_from_unix(int64_t seconds) {
  const time_t tt = time_t(seconds);
  struct tm lt {};
  localtime_r(&tt, &lt);
  CivilTime c{lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec, 0};
  return tdt_from_civil(c);
}

TDateTime tdt_local(std::chrono::system_clock::time_point tp) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count();
  int64_t sec = ms / 1000;
  int64_t rem = ms % 1000;
  // Same borrowing for instants before 1970: -1 ms becomes second -1 and 999 ms.
  if (rem < 0) {
    rem += 1000;
    --sec;
  }
  // The zone conversion works in whole seconds, so the milliseconds are added afterwards.
  return tdt_local_from_unix(sec) + double(rem) / 86400000.0;
}

std::chrono::system_clock::time_point tp_from_local_tdt(TDateTime t) {
  const CivilTime c = civil_from_tdt(t);
  struct tm lt {};
  lt.tm_year = c.year - 1900;
  lt.tm_mon = c.month - 1;
  lt.tm_mday = c.day;
  lt.tm_hour = c.hour;
  lt.tm_min = c.minute;
  lt.tm_sec = c.second;
  // A negative value makes mktime work out itself whether daylight saving applies.
  lt.tm_isdst = -1;
  const time_t tt = mktime(&lt);
  return std::chrono::system_clock::from_time_t(tt) + std::chrono::milliseconds(c.msec);
}

// Rounds to the nearest second, because a day fraction held in a double is rarely exact.
int64_t unix_from_utc_tdt(TDateTime t) { return int64_t(std::floor((t - kUnixEpochDays) * 86400.0 + 0.5)); }

std::string fmt_date(TDateTime t) {
  const CivilTime c = civil_from_tdt(t);
  std::string out;
  two(out, c.day);
  out.push_back('.');
  two(out, c.month);
  out.push_back('.');
  out += std::to_string(c.year);
  return out;
}

// Milliseconds are cut, not rounded: 12:00:00.900 prints as 12:00:00.
std::string fmt_time(TDateTime t) {
  const CivilTime c = civil_from_tdt(t);
  std::string out;
  two(out, c.hour);
  out.push_back(':');
  two(out, c.minute);
  out.push_back(':');
  two(out, c.second);
  return out;
}

std::string fmt_date_time(TDateTime t) { return fmt_date(t) + " " + fmt_time(t); }

std::optional<TDateTime> parse_date(std::string_view s) {
  int d, m, y;
  if (!read_num(s, 1, 2, d) || s.empty() || s[0] != '.') return std::nullopt;
  s.remove_prefix(1);
  if (!read_num(s, 1, 2, m) || s.empty() || s[0] != '.') return std::nullopt;
  s.remove_prefix(1);
  if (!read_num(s, 4, 4, y) || !s.empty()) return std::nullopt;
  // Must precede the table lookup below, which uses m - 1 as index.
  if (m < 1 || m > 12 || d < 1) return std::nullopt;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // 29.02.2000 passes; 29.02.1900 does not, as 1900 is no leap year.
  if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return std::nullopt;
  return tdt_from_civil(CivilTime{y, m, d, 0, 0, 0, 0});
}

std::optional<TDateTime> parse_time(std::string_view s) {
  int h, mi, sec = 0;
  if (!read_num(s, 1, 2, h) || s.empty() || s[0] != ':') return std::nullopt;
  s.remove_prefix(1);
  if (!read_num(s, 2, 2, mi)) return std::nullopt;
  // Without a seconds part sec stays 0: "7:30" gives 27000 / 86400 = 0.3125.
  if (!s.empty()) {
    if (s[0] != ':') return std::nullopt;
    s.remove_prefix(1);
    if (!read_num(s, 2, 2, sec) || !s.empty()) return std::nullopt;
  }
  if (h > 23 || mi > 59 || sec > 59) return std::nullopt;
  return (h * 3600.0 + mi * 60.0 + sec) / 86400.0;
}

}  // namespace plat
