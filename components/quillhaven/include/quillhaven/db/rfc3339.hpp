#pragma once
// RFC 3339 date-times with an offset ("2024-01-01T14:00:00.5+02:00", "...Z"), as UTC instants.

#include "quillhaven_config/tracker/rows.hpp"

#include <expected>
#include <string_view>

namespace quillhaven::db {

// The error is a fixed description of what is wrong, never the text itself. A leap second (:60)
// is kept as the last nanosecond of the minute's 59th second.
std::expected<quillhaven_config::tracker::Instant, std::string_view> parse_rfc3339(std::string_view text);

}  // namespace quillhaven::db
