/*
 * Checks how the time between two instants is worded, how an instant is printed as local time, and
 * when a raw upload falls due. The current time zone and interface language are shared state that
 * the formatters read, so each formatting test sets its zone through a scoped object first.
 * Expected texts follow from fixed instants built by utc(), so nothing depends on the real clock.
 */
#include "quillhaven_viewmodel/tracker_views/history.hpp"

#include "krev_core/time_zone.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>

namespace quillhaven_viewmodel::player_tracker::history {
namespace {

// Converts a civil UTC date and time to whole seconds with zero nanoseconds; utc(1970, 1, 2) gives
// 86400.
Timestamp utc(std::int32_t year, std::uint32_t month, std::uint32_t day, std::int64_t hour = 0, std::int64_t minute = 0,
              std::int64_t second = 0) {
  return {krev_core::days_from_civil({year, month, day}) * 86400 + hour * 3600 + minute * 60 + second, 0};
}

TEST(EncounterAge, RoundsToTheMinuteOnTheCalendar) {
  krev_core::ScopedTimeZone zone(krev_core::TimeZone::utc());
  const Timestamp now = utc(2024, 3, 31, 12, 0, 0);
  struct Case {
    Timestamp then;
    const char* text;
  };
  // Seconds round half up to minutes: 89 s is 1m, 90 s is 2m. Longer spans peel off calendar units
  // in turn: 2023-02-26 07:55 plus a year and a month is 2024-03-26, then 5 days reach the 31st
  // and 4h 5m reach noon.
  const Case cases[] = {
      {now, "0s"},
      {{now.seconds - 29, 0}, "0s"},
      {{now.seconds - 30, 0}, "1m"},
      {{now.seconds - 89, 0}, "1m"},
      {{now.seconds - 90, 0}, "2m"},
      {{now.seconds - 3580, 0}, "1h"},  // 59m40s carries into the hour
      {{now.seconds - (3 * 3600 + 7 * 60), 0}, "3h 7m"},
      {{now.seconds + 3 * 3600, 0}, "3h ago"},
      {{now.seconds + 5 * 60, 0}, "5m ago"},
      {utc(2024, 2, 29, 12), "1mo 2d"},           // from Feb 29: one month is Mar 29
      {utc(2024, 2, 28, 12), "1mo 3d"},
      {utc(2023, 2, 26, 7, 55), "1y 1mo 5d 4h 5m"},
      {{now.seconds - 400 * 86400, 0}, "1y 1mo 6d"},  // from 2023-02-25
  };
  for (const Case& c : cases) EXPECT_EQ(format_encounter_age(c.then, now), c.text) << c.then.seconds;
  // February 15 to March 15 spans 29 days here and April 15 to May 15 spans 30, yet both are one
  // month: the day of the month decides, not a fixed length.
  EXPECT_EQ(format_encounter_age(utc(2024, 2, 15, 9), utc(2024, 3, 15, 9)), "1mo");
  EXPECT_EQ(format_encounter_age(utc(2024, 4, 15, 9), utc(2024, 5, 15, 9)), "1mo");
}

TEST(EncounterAge, WritesTheUnitsOfTheInterfaceLanguage) {
  krev_core::ScopedTimeZone zone(krev_core::TimeZone::utc());
  const Timestamp now = utc(2024, 3, 31, 12, 0, 0);
  struct Case {
    const char* locale;
    Timestamp then;
    const char* text;
  };
  const Case cases[] = {
      {"ru", utc(2023, 2, 26, 7, 55), "1г 1мес 5д 4ч 5мин"},
      {"ru", {now.seconds + 3 * 3600, 0}, "3ч назад"},
      {"ru", now, "0с"},
      {"fr", utc(2023, 7, 7, 7, 27), "8mois 24j 4h 33min"},
      {"ja", utc(2024, 3, 29, 10), "2日 2時間"},
  };
  for (const Case& c : cases) {
    quillhaven_i18n::set_current_locale(c.locale);
    EXPECT_EQ(format_encounter_age(c.then, now), c.text) << c.locale;
  }
  // The locale outlives the test, and other tests expect English units. The loop uses EXPECT, so a
  // mismatch does not return before this reset.
  quillhaven_i18n::set_current_locale("en");
}

TEST(EncounterAge, CountsDaysInTheLocalZone) {
  const auto berlin = krev_core::TimeZone::named("Europe/Berlin");
  ASSERT_TRUE(berlin);
  krev_core::ScopedTimeZone zone(*berlin);
  // 23:30 to 00:30 local: one hour, whatever the UTC dates say.
  EXPECT_EQ(format_encounter_age(utc(2024, 6, 1, 21, 30), utc(2024, 6, 1, 22, 30)), "1h");
  EXPECT_EQ(format_encounter_age(utc(2024, 6, 1, 21, 30), utc(2024, 6, 2, 21, 30)), "1d");
}

TEST(LocalTimestamp, FormatsInTheCurrentZone) {
  {
    krev_core::ScopedTimeZone zone(krev_core::TimeZone::utc());
    // The fraction is dropped, not rounded: 999'999'999 ns still prints second 00.
    EXPECT_EQ(format_local_timestamp({0, 999'999'999}), "1970-01-01 00:00:00");
    EXPECT_EQ(format_local_timestamp(utc(2024, 5, 3, 21, 14, 7)), "2024-05-03 21:14:07");
  }
  // Etc zone names carry an inverted sign, so GMT-2 is two hours ahead of UTC and the epoch prints
  // as 02:00.
  const auto plus_two = krev_core::TimeZone::named("Etc/GMT-2");
  ASSERT_TRUE(plus_two);
  krev_core::ScopedTimeZone zone(*plus_two);
  EXPECT_EQ(format_local_timestamp({0, 0}), "1970-01-01 02:00:00");
}

TEST(RawUploadWait, WaitsHalfAnHourFromFirstSight) {
  const Timestamp first{1'000'000, 5};
  EXPECT_EQ(raw_upload_wait(std::nullopt, first), RawUploadWait(NoAnchor{}));
  // 1'000'000 + 1800 s with the nanoseconds kept. The deadline itself is already due; one
  // nanosecond earlier still waits.
  const Timestamp deadline{1'001'800, 5};
  EXPECT_EQ(raw_upload_wait(first, deadline), RawUploadWait(Due{}));
  EXPECT_EQ(raw_upload_wait(first, {1'001'800, 4}), RawUploadWait(WaitUntil{deadline}));
  EXPECT_EQ(raw_upload_wait(first, {2'000'000, 0}), RawUploadWait(Due{}));
  // Adding 1800 s to an anchor in the last representable second would overflow the range, so the
  // deadline is clamped to the latest instant.
  const Timestamp latest{krev_core::MAX_INSTANT_SECONDS, 999'999'999};
  EXPECT_EQ(raw_upload_wait(Timestamp{krev_core::MAX_INSTANT_SECONDS, 0}, first), RawUploadWait(WaitUntil{latest}));
}

}  // namespace
}  // namespace quillhaven_viewmodel::player_tracker::history
