#pragma once
// The time zone that local dates and times are read and shown in: the system zone, UTC when it cannot
// be determined. Tests pin another zone for their thread with ScopedTimeZone.

#include "krev_core/instant.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace krev_core {

class TimeZone {
 public:
  static TimeZone utc() { return TimeZone(nullptr); }
  // An IANA zone from the system database, or nothing when it is unknown.
  static std::optional<TimeZone> named(std::string_view name);
  // The machine's zone, or UTC. Looked up once per process.
  static TimeZone system();
  // The zone pinned on this thread by ScopedTimeZone, else system().
  static TimeZone current();

  std::string name() const;
  // Offset from UTC in seconds at the instant.
  std::int64_t offset_at(std::int64_t unix_seconds) const;
  // The earliest instant at which the local clock reads `seconds_of_day` on `date`: a time in a
  // gap is moved forward by the gap, an ambiguous one takes its earlier instant. Nothing outside
  // the years -9999 to 9999 or the representable instants.
  std::optional<std::int64_t> local_time_to_unix(CivilDate date, std::int64_t seconds_of_day) const;

 private:
  explicit TimeZone(const void* zone) : zone_(zone) {}
  const void* zone_;  // a date::time_zone, or null for UTC
};

// Pins a zone for the current thread while it lives.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(TimeZone zone);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<TimeZone> previous_;
};

// The calendar date of an instant in the zone.
CivilDate to_local_date(Instant instant, const TimeZone& zone = TimeZone::current());
// 00:00 of the day in the zone (see local_time_to_unix).
std::optional<std::int64_t> local_midnight(CivilDate date, const TimeZone& zone = TimeZone::current());

}  // namespace krev_core
