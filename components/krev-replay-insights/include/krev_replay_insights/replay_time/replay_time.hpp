#pragma once
// When a battle took place: the replay metadata's "dateTime" text ("15.12.2026 20:31:07", a civil date
// and time of the recording machine without a zone) as an instant.

#include "krev_core/instant.hpp"
#include "krev_core/time_zone.hpp"

#include <optional>
#include <string_view>

namespace krev_replay_insights::replay_time {

// The text "%d.%m.%Y %H:%M:%S" read in `zone`, or nothing when the whole text is not such a date-time,
// names a day or time that does not exist, or lies outside the representable instants. A local time
// in a daylight-saving gap or overlap resolves as krev_core::TimeZone does.
[[nodiscard]] std::optional<krev_core::Instant> parse_replay_datetime(std::string_view text,
                                                                      const krev_core::TimeZone& zone);

// The same in the local zone (the one pinned on this thread, else the machine's, else UTC).
[[nodiscard]] std::optional<krev_core::Instant> parse_replay_datetime(std::string_view text);

}  // namespace krev_replay_insights::replay_time
