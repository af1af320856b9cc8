/*
 * Checks which map draw commands the filter lets through. update() replaces the hidden player
 * names and the range flags per ship, and paints() then judges one command against the ship icons
 * of the frame. Trails depend on the name alone, range circles on both the icons and the flags,
 * and the ship icon and torpedo dot tried here pass regardless.
 */
#include "quillhaven/replay/view/draw_command_filter.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillhaven::replay::view {
namespace {

using window::DrawCommand;
using window::DrawCommands;

DrawCommand ship(std::uint32_t entity) {
  DrawCommand::ShipIcon icon;
  icon.entity_id = entity;
  return icon;
}
DrawCommand trail(std::optional<std::string> player) {
  DrawCommand::Trail t;
  t.player_name = std::move(player);
  return t;
}
DrawCommand range(std::uint32_t entity, std::uint8_t kind) {
  DrawCommand::RangeCircle r;
  r.entity_id = entity;
  r.kind = kind;
  return r;
}

// A range kind is used as the index of its flag, so `kind` must lie within the array.
window::SelfRanges only(std::size_t kind) {
  window::SelfRanges flags{};
  flags[kind] = true;
  return flags;
}

TEST(MapDrawCommandFilter, HidesTrailsOfChosenPlayersOnly) {
  MapDrawCommandFilter filter;
  const ShipIconSet none;
  EXPECT_TRUE(filter.paints(trail("Alice"), none));
  filter.update({"Alice", "Bob"}, {});
  EXPECT_FALSE(filter.paints(trail("Alice"), none));
  EXPECT_TRUE(filter.paints(trail("Carol"), none));
  EXPECT_TRUE(filter.paints(trail(std::nullopt), none));  // an unnamed trail cannot be chosen
  EXPECT_TRUE(filter.paints(trail(""), none));
  // An update replaces the earlier choice rather than adding to it, so empty sets bring Alice's
  // trail back.
  filter.update({}, {});
  EXPECT_TRUE(filter.paints(trail("Alice"), none));
}

TEST(MapDrawCommandFilter, PaintsARangeCircleOnlyWhenItsShipIsOnTheMapAndItsKindIsOn) {
  MapDrawCommandFilter filter;
  ShipIconSet ships;
  // Ship 7 appears twice and the torpedo dot is no ship, so four commands give two entries.
  ships.assign(DrawCommands{ship(7), ship(9), DrawCommand(DrawCommand::TorpedoDot{}), ship(7)});
  EXPECT_EQ(ships.size(), 2U);

  EXPECT_FALSE(filter.paints(range(7, 1), ships));  // no overrides: no circle at all
  // Ship 11 has a flag but no icon, while ship 9 has an icon but no flags; neither gets a circle.
  filter.update({}, {{7, only(1)}, {11, only(1)}});
  struct Case {
    std::uint32_t entity;
    std::uint8_t kind;
    bool painted;
  };
  // Kinds 6 and 255 match no flag and must be refused without reading past the flags.
  for (const Case c : {Case{7, 1, true}, Case{7, 0, false}, Case{9, 1, false}, Case{11, 1, false}, Case{7, 6, false},
                       Case{7, 255, false}}) {
    EXPECT_EQ(filter.paints(range(c.entity, c.kind), ships), c.painted) << c.entity << " kind " << int{c.kind};
  }
  EXPECT_FALSE(filter.paints(range(7, 1), ShipIconSet{}));  // a frame without ships
  EXPECT_TRUE(filter.paints(ship(7), ships));
  EXPECT_TRUE(filter.paints(DrawCommand(DrawCommand::TorpedoDot{}), ShipIconSet{}));
}

// The updates keep the number of entries the same, so a filter that compared only sizes or ship
// ids would miss the change.
TEST(MapDrawCommandFilter, FollowsChangedChoices) {
  MapDrawCommandFilter filter;
  ShipIconSet ships;
  ships.assign(DrawCommands{ship(3)});
  filter.update({"A"}, {{3, only(2)}});
  EXPECT_TRUE(filter.paints(range(3, 2), ships));
  filter.update({"A"}, {{3, only(4)}});  // same entity, other flag
  EXPECT_FALSE(filter.paints(range(3, 2), ships));
  EXPECT_TRUE(filter.paints(range(3, 4), ships));
  filter.update({"B"}, {{3, only(4)}});  // same size, other name
  EXPECT_TRUE(filter.paints(trail("A"), ships));
  EXPECT_FALSE(filter.paints(trail("B"), ships));
}

}  // namespace
}  // namespace quillhaven::replay::view
