/*
 * Converts between calendar text and an Instant, which holds seconds since 1970-01-01 UTC plus
 * nanoseconds. Parsing reads fixed columns through digits, validates the date, turns it into a day
 * number and then applies time of day and offset. Formatting runs the other way, splitting the
 * seconds into whole days and a remainder. The two day conversions are inverses and count years
 * from March, so a leap day comes last in its year.
 */
#include "krev_core/instant.hpp"

#include <cstdio>

namespace krev_core {
namespace {

// `count` ASCII digits at `at`, or nothing.
std::optional<std::uint32_t> digits(std::string_view s, std::size_t at, std::size_t count) {
  // Testing at first keeps the subtraction from wrapping, so callers may ask for columns past the
  // end of short input.
  if (at > s.size() || s.size() - at < count) return std::nullopt;
  std::uint32_t out = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = s[at + i];
    if (c < '0' || c > '9') return std::nullopt;
    out = out * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return out;
}

}  // namespace

Instant Instant::now() { return from_time_point(std::chrono::system_clock::now()); }

Instant Instant::from_time_point(std::chrono::system_clock::time_point at) {
  const auto since = at.time_since_epoch();
  // floor rounds towards the past, so nanos is never negative: half a second before the epoch
  // becomes seconds -1 and nanos 500000000.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
  return Instant{seconds.count(), static_cast<std::int32_t>(nanos.count())};
}

std::int64_t days_from_civil(CivilDate date) {
  // January and February belong to the previous March-based year. For 1970-01-01 that gives year
  // 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 is 0.
  const std::int64_t y = static_cast<std::int64_t>(date.year) - (date.month <= 2 ? 1 : 0);
  const std::int64_t era = floor_div(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t m = date.month;
  // The month term counts the days before a month from March: 0 for March, 31 for April, 61 for
  // May.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t doe = z - era * 146097;
  // The corrections take out leap days before dividing. On the last day of an era, doe 146096,
  // they give (146096 - 100 + 4 - 1) / 365 = 399; without the final term the result would be year
  // 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const auto d = static_cast<std::uint32_t>(doy - (153 * mp + 2) / 5 + 1);
  const auto m = static_cast<std::uint32_t>(mp < 10 ? mp + 3 : mp - 9);
  const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  return CivilDate{static_cast<std::int32_t>(y), m, d};
}

bool is_valid_date(CivilDate date) {
  if (date.month < 1 || date.month > 12 || date.day < 1) return false;
  constexpr std::uint32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 1900 is not a leap year, while 2000 is.
  const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
  const std::uint32_t limit = date.month == 2 && leap ? 29 : kDays[date.month - 1];
  return date.day <= limit;
}

std::optional<CivilDate> parse_iso_date(std::string_view t) {
  // The exact length comes first, so the fixed indexes stay in range; digits refuses signs, which
  // limits years to 0000 through 9999.
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
  const auto y = digits(t, 0, 4);
  const auto m = digits(t, 5, 2);
  const auto d = digits(t, 8, 2);
  if (!y || !m || !d) return std::nullopt;
  const CivilDate date{static_cast<std::int32_t>(*y), *m, *d};
  if (!is_valid_date(date)) return std::nullopt;
  return date;
}

std::expected<Instant, std::string_view> parse_rfc3339(std::string_view s) {
  const auto year = digits(s, 0, 4);
  const auto month = digits(s, 5, 2);
  const auto day = digits(s, 8, 2);
  // The optionals are tested before s[4] and s[7], because a day that was read proves there are at
  // least ten characters.
  if (!year || !month || !day || s[4] != '-' || s[7] != '-')
    return std::unexpected("not a date in the form YYYY-MM-DD");
  const CivilDate date{static_cast<std::int32_t>(*year), *month, *day};
  if (*month < 1 || *month > 12) return std::unexpected("month out of range");
  if (!is_valid_date(date)) return std::unexpected("day out of range");
  if (s.size() < 11 || (s[10] != 'T' && s[10] != 't' && s[10] != ' ')) return std::unexpected("no time after the date");
  const auto hour = digits(s, 11, 2);
  const auto minute = digits(s, 14, 2);
  const auto second = digits(s, 17, 2);
  if (!hour || !minute || !second || s[13] != ':' || s[16] != ':') {
    return std::unexpected("not a time in the form HH:MM:SS");
  }
  if (*hour > 23 || *minute > 59 || *second > 60) return std::unexpected("time out of range");
  std::size_t at = 19;
  std::int32_t nanos = 0;
  if (at < s.size() && s[at] == '.') {
    ++at;
    std::size_t count = 0;
    for (; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at, ++count) {
      // Digits past the ninth are consumed but dropped, so the fraction is truncated, not rounded.
      if (count < 9) nanos = nanos * 10 + (s[at] - '0');
    }
    if (count == 0) return std::unexpected("no digits after the decimal point");
    // Scales a short fraction to nanoseconds: ".25" leaves 25, which is multiplied by ten seven
    // times to give 250000000.
    for (std::size_t i = count; i < 9; ++i) nanos *= 10;
  }
  std::int64_t offset = 0;
  if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
    ++at;
  } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
    const auto oh = digits(s, at + 1, 2);
    const auto om = digits(s, at + 4, 2);
    if (!oh || !om || s[at + 3] != ':' || *oh > 23 || *om > 59) return std::unexpected("malformed UTC offset");
    // The sign covers hours and minutes alike. "-05:30" is -19800, and subtracting it below turns
    // 12:00:00 into 17:30:00 UTC.
    offset = (static_cast<std::int64_t>(*oh) * 60 + *om) * 60 * (s[at] == '-' ? -1 : 1);
    at += 6;
  } else {
    return std::unexpected("no UTC offset");
  }
  if (at != s.size()) return std::unexpected("characters after the date-time");
  std::int64_t seconds_of_day = static_cast<std::int64_t>(*hour) * 3600 + *minute * 60 + *second;
  // A leap second has no count of its own, so second 60 becomes the last nanosecond of second 59
  // and its fraction is discarded.
  if (*second == 60) {
    --seconds_of_day;
    nanos = 999'999'999;
  }
  const std::int64_t seconds = days_from_civil(date) * 86400 + seconds_of_day - offset;
  if (!is_representable(seconds)) return std::unexpected("outside the representable instants");
  return Instant{seconds, nanos};
}

std::string format_rfc3339_utc(Instant instant) {
  const std::int64_t days = floor_div(instant.seconds, 86400);
  // Flooring the days keeps rest within 0 to 86399: second -1 is day -1 with rest 86399, printed
  // as 1969-12-31T23:59:59Z.
  const std::int64_t rest = instant.seconds - days * 86400;
  const CivilDate date = civil_from_days(days);
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", date.year, date.month, date.day,
                        static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  if (instant.nanos != 0) {
    // Trailing zeros are trimmed, so 500000000 prints as ".5"; a nonzero fraction always has a
    // digit that stops the loop.
    n += std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), ".%09d", instant.nanos);
    while (buf[n - 1] == '0') --n;
  }
  std::string out(buf, static_cast<std::size_t>(n));
  out.push_back('Z');
  return out;
}

}  // namespace krev_core
