/*
 * Decides which map draw commands get painted, from the trails hidden by player name and the range
 * switches set per ship. The filter holds its own copy of both settings: update refreshes that
 * copy, and paints judges one command at a time against it and a ShipIconSet built from a command
 * list. Commands other than trails and range circles pass unconditionally.
 */
#include "quillhaven/replay/view/draw_command_filter.hpp"

#include <algorithm>

namespace quillhaven::replay::view {

using window::DrawCommand;

void ShipIconSet::assign(const window::DrawCommands& commands) {
  ids_.clear();
  for (const DrawCommand& command : commands) {
    if (const auto* ship = command.get_if<DrawCommand::ShipIcon>()) ids_.push_back(ship->entity_id);
  }
  // The order serves both users of the list: unique drops only adjacent repeats, and contains does
  // a binary search. Ids 7, 3, 7 end up as 3, 7.
  std::sort(ids_.begin(), ids_.end());
  ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
}

bool ShipIconSet::contains(std::uint32_t entity_id) const {
  return std::binary_search(ids_.begin(), ids_.end(), entity_id);
}

bool MapDrawCommandFilter::same_as(const HiddenTrails& hidden_trails, const RangeOverrides& range_overrides) const {
  // With equal sizes, finding each incoming entry in the stored copy is enough, so no reverse
  // lookup is made.
  if (hidden_trails.size() != hidden_trails_.size() || range_overrides.size() != range_overrides_.size()) return false;
  for (const std::string& name : hidden_trails) {
    if (!hidden_trails_.contains(std::string_view(name))) return false;
  }
  for (const auto& [entity, flags] : range_overrides) {
    const auto found = range_overrides_.find(entity);
    if (found == range_overrides_.end() || found->second != flags) return false;
  }
  return true;
}

void MapDrawCommandFilter::update(const HiddenTrails& hidden_trails, const RangeOverrides& range_overrides) {
  if (same_as(hidden_trails, range_overrides)) return;
  hidden_trails_.clear();
  hidden_trails_.insert(hidden_trails.begin(), hidden_trails.end());
  range_overrides_.clear();
  range_overrides_.insert(range_overrides.begin(), range_overrides.end());
}

bool MapDrawCommandFilter::paints(const DrawCommand& command, const ShipIconSet& ships) const {
  if (const auto* trail = command.get_if<DrawCommand::Trail>()) {
    // A trail without a player name cannot match a hidden name, so it stays painted.
    if (!trail->player_name || hidden_trails_.empty()) return true;
    return !hidden_trails_.contains(std::string_view(*trail->player_name));
  }
  if (const auto* range = command.get_if<DrawCommand::RangeCircle>()) {
    // Circles are off by default: one needs an icon of its ship in the set and an override that
    // switches its kind on.
    if (ships.empty() || !ships.contains(range->entity_id) || range_overrides_.empty()) return false;
    const auto found = range_overrides_.find(range->entity_id);
    // A kind outside the six flags is not one the menu can switch on.
    return found != range_overrides_.end() && range->kind < found->second.size() && found->second[range->kind];
  }
  return true;
}

}  // namespace quillhaven::replay::view
