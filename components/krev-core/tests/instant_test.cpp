/*
 * Checks reading and writing of RFC 3339 times, the day count behind civil dates and the
 * conversion from clock time points. An Instant is whole seconds since 1970 plus nanoseconds that
 * count upwards, also before 1970, so half a second before the epoch is second -1 with 500000000
 * nanoseconds. The tables hold fixed expected numbers, and several tests also convert back, so
 * that reading and writing are checked against each other.
 */
#include "krev_core/instant.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using krev_core::CivilDate;
using krev_core::Instant;
using krev_core::parse_rfc3339;

// The offset is subtracted to reach UTC: 12:34:56 at -05:30 is 18:04:56 UTC, which is 65096
// seconds into day 11016, and 11016 * 86400 + 65096 = 951847496. An offset may carry the instant
// across a day or year border, as in the row for year 0000 with +23:59.
TEST(Rfc3339, ReadsDateTimesWithOffset) {
  // Seconds from Python's datetime (year 0 counted as a leap year before 0001-01-01).
  struct Case {
    const char* text;
    Instant want;
  };
  const Case cases[] = {
      {"2024-03-01T12:00:00Z", {1709294400, 0}},
      {"2024-03-01T12:00:00.25+02:00", {1709287200, 250000000}},
      // The same point in time with a numeric offset, with "Z" and with a space for the "T".
      {"2024-01-01T14:00:00+02:00", {1704110400, 0}},
      {"2024-01-01T12:00:00Z", {1704110400, 0}},
      {"2024-01-01 12:00:00Z", {1704110400, 0}},
      {"1970-01-01T00:00:00Z", {0, 0}},
      {"1969-12-31T23:59:59.999999Z", {-1, 999999000}},
      {"2000-02-29T12:34:56.123456-05:30", {951847496, 123456000}},
      {"2100-12-31T23:59:59+23:59", {4133894459, 0}},
      {"0001-01-01T00:00:00Z", {-62135596800, 0}},
      {"0000-03-01T00:00:00Z", {-62162035200, 0}},
      {"0000-01-01T00:00:00+23:59", {-62167305540, 0}},
      {"2016-12-31T23:59:59.5z", {1483228799, 500000000}},
      {"2024-02-29t00:00:00+00:00", {1709164800, 0}},
      {"1900-03-01T00:00:00Z", {-2203891200, 0}},
      {"2024-01-01T00:00:00.000000001Z", {1704067200, 1}},
      // Digits past nanoseconds are dropped, never rounded into the next second.
      {"2024-01-01T00:00:00.9999999999Z", {1704067200, 999999999}},
      // A leap second sorts after second 59 and before the next minute.
      {"2016-12-31T23:59:60Z", {1483228799, 999999999}},
      {"2016-12-31T23:59:60.5Z", {1483228799, 999999999}},
      {"9999-12-30T22:00:00Z", {253402207200, 0}},
      {"9999-12-31T00:00:00+02:00", {253402207200, 0}},
  };
  for (const auto& c : cases) {
    auto got = parse_rfc3339(c.text);
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

// The whole text must match: every field has its fixed width, the offset needs a colon, and
// nothing may stand before or after. Days are checked against the month and the leap year. The
// upper limit applies to the UTC instant, not to the written date, so 9999-12-31 passes with
// +02:00 at midnight but not with -00:01 at the end of the day.
TEST(Rfc3339, RefusesOtherTexts) {
  for (const char* bad : {
           "",
           "1704110400",
           "2024-01-01",
           "2024-01-01T12:00:00",  // no offset
           "2024-01-01T12:00Z",
           "2024-01-01X12:00:00Z",
           "2024-1-01T12:00:00Z",
           "2023-02-29T00:00:00Z",
           "2024-13-01T00:00:00Z",
           "2024-00-10T00:00:00Z",
           "2024-04-31T00:00:00Z",
           "2024-01-01T24:00:00Z",
           "2024-01-01T12:60:00Z",
           "2024-01-01T12:00:61Z",
           "2024-01-01T12:00:00.Z",
           "2024-01-01T12:00:00+2:00",
           "2024-01-01T12:00:00+0200",
           "2024-01-01T12:00:00+02",
           "2024-01-01T12:00:00+24:00",
           "2024-01-01T12:00:00+02:60",
           "2024-01-01T12:00:00Z ",
           "2024-01-01T12:00:00Z[UTC]",
           " 2024-01-01T12:00:00Z",
           "9999-12-30T22:00:01Z",  // past the last representable instant
           "9999-12-31T23:59:59-00:01",
       }) {
    EXPECT_FALSE(parse_rfc3339(bad).has_value()) << bad;
  }
}

TEST(Rfc3339, WritesUtcAndReadsItBack) {
  struct Case {
    Instant instant;
    const char* text;
  };
  // A fraction is written without trailing zeros (.25, not .250000000) and left out when it is
  // zero. Each text is therefore the one form the writer gives for its instant.
  const Case cases[] = {
      {{0, 0}, "1970-01-01T00:00:00Z"},
      {{1717237800, 0}, "2024-06-01T10:30:00Z"},
      {{1717237800, 250000000}, "2024-06-01T10:30:00.25Z"},
      {{1717237800, 1}, "2024-06-01T10:30:00.000000001Z"},
      {{-1, 999999999}, "1969-12-31T23:59:59.999999999Z"},
      {{-62135596800, 0}, "0001-01-01T00:00:00Z"},
      {{253402207200, 0}, "9999-12-30T22:00:00Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(krev_core::format_rfc3339_utc(c.instant), c.text);
    EXPECT_EQ(parse_rfc3339(c.text), c.instant) << c.text;
  }
}

TEST(CivilDate, CountsDaysAcrossEras) {
  struct Case {
    CivilDate date;
    std::int64_t days;
  };
  // Year 0 exists and is a leap year: from -719529, the last day of year -1, it is 1 + 31 + 29 =
  // 61 days to 1 March of year 0 at -719468. Year 1900 is not one, although 4 divides it.
  const Case cases[] = {
      {{1970, 1, 1}, 0},       {{1969, 12, 31}, -1},      {{2000, 2, 29}, 11016},
      {{2000, 3, 1}, 11017},   {{1900, 3, 1}, -25508},    {{0, 3, 1}, -719468},
      {{-1, 12, 31}, -719529}, {{9999, 12, 31}, 2932896}, {{-9999, 1, 1}, -4371587},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(krev_core::days_from_civil(c.date), c.days) << c.date.year << "-" << c.date.month << "-" << c.date.day;
    EXPECT_EQ(krev_core::civil_from_days(c.days), c.date) << c.days;
  }
  // Every day of a leap cycle and its neighbours maps back to itself.
  for (std::int64_t day = -146097 - 800; day < 146097 + 800; day += 7) {
    // The step of seven days samples one day a week over 400 Gregorian years, 146097 days, and 800
    // days more, on both sides of 1970.
    EXPECT_EQ(krev_core::days_from_civil(krev_core::civil_from_days(day)), day);
  }
}

TEST(CivilDate, ReadsIsoDates) {
  // The day of the month is checked against the leap year, and both month and day need two digits.
  EXPECT_EQ(krev_core::parse_iso_date("2024-02-29"), (CivilDate{2024, 2, 29}));
  EXPECT_EQ(krev_core::parse_iso_date("0000-01-01"), (CivilDate{0, 1, 1}));
  for (const char* bad : {"2023-02-29", "2024-2-29", "2024-02-29T", "24-02-29", "2024/02/29", "2024-00-01", ""}) {
    EXPECT_FALSE(krev_core::parse_iso_date(bad).has_value()) << bad;
  }
}

TEST(Instant, TakesTimePointsRoundedDown) {
  using std::chrono::nanoseconds;
  using std::chrono::system_clock;
  // Rounding towards zero would give second 0 and a negative nanosecond part. The constructor call
  // also needs a system_clock that ticks at least as finely as nanoseconds, because a lossy
  // duration does not convert implicitly.
  EXPECT_EQ(Instant::from_time_point(system_clock::time_point(nanoseconds(-1))), (Instant{-1, 999999999}));
  EXPECT_EQ(Instant::from_time_point(system_clock::time_point(nanoseconds(1'500'000'000))), (Instant{1, 500000000}));
}

}  // namespace
