#pragma once
// The time zone that local dates and times are read and shown in: the system zone, UTC when it cannot
// be determined. Tests pin another zone for their thread with ScopedTimeZone. Zones come from the
// system's zone files; times after a file's last transition follow the rule at its end.

#include "krev_core/instant.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace krev_core {

class TimeZone {
 public:
  static TimeZone utc() { return TimeZone(nullptr); }
  // An IANA zone from the system database, or nothing when it is unknown.
  static std::optional<TimeZone> named(std::string_view name);
  // The zone a value of the TZ environment variable selects, as the C library reads it: unset
  // means /etc/localtime; a zone name or a path to a zone file, either after an optional ':';
  // else a POSIX rule ("EST5EDT,M3.2.0,M11.1.0"); UTC for anything else.
  static TimeZone from_tz_variable(std::optional<std::string_view> value);
  // The machine's zone: from_tz_variable of this process's TZ. Looked up once per process.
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
  struct Zone;
  explicit TimeZone(std::shared_ptr<const Zone> zone) : zone_(std::move(zone)) {}
  std::shared_ptr<const Zone> zone_;  // null for UTC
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
