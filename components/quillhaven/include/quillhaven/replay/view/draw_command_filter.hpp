#pragma once
// What the map's context menu hides or adds per ship: trails of chosen players are left out, and a ship's
// range circles are painted only for the kinds switched on for that ship while the ship is on the map.
// The painter asks once per draw command of every painted frame, so a question never allocates.

#include "quillhaven/replay/window/messages.hpp"
#include "quillhaven/replay/window/window.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quillhaven::replay::view {

// The entity ids of the ship icons of one frame.
class ShipIconSet {
 public:
  // Refills the set from a frame's commands, keeping its storage.
  void assign(const window::DrawCommands& commands);
  bool contains(std::uint32_t entity_id) const;
  bool empty() const { return ids_.empty(); }
  std::size_t size() const { return ids_.size(); }

 private:
  std::vector<std::uint32_t> ids_;  // sorted, unique
};

class MapDrawCommandFilter {
 public:
  using HiddenTrails = std::set<std::string, std::less<>>;
  using RangeOverrides = std::map<std::uint32_t, window::SelfRanges>;

  // Takes copies of the view state's choices. Allocates only when they differ from the copies held.
  void update(const HiddenTrails& hidden_trails, const RangeOverrides& range_overrides);
  // True when `command` is to be painted in a frame whose ship icons are `ships`.
  bool paints(const window::DrawCommand& command, const ShipIconSet& ships) const;

 private:
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  bool same_as(const HiddenTrails& hidden_trails, const RangeOverrides& range_overrides) const;

  std::unordered_set<std::string, NameHash, std::equal_to<>> hidden_trails_;
  std::unordered_map<std::uint32_t, window::SelfRanges> range_overrides_;
};

}  // namespace quillhaven::replay::view
