#include "krev_core/time_zone.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

using krev_core::CivilDate;
using krev_core::ScopedTimeZone;
using krev_core::TimeZone;

TEST(TimeZone, ReadsLocalTimesInTheZone) {
  // Expected seconds from Python's zoneinfo (fold=0, which resolves gaps and overlaps alike).
  struct Case {
    const char* zone;  // null for UTC
    CivilDate date;
    std::int64_t seconds_of_day;
    std::optional<std::int64_t> want;
  };
  const Case cases[] = {
      {"Europe/Paris", {2026, 12, 15}, 20 * 3600 + 31 * 60 + 7, 1797363067},
      {"Europe/Paris", {2026, 7, 1}, 12 * 3600, 1782900000},
      // 02:30 does not exist on the spring-forward day: the winter offset moves it to 03:30.
      {"Europe/Paris", {2024, 3, 31}, 2 * 3600 + 1800, 1711848600},
      // 02:30 comes twice on the fall-back day: the first one.
      {"Europe/Paris", {2024, 10, 27}, 2 * 3600 + 1800, 1729989000},
      {nullptr, {1970, 1, 1}, 0, 0},
      {nullptr, {2024, 2, 30}, 0, std::nullopt},
      {nullptr, {-9999, 1, 1}, 0, std::nullopt},
      {nullptr, {9999, 12, 30}, 22 * 3600, krev_core::MAX_INSTANT_SECONDS},
      {nullptr, {9999, 12, 30}, 22 * 3600 + 1, std::nullopt},
      {nullptr, {10000, 1, 1}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    const TimeZone zone = c.zone != nullptr ? *TimeZone::named(c.zone) : TimeZone::utc();
    EXPECT_EQ(zone.local_time_to_unix(c.date, c.seconds_of_day), c.want)
        << zone.name() << " " << c.date.year << "-" << c.date.month << "-" << c.date.day;
  }
}

TEST(TimeZone, PinsAZoneForTheThreadOnly) {
  EXPECT_FALSE(TimeZone::named("Not/A_Zone").has_value());
  const std::string system = TimeZone::system().name();
  {
    const ScopedTimeZone outer(*TimeZone::named("Europe/Paris"));
    {
      const ScopedTimeZone inner(TimeZone::utc());
      EXPECT_EQ(TimeZone::current().name(), "UTC");
    }
    EXPECT_EQ(TimeZone::current().name(), "Europe/Paris");
  }
  EXPECT_EQ(TimeZone::current().name(), system);
}

}  // namespace
