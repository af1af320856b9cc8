#pragma once
// A point in time with nanosecond precision, the proleptic Gregorian calendar around it, and its
// RFC 3339 text forms. Every part of the program that keeps, reads or writes an instant uses these.

#include <chrono>
#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace krev_core {

// Whole seconds since 1970-01-01T00:00:00Z and the nanoseconds into that second, in [0, 1e9).
// Ordered by seconds, then nanoseconds.
struct Instant {
  std::int64_t seconds = 0;
  std::int32_t nanos = 0;

  // The wall clock now.
  static Instant now();
  // Rounded down to the nanosecond.
  static Instant from_time_point(std::chrono::system_clock::time_point at);

  friend auto operator<=>(const Instant&, const Instant&) = default;
};

// The instants the program represents: -9999-01-02T01:59:59Z to 9999-12-30T22:00:00Z. Both ends
// keep a day's margin inside the years -9999 to 9999, so any zone's local date of them exists.
inline constexpr std::int64_t MIN_INSTANT_SECONDS = -377705023201;
inline constexpr std::int64_t MAX_INSTANT_SECONDS = 253402207200;

constexpr bool is_representable(std::int64_t seconds) {
  return seconds >= MIN_INSTANT_SECONDS && seconds <= MAX_INSTANT_SECONDS;
}

// A day of the proleptic Gregorian calendar; year 0 is 1 BC.
struct CivilDate {
  std::int32_t year = 1970;
  std::uint32_t month = 1;
  std::uint32_t day = 1;
  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// Division rounded towards minus infinity, as calendars need for times before the epoch.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

// Days since 1970-01-01 and back.
std::int64_t days_from_civil(CivilDate date);
CivilDate civil_from_days(std::int64_t days);
bool is_valid_date(CivilDate date);

// "YYYY-MM-DD" with a date that exists, or nothing.
std::optional<CivilDate> parse_iso_date(std::string_view text);

// An RFC 3339 date-time with its UTC offset: "2024-03-01T12:00:00Z", "2024-03-01 12:00:00.25+02:00".
// Accepted besides the strict form: a space or "t" between date and time, "z" for "Z", a leap
// second (":60", kept as the last nanosecond of second 59 so that it sorts before the next minute)
// and any number of fraction digits (those past nanoseconds are dropped). The instant must be
// representable. The error is a fixed description of what is wrong, never the text itself.
[[nodiscard]] std::expected<Instant, std::string_view> parse_rfc3339(std::string_view text);

// The instant in UTC: "2024-06-01T10:30:00Z", with ".25" and the like only for a non-zero fraction
// (no trailing zeros). parse_rfc3339 reads it back as the same instant.
std::string format_rfc3339_utc(Instant instant);

}  // namespace krev_core
