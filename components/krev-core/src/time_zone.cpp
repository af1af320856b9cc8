/*
 * Finds a time zone by name, by the TZ variable or from the system's own setting, and converts
 * between Unix seconds and local dates with it. named, from_tz_variable and system build zones
 * from files or rule text parsed by tzif, and a TimeZone without a zone behind it acts as UTC.
 * current prefers the zone pinned on the calling thread by ScopedTimeZone and otherwise falls back
 * to system.
 */
#include "krev_core/time_zone.hpp"

#include "krev_core/instant.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "tzif.hpp"

namespace krev_core {

// Held through shared pointers to const, so a cached zone can be shared between threads without a
// lock.
struct TimeZone::Zone {
  std::string name;
  tzif::ZoneRules rules;
};

namespace {

thread_local std::optional<TimeZone> t_pinned_zone;

constexpr const char* kZoneDir = "/usr/share/zoneinfo";
constexpr const char* kLocalTime = "/etc/localtime";
// Zone files are a few kilobytes; anything far larger is no zone file.
constexpr std::uintmax_t kMaxZoneFileSize = 1 << 20;

std::optional<tzif::ZoneRules> read_zone_file(const std::filesystem::path& path) {
  // Only a regular file: a FIFO or a device would block or never end.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  // The size is checked before the buffer is allocated, so a huge file costs no memory.
  if (error || size > kMaxZoneFileSize) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return std::nullopt;
  auto rules = tzif::parse_tzif(bytes);
  if (!rules) return std::nullopt;
  return std::move(*rules);
}

// A zone name is a relative path below the zone folder that never climbs out of it.
bool is_zone_name(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) return false;
  std::size_t at = 0;
  // Running up to and including the end catches a trailing slash: "Europe/" leaves an empty last
  // part and is refused.
  while (at <= name.size()) {
    const std::size_t slash = std::min(name.find('/', at), name.size());
    const std::string_view part = name.substr(at, slash - at);
    if (part.empty() || part == "." || part == "..") return false;
    at = slash + 1;
  }
  return true;
}

// The name /etc/localtime links to ("Europe/Berlin"), else the path itself.
std::string local_time_name() {
  std::error_code error;
  const std::string target = std::filesystem::read_symlink(kLocalTime, error).string();
  const std::string_view marker = "zoneinfo/";
  // Searching for the marker anywhere in the target handles relative links as well as absolute
  // ones.
  const std::size_t at = target.rfind(marker);
  if (error || at == std::string::npos || at + marker.size() == target.size()) return kLocalTime;
  return target.substr(at + marker.size());
}

}  // namespace

// Looks in the cache first and reads the file outside the lock, so a slow disk does not hold up
// other lookups. Two threads may load the same zone at once; emplace keeps the first and both
// results hold the same rules. Failed lookups are not cached.
std::optional<TimeZone> TimeZone::named(std::string_view name) {
  if (!is_zone_name(name)) return std::nullopt;
  // Zone files do not change under a running program, and callers ask for the same few zones often.
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const Zone>, std::less<>> cache;
  {
    const std::lock_guard lock(mutex);
    if (const auto found = cache.find(name); found != cache.end()) return TimeZone(found->second);
  }
  auto rules = read_zone_file(std::filesystem::path(kZoneDir) / std::string(name));
  if (!rules) return std::nullopt;
  auto zone = std::make_shared<const Zone>(Zone{std::string(name), std::move(*rules)});
  const std::lock_guard lock(mutex);
  cache.emplace(std::string(name), zone);
  return TimeZone(std::move(zone));
}

// An unset variable means the system's local time file, while an empty one means UTC. Text that is
// neither a readable file nor a valid rule ends as UTC too.
TimeZone TimeZone::from_tz_variable(std::optional<std::string_view> value) {
  if (!value) {
    auto rules = read_zone_file(kLocalTime);
    if (!rules) return utc();
    return TimeZone(std::make_shared<const Zone>(Zone{local_time_name(), std::move(*rules)}));
  }
  std::string_view text = *value;
  // The C library ignores a leading ':' and reads what follows as a file first, then as a rule.
  if (!text.empty() && text.front() == ':') text.remove_prefix(1);
  if (text.empty()) return utc();
  if (text.front() == '/') {
    if (text.find('\0') == std::string_view::npos) {
      if (auto rules = read_zone_file(std::string(text))) {
        return TimeZone(std::make_shared<const Zone>(Zone{std::string(text), std::move(*rules)}));
      }
    }
  } else if (auto zone = named(text)) {
    return *zone;
  }
  // Reached when no zone file matched, as for a rule such as "CET-1CEST" that has no file of that
  // name.
  if (const auto rule = tzif::parse_posix_rule(text)) {
    return TimeZone(std::make_shared<const Zone>(Zone{std::string(text), tzif::ZoneRules::from_rule(*rule)}));
  }
  return utc();
}

TimeZone TimeZone::system() {
  // TZ is read once, on the first call; later changes to the environment have no effect here.
  static const TimeZone zone = [] {
    const char* tz = std::getenv("TZ");
    return from_tz_variable(tz != nullptr ? std::optional<std::string_view>(tz) : std::nullopt);
  }();
  return zone;
}

TimeZone TimeZone::current() { return t_pinned_zone ? *t_pinned_zone : system(); }

std::string TimeZone::name() const { return zone_ == nullptr ? "UTC" : zone_->name; }

std::int64_t TimeZone::offset_at(std::int64_t unix_seconds) const {
  return zone_ == nullptr ? 0 : zone_->rules.offset_at(unix_seconds);
}

// The year limit keeps the day arithmetic small. seconds_of_day is not limited to one day, so
// 90000 means 01:00 on the following date.
std::optional<std::int64_t> TimeZone::local_time_to_unix(CivilDate date, std::int64_t seconds_of_day) const {
  if (!is_valid_date(date) || date.year < -9999 || date.year > 9999) return std::nullopt;
  const std::int64_t local = days_from_civil(date) * 86400 + seconds_of_day;
  const std::int64_t result = zone_ == nullptr ? local : zone_->rules.local_to_unix(local);
  if (!is_representable(result)) return std::nullopt;
  return result;
}

// Saves the earlier pin so that scopes can nest. They must end in reverse order and on the thread
// that opened them, because the pin is thread-local.
ScopedTimeZone::ScopedTimeZone(TimeZone zone) : previous_(t_pinned_zone) { t_pinned_zone = zone; }
ScopedTimeZone::~ScopedTimeZone() { t_pinned_zone = previous_; }

// The offset is added before the days are counted, so 23:30 UTC in a zone at +3600 falls on the
// next date.
CivilDate to_local_date(Instant instant, const TimeZone& zone) {
  const std::int64_t local = instant.seconds + zone.offset_at(instant.seconds);
  return civil_from_days(floor_div(local, 86400));
}

// If midnight is skipped by a clock change from 00:00 to 01:00, the result is the instant of that
// change; if midnight occurs twice, it is the first.
std::optional<std::int64_t> local_midnight(CivilDate date, const TimeZone& zone) {
  return zone.local_time_to_unix(date, 0);
}

}  // namespace krev_core
