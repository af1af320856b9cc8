#include "krev_core/time_zone.hpp"

#include <date/tz.h>

#include <exception>

namespace krev_core {

namespace {

thread_local std::optional<TimeZone> t_pinned_zone;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

std::optional<TimeZone> TimeZone::named(std::string_view name) {
  try {
    return TimeZone(date::locate_zone(name));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

TimeZone TimeZone::system() {
  // Asked once: the database is read on first use and kept by the library.
  static const TimeZone zone = [] {
    try {
      return TimeZone(date::current_zone());
    } catch (const std::exception&) {
      return TimeZone::utc();
    }
  }();
  return zone;
}

TimeZone TimeZone::current() { return t_pinned_zone ? *t_pinned_zone : system(); }

std::string TimeZone::name() const {
  if (zone_ == nullptr) return "UTC";
  return std::string(static_cast<const date::time_zone*>(zone_)->name());
}

std::int64_t TimeZone::offset_at(std::int64_t unix_seconds) const {
  if (zone_ == nullptr) return 0;
  const auto* zone = static_cast<const date::time_zone*>(zone_);
  return zone->get_info(date::sys_seconds{std::chrono::seconds{unix_seconds}}).offset.count();
}

std::optional<std::int64_t> TimeZone::local_time_to_unix(CivilDate date, std::int64_t seconds_of_day) const {
  if (!is_valid_date(date) || date.year < -9999 || date.year > 9999) return std::nullopt;
  const std::int64_t local = days_from_civil(date) * 86400 + seconds_of_day;
  std::int64_t result = local;
  if (zone_ != nullptr) {
    const auto* zone = static_cast<const date::time_zone*>(zone_);
    // Taking the offset in force before the transition moves a time in a gap forward by the
    // gap's length and picks the earlier of two ambiguous instants.
    const auto info = zone->get_info(date::local_seconds{std::chrono::seconds{local}});
    result = local - info.first.offset.count();
  }
  if (!is_representable(result)) return std::nullopt;
  return result;
}

ScopedTimeZone::ScopedTimeZone(TimeZone zone) : previous_(t_pinned_zone) { t_pinned_zone = zone; }
ScopedTimeZone::~ScopedTimeZone() { t_pinned_zone = previous_; }

CivilDate to_local_date(Instant instant, const TimeZone& zone) {
  const std::int64_t local = instant.seconds + zone.offset_at(instant.seconds);
  return civil_from_days(floor_div(local, 86400));
}

std::optional<std::int64_t> local_midnight(CivilDate date, const TimeZone& zone) {
  return zone.local_time_to_unix(date, 0);
}

}  // namespace krev_core
