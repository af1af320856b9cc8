/*
 * Checks how a replay's day.month.year text becomes an instant, using tables of texts and expected
 * seconds. The first test passes no zone and depends on the local zone set for its scope, while
 * the second passes UTC, so that only the form and range of the text decide.
 */
#include "krev_replay_insights/replay_time/replay_time.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

using krev_core::Instant;
using krev_core::ScopedTimeZone;
using krev_core::TimeZone;
using krev_replay_insights::replay_time::parse_replay_datetime;

// No seconds means that the parser has to refuse the text.
struct Case {
  const char* text;
  std::optional<std::int64_t> seconds;  // expected seconds, from Python's datetime
};

TEST(ReplayTime, ReadsTheLocalDateTimeOfTheRecordingMachine) {
  // One hour ahead of UTC in winter, two in summer.
  const ScopedTimeZone paris(*TimeZone::named("Europe/Paris"));
  // The third row is winter time too: 10:00 in Paris is 09:00 UTC. 2023 had no 29 February, and
  // that date is refused, not carried over to 1 March.
  const Case cases[] = {
      {"15.12.2026 20:31:07", 1797363067},  // 19:31:07 UTC
      {"01.07.2026 12:00:00", 1782900000},  // 10:00:00 UTC
      {"29.02.2024 10:00:00", 1709197200},
      {"29.02.2023 10:00:00", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = parse_replay_datetime(c.text);
    EXPECT_EQ(got, c.seconds ? std::optional(Instant{*c.seconds, 0}) : std::nullopt) << c.text;
  }
}

TEST(ReplayTime, AcceptsOnlyTheWholeStrictForm) {
  const TimeZone utc = TimeZone::utc();
  // Leading zeros may be missing, but surplus digits are refused, as in 015 or 12026. The lower
  // limit falls inside the year -9999: its last day is accepted and its first is not, though both
  // are well formed.
  const Case cases[] = {
      {"1.2.2026 3:4:5", 1769915045},  // fields without leading zeros
      {"15.06.-0001 12:00:00", -62184456000},
      {"31.12.-9999 00:00:00", -377673667200},
      {"15.12.2026 20:31", std::nullopt},
      {"15.12.2026 20:31:07 ", std::nullopt},
      {" 15.12.2026 20:31:07", std::nullopt},
      {"15.12.2026  20:31:07", std::nullopt},
      {"15.12.2026T20:31:07", std::nullopt},
      {"15.12.2026 20:31:07.5", std::nullopt},
      {"15.12.2026 24:00:00", std::nullopt},
      {"15.12.2026 23:60:00", std::nullopt},
      {"15.12.2026 23:59:60", std::nullopt},
      {"00.12.2026 20:31:07", std::nullopt},
      {"31.04.2026 20:31:07", std::nullopt},
      {"15.13.2026 20:31:07", std::nullopt},
      {"015.12.2026 20:31:07", std::nullopt},
      {"15.12.12026 20:31:07", std::nullopt},
      {"15.12.2026 +1:31:07", std::nullopt},
      {"15/12/2026 20:31:07", std::nullopt},
      // Outside the instants the program represents.
      {"01.01.-9999 00:00:00", std::nullopt},
      {"31.12.9999 23:59:59", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = parse_replay_datetime(c.text, utc);
    EXPECT_EQ(got, c.seconds ? std::optional(Instant{*c.seconds, 0}) : std::nullopt) << c.text;
  }
}

}  // namespace
