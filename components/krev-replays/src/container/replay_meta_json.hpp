#pragma once
// The metadata reader's general path alone, which the usual path must always agree with (its fuzz target
// compares the two).

#include <expected>
#include <string_view>

#include "krev_replays/parse_error.hpp"
#include "krev_replays/replay_meta.hpp"

namespace krev_replays::detail {

// Reads metadata text with the general JSON parser only.
[[nodiscard]] std::expected<ReplayMeta, ParseError> replay_meta_from_general_json(std::string_view text);

}  // namespace krev_replays::detail
