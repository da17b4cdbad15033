// Date-time values as days since 1899-12-30 (the stored and exchanged form), and
// locale-free texts dd.mm.yyyy / HH:MM:SS. Local time uses localtime_r, so daylight
// saving is applied.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

using TDateTime = double;

constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 as a day number

struct CivilTime {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, msec = 0;
};

// Day-number arithmetic without any time zone.
TDateTime tdt_from_civil(const CivilTime& c);
CivilTime civil_from_tdt(TDateTime t);

// An instant as local / UTC wall time.
TDateTime tdt_local(std::chrono::system_clock::time_point tp);
TDateTime tdt_utc(std::chrono::system_clock::time_point tp);
TDateTime tdt_local_from_unix(int64_t seconds);
// Local wall time back to an instant (mktime; an ambiguous hour takes the first).
std::chrono::system_clock::time_point tp_from_local_tdt(TDateTime t);
int64_t unix_from_utc_tdt(TDateTime t);

std::string fmt_date(TDateTime t);           // dd.mm.yyyy
std::string fmt_time(TDateTime t);           // HH:MM:SS
std::string fmt_date_time(TDateTime t);      // dd.mm.yyyy HH:MM:SS

// "dd.mm.yyyy" and "H:MM[:SS]" readers; nullopt on anything malformed or out of range.
std::optional<TDateTime> parse_date(std::string_view text);
std::optional<TDateTime> parse_time(std::string_view text);  // fraction of a day

}  // namespace plat
