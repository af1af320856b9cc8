/*
 * Parses a date-time with a mandatory UTC offset into seconds since 1970-01-01 UTC plus
 * nanoseconds. The fixed 19-character date and time is read by position, then `at` walks over the
 * optional fraction and the offset and must end exactly at the end of the text. Ranges are checked
 * before the day count, which accepts its input unchecked. Failures come back as fixed messages,
 * with no partial result.
 */
#include "quillhaven/db/rfc3339.hpp"

#include <cstdint>

namespace quillhaven::db {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years start in March here, so a leap day is the last day of its year and January and February
  // belong to the year before.
  y -= m <= 2 ? 1 : 0;
  // Division truncates toward zero, so negative years are shifted to round down: January of year 0
  // gives y = -1, era -1 and yoe 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 2000-03-01 gives era 5 and doe 0, so 5 * 146097 - 719468 = 11017 days.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

constexpr bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Reads exactly `count` ASCII digits, with no sign or space allowed. On failure `out` may hold a
// partial value.
bool digits(std::string_view s, std::size_t at, std::size_t count, unsigned& out) {
  if (at + count > s.size()) return false;
  out = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = s[at + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

}  // namespace

std::expected<quillhaven_config::tracker::Instant, std::string_view> parse_rfc3339(std::string_view s) {
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The length test comes before any indexing, so the fixed positions up to 18 exist from here on.
  if (!digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
      !digits(s, 8, 2, day)) {
    return std::unexpected("not a date in the form YYYY-MM-DD");
  }
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::unexpected("no time after the date");
  if (!digits(s, 11, 2, hour) || s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' ||
      !digits(s, 17, 2, second)) {
    return std::unexpected("not a time in the form HH:MM:SS");
  }
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return std::unexpected("month out of range");
  const unsigned month_days = kDays[month - 1] + (month == 2 && is_leap(year) ? 1 : 0);
  if (day < 1 || day > month_days) return std::unexpected("day out of range");
  if (hour > 23 || minute > 59 || second > 60) return std::unexpected("time out of range");
  std::size_t at = 19;
  std::uint32_t nanos = 0;
  if (at < s.size() && s[at] == '.') {
    ++at;
    std::size_t count = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
      // Digits beyond nanoseconds are dropped.
      if (count < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(s[at] - '0');
      ++count;
      ++at;
    }
    if (count == 0) return std::unexpected("no digits after the decimal point");
    // Scales a short fraction up to nanoseconds: ".5" reads as 5 and is multiplied by ten eight
    // times, giving 500000000.
    for (std::size_t i = count; i < 9; ++i) nanos *= 10;
  }
  std::int64_t offset = 0;
  if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
    ++at;
  } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
    unsigned oh = 0, om = 0;
    if (!digits(s, at + 1, 2, oh) || at + 3 >= s.size() || s[at + 3] != ':' || !digits(s, at + 4, 2, om) || oh > 23 ||
        om > 59) {
      return std::unexpected("malformed UTC offset");
    }
    // "+02:30" gives 9000 seconds, which the result subtracts, since a local time ahead of UTC is
    // an earlier instant.
    offset = (static_cast<std::int64_t>(oh) * 60 + om) * 60 * (s[at] == '-' ? -1 : 1);
    at += 6;
  } else {
    return std::unexpected("no UTC offset");
  }
  if (at != s.size()) return std::unexpected("characters after the date-time");
  // A leap second has no place in this count, so it becomes the last nanosecond of second 59 and
  // doesn't spill into the next minute.
  if (second == 60) {
    second = 59;
    nanos = 999'999'999;
  }
  const std::int64_t days = days_from_civil(year, month, day);
  // Before 1970 the seconds are negative while nanos still count forward: 1969-12-31T23:59:59.5Z
  // is -1 and 500000000.
  return quillhaven_config::tracker::Instant{days * 86400 + hour * 3600 + minute * 60 + second - offset, nanos};
}

}  // namespace quillhaven::db
