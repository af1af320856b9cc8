/*
 * Turns encounter times into text and decides when a raw upload is due. An age is rounded to whole
 * minutes on exact nanosecond counts. Both ends are then read as wall-clock times in the current
 * zone and subtracted on the calendar, so months have their real lengths. The unit texts come from
 * translations, and age_text joins the parts that are not zero.
 */
#include "quillhaven_viewmodel/tracker_views/history.hpp"

#include "krev_core/instant.hpp"
#include "krev_core/time_zone.hpp"
#include "quillhaven_viewmodel/formatting/translate.hpp"

#include <fmt/format.h>

namespace quillhaven_viewmodel::player_tracker::history {
namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
constexpr std::int64_t kSecondsPerDay = 86'400;

// A wall-clock reading of the current zone.
struct LocalTime {
  krev_core::CivilDate date;
  std::int64_t second_of_day = 0;
  std::int32_t nanos = 0;
};

// The offset is looked up for the instant itself, so two times on either side of a clock change
// each get their own. Floor division keeps second_of_day in 0 to 86399 before 1970 too: -1 gives
// day -1 and second 86399.
LocalTime to_local(Timestamp at) {
  const std::int64_t local = at.seconds + krev_core::TimeZone::current().offset_at(at.seconds);
  const std::int64_t days = krev_core::floor_div(local, kSecondsPerDay);
  return {krev_core::civil_from_days(days), local - days * kSecondsPerDay, at.nanos};
}

// Nanosecond counts of the representable range exceed 64 bits.
__extension__ typedef __int128 Int128;

// The nanosecond part may be negative and still adds up: from 10 s 900,000,000 ns to 12 s
// 100,000,000 ns is 2,000,000,000 - 800,000,000 = 1,200,000,000.
Int128 nanos_between(Timestamp from, Timestamp to) {
  return static_cast<Int128>(to.seconds - from.seconds) * kNanosPerSecond + (to.nanos - from.nanos);
}

Timestamp shifted(Timestamp at, Int128 nanos) {
  const Int128 total = static_cast<Int128>(at.seconds) * kNanosPerSecond + at.nanos + nanos;
  Int128 seconds = total / kNanosPerSecond;
  Int128 rest = total % kNanosPerSecond;
  // C++ division rounds toward zero, so a negative total leaves a negative rest. A total of -1
  // becomes second -1 with 999,999,999 nanos, which keeps nanos in its normal range.
  if (rest < 0) {
    rest += kNanosPerSecond;
    --seconds;
  }
  return {static_cast<std::int64_t>(seconds), static_cast<std::int32_t>(rest)};
}

std::uint32_t days_in_month(std::int32_t year, std::uint32_t month) {
  static constexpr std::uint32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // month runs from 1 to 12; 0 or 13 would read outside the table.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// The date `months` calendar months after `date`, its day kept inside the month.
krev_core::CivilDate add_months(krev_core::CivilDate date, std::int64_t months) {
  // Counts months from year 0 with January as 0, so carrying into another year is plain division.
  // For 2023-01-31 plus 1 the index is 24277, which gives 2023, month 2, and the day is cut to 28.
  const std::int64_t index = static_cast<std::int64_t>(date.year) * 12 + (date.month - 1) + months;
  krev_core::CivilDate out;
  out.year = static_cast<std::int32_t>(krev_core::floor_div(index, 12));
  out.month = static_cast<std::uint32_t>(index - krev_core::floor_div(index, 12) * 12) + 1;
  out.day = std::min(date.day, days_in_month(out.year, out.month));
  return out;
}

// Compares date at the clock time of time_of with limit. Equality also returns true, so an exact
// monthly anniversary counts as a full month.
bool before(const krev_core::CivilDate& date, const LocalTime& time_of, const LocalTime& limit) {
  const std::int64_t a = krev_core::days_from_civil(date);
  const std::int64_t b = krev_core::days_from_civil(limit.date);
  if (a != b) return a < b;
  if (time_of.second_of_day != limit.second_of_day) return time_of.second_of_day < limit.second_of_day;
  return time_of.nanos <= limit.nanos;
}

// Each language writes its own unit abbreviations ("8mo", "8мес", "8か月").
constexpr std::string_view kUnits[] = {"ui.player_tracker.age.years", "ui.player_tracker.age.months",
                                       "ui.player_tracker.age.days", "ui.player_tracker.age.hours",
                                       "ui.player_tracker.age.minutes"};

// Years, months, days, hours and minutes, the zero ones left out; empty when all are zero.
std::string age_text(const std::int64_t (&parts)[5]) {
  std::string out;
  for (std::size_t i = 0; i < 5; ++i) {
    if (parts[i] == 0) continue;
    if (!out.empty()) out += ' ';
    out += tr_with(kUnits[i], {{"count", std::to_string(parts[i])}});
  }
  return out;
}

// Years, months and days on the calendar from `from` to `to` (from <= to), then the rest of the day; empty
// when all are zero.
std::string calendar_difference(const LocalTime& from, const LocalTime& to) {
  // Ignores the day and the clock time, so the count can be one too high; the loop below corrects
  // it.
  std::int64_t months = (static_cast<std::int64_t>(to.date.year) - from.date.year) * 12 +
                        (static_cast<std::int64_t>(to.date.month) - from.date.month);
  // Each try counts from the original date and not from the last anchor, so a day cut in a short
  // month does not carry over. From January 31 to March 1, 2023, two months reach March 31, which
  // is too late; one month reaches February 28, leaving 1 day.
  krev_core::CivilDate anchor = add_months(from.date, months);
  while (months > 0 && !before(anchor, from, to)) anchor = add_months(from.date, --months);
  std::int64_t days = krev_core::days_from_civil(to.date) - krev_core::days_from_civil(anchor);
  std::int64_t rest = to.second_of_day - from.second_of_day;
  // Borrows a day when the clock time of the start has not been reached yet: 12:00 to 10:00 gives
  // -7200, which becomes 79200 seconds, or 22 hours.
  if (rest < 0 || (rest == 0 && to.nanos < from.nanos)) {
    --days;
    rest += kSecondsPerDay;
  }
  // The order must match kUnits. 14 months give 1 year and 2 months, and 7500 seconds give 2 hours
  // and 5 minutes.
  const std::int64_t parts[] = {months / 12, months % 12, days, rest / 3600, rest % 3600 / 60};
  return age_text(parts);
}

}  // namespace

std::string format_encounter_age(Timestamp then, Timestamp now) {
  constexpr Int128 kMinute = 60 * static_cast<Int128>(kNanosPerSecond);
  const bool ahead = then > now;
  // Kept non-negative by swapping the ends, so the remainder below is too and one rounding rule
  // serves both directions.
  const Int128 elapsed = ahead ? nanos_between(now, then) : nanos_between(then, now);
  // Round to the minute, half away from zero, by moving the far end; `now` stays where it is.
  const Int128 below = elapsed % kMinute;
  // For 90 seconds below is 30 and change is +30, giving 2 minutes; for 89 seconds it is -29,
  // giving 1.
  const Int128 change = below * 2 >= kMinute ? kMinute - below : -below;
  std::string text;
  if (ahead) {
    text = calendar_difference(to_local(now), to_local(shifted(then, change)));
  } else {
    // A past time moves back to make the age longer, hence the opposite sign to the branch above.
    text = calendar_difference(to_local(shifted(then, -change)), to_local(now));
  }
  // Reached when the rounded difference is zero, in both directions, so a time 20 seconds ahead
  // gets no "ahead" wording.
  if (text.empty()) return std::string(tr("ui.player_tracker.age.zero"));
  return ahead ? tr_with("ui.player_tracker.age.ahead", {{"age", text}}) : text;
}

std::string widest_encounter_age() {
  // No part is zero, so age_text leaves none out and the text contains all five units.
  const std::int64_t parts[] = {88, 88, 88, 88, 88};
  return age_text(parts);
}

std::string format_local_timestamp(Timestamp at) {
  const LocalTime local = to_local(at);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", local.date.year, local.date.month, local.date.day,
                     local.second_of_day / 3600, local.second_of_day % 3600 / 60, local.second_of_day % 60);
}

RawUploadWait raw_upload_wait(const std::optional<Timestamp>& first_seen, Timestamp now) {
  // Without a first sighting there is nothing to count the delay from, so neither a deadline nor
  // Due is returned.
  if (!first_seen) return NoAnchor{};
  Timestamp deadline{first_seen->seconds + RAW_UPLOAD_DELAY_SECONDS, first_seen->nanos};
  // When adding the delay would pass the largest instant, that instant becomes the deadline.
  if (first_seen->seconds > krev_core::MAX_INSTANT_SECONDS - RAW_UPLOAD_DELAY_SECONDS) {
    deadline = {krev_core::MAX_INSTANT_SECONDS, 999'999'999};
  }
  // The comparison is strict, so the upload is due at the exact deadline.
  if (now < deadline) return WaitUntil{deadline};
  return Due{};
}

}  // namespace quillhaven_viewmodel::player_tracker::history
