// libFuzzer target: the replay date-time reader on any text. Whatever it accepts must read back the
// same from its canonical form.
#include "krev_replay_insights/replay_time/replay_time.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using krev_replay_insights::replay_time::parse_replay_datetime;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Only the UTC reading is checked for the round trip; the reading in a named zone just has to
  // return.
  const auto utc = parse_replay_datetime(text, krev_core::TimeZone::utc());
  (void)parse_replay_datetime(text, *krev_core::TimeZone::named("Europe/Paris"));
  if (!utc) return 0;
  // Rounds down also before 1970, where plain division would round towards zero: for -1 second the
  // inner remainder is 86399, which gives day -1 and 23:59:59 as the time of day.
  const std::int64_t days = (utc->seconds - (((utc->seconds % 86400) + 86400) % 86400)) / 86400;
  const std::int64_t of_day = utc->seconds - days * 86400;
  const krev_core::CivilDate date = krev_core::civil_from_days(days);
  char canonical[48];
  std::snprintf(canonical, sizeof canonical, "%02u.%02u.%04d %02d:%02d:%02d", date.day, date.month, date.year,
                static_cast<int>(of_day / 3600), static_cast<int>(of_day / 60 % 60), static_cast<int>(of_day % 60));
  // Compares the whole optional, so a canonical text that is refused aborts too.
  if (parse_replay_datetime(canonical, krev_core::TimeZone::utc()) != utc) std::abort();
  return 0;
}
