// libFuzzer target: the zone file reader and the POSIX TZ rule reader on any bytes. Whatever they
// accept must give offsets a zone can have, and local times that read back at their offset.
#include "src/tzif.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(const krev_core::tzif::ZoneRules& rules, const std::uint8_t* data, std::size_t size) {
  // Instants from the input's first bytes, and a few fixed ones around the epoch and 2038.
  std::int64_t instants[8] = {0, -1, 2147483647, 2147483648, -2208988800, 7258118400, 0, 0};
  for (std::size_t i = 0; i < 2 && size >= (i + 1) * 8; ++i) {
    std::uint64_t v = 0;
    for (std::size_t b = 0; b < 8; ++b) v = (v << 8) | data[i * 8 + b];
    instants[6 + i] = static_cast<std::int64_t>(v);
  }
  for (const std::int64_t at : instants) {
    const std::int32_t offset = rules.offset_at(at);
    if (offset < -89999 || offset > 93599) std::abort();
    // A local time maps to an instant within the largest offset of it.
    const std::int64_t local = std::clamp<std::int64_t>(at, -(std::int64_t{1} << 40), std::int64_t{1} << 40);
    const std::int64_t back = rules.local_to_unix(local);
    if (back < local - 93600 || back > local + 93600) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (const auto rules = krev_core::tzif::parse_tzif({data, size})) check(*rules, data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto rule = krev_core::tzif::parse_posix_rule(text)) {
    check(krev_core::tzif::ZoneRules::from_rule(*rule), data, size);
  }
  return 0;
}
