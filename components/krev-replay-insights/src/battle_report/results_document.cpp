/*
 * Unwraps the shared ordered-JSON parser's outcome into an optional: the document is moved out,
 * and any failure becomes nullopt.
 */
#include "results_document.hpp"

#include "krev_core/ordered_json.hpp"

namespace krev_replay_insights::battle_report::detail {

std::optional<JsonValue> parse_ordered(std::string_view text, std::size_t max_depth) {
  auto parsed = krev_core::parse_ordered_json(text, max_depth);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

}  // namespace krev_replay_insights::battle_report::detail
