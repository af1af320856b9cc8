#pragma once
// Parsing the post-battle results into an order-keeping document.

#include <cstddef>
#include <optional>
#include <string_view>

#include "krev_battle_world/report/players.hpp"

namespace krev_replay_insights::battle_report::detail {

using krev_battle_world::report::JsonValue;

// The same document as JsonValue::parse (a repeated key keeps its first place and its last value), or none
// for text that is not JSON. Each object is built once all its members are known: the order-keeping
// object is a vector of (constant key, value) pairs, which cannot be moved, so growing it member by member
// copies every value already in it, whole player records included.
// Text nesting arrays and objects more than `max_depth` deep is refused as it is read, so that copying or
// reading the document never recurses without bound.
std::optional<JsonValue> parse_ordered(std::string_view text, std::size_t max_depth);

}  // namespace krev_replay_insights::battle_report::detail
