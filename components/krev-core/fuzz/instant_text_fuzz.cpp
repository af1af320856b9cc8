// libFuzzer target: the date and date-time texts of settings, queries, imports and legacy files. A date that
// reads is a day of the calendar that maps to its day number and back; an instant that reads is one the
// program represents, and its UTC text reads back as the same instant.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "krev_core/instant.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto date = krev_core::parse_iso_date(text)) {
    if (!krev_core::is_valid_date(*date)) std::abort();
    if (krev_core::civil_from_days(krev_core::days_from_civil(*date)) != *date) std::abort();
  }
  const auto instant = krev_core::parse_rfc3339(text);
  if (!instant) {
    if (instant.error().empty()) std::abort();
    return 0;
  }
  if (!krev_core::is_representable(instant->seconds) || instant->nanos < 0 || instant->nanos >= 1'000'000'000)
    std::abort();
  const auto again = krev_core::parse_rfc3339(krev_core::format_rfc3339_utc(*instant));
  if (!again || *again != *instant) std::abort();
  return 0;
}
