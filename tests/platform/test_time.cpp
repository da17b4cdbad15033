/*
 * Checks date-times held as a double that counts days from 30.12.1899, with the time of day as the
 * fraction: conversion to and from calendar fields, formatting, strict parsing, and Unix time in
 * the local zone.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "time/tdatetime.h"

using namespace plat;

TEST(TDateTime, CivilRoundTrip) {
  EXPECT_DOUBLE_EQ(tdt_from_civil({1899, 12, 30}), 0.0);
  EXPECT_DOUBLE_EQ(tdt_from_civil({1970, 1, 1}), 25569.0);
  // The last second of a day would show a rounding slip as the 18th.
  const CivilTime c = civil_from_tdt(tdt_from_civil({2026, 12, 17, 23, 59, 59, 0}));
  EXPECT_EQ(c.year, 2026);
  EXPECT_EQ(c.day, 17);
  EXPECT_EQ(c.second, 59);
  EXPECT_EQ(fmt_date_time(tdt_from_civil({2024, 2, 29, 7, 5, 3, 0})), "29.02.2024 07:05:03");
}

TEST(TDateTime, ParsersRejectMalformedText) {
  EXPECT_TRUE(parse_date("01.02.2026"));
  EXPECT_TRUE(parse_date("1.2.2026"));
  EXPECT_FALSE(parse_date("31.02.2026"));
  EXPECT_FALSE(parse_date("29.02.2025"));
  EXPECT_TRUE(parse_date("29.02.2024"));
  EXPECT_FALSE(parse_date("01/02/2026"));
  EXPECT_FALSE(parse_date("01.02.26"));
  EXPECT_FALSE(parse_date(""));
  // Noon is half a day, hence 0.5.
  EXPECT_DOUBLE_EQ(*parse_time("12:00:00"), 0.5);
  EXPECT_TRUE(parse_time("7:05"));
  EXPECT_FALSE(parse_time("24:00:00"));
  EXPECT_FALSE(parse_time("12:60"));
  EXPECT_FALSE(parse_time("12:00:00x"));
}

TEST(TDateTime, LocalTimeFollowsTimeZone) {
  const char* old = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer from getenv; afterwards old is only tested
  // for null.
  std::string saved = old ? old : "";
  setenv("TZ", "Europe/Moscow", 1);
  tzset();
  // Moscow was at UTC+3 in 1970, so Unix time 0 reads as 03:00.
  EXPECT_EQ(fmt_date_time(tdt_local_from_unix(0)), "01.01.1970 03:00:00");
  const auto tp = tp_from_local_tdt(tdt_local_from_unix(1'700'000'000));
  EXPECT_EQ(std::chrono::system_clock::to_time_t(tp), 1'700'000'000);
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}
