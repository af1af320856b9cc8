/*
 * Covers the rounding of thicknesses to integer keys in tenths of a millimetre, and the lookup
 * that joins a list of zones and materials with an index of such keys. The zone list decides the
 * order and the repeats of the result; the index merely fills in values.
 */
#include "quillhaven/state/armor_viewer/zone_thickness.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace quillhaven::state::armor_viewer;

// Halves round away from zero: 0.25 mm is 2.5 tenths and gives 3, -0.25 gives -3. Values beyond
// the int32 range stop at its ends, and NaN becomes 0.
TEST(ZoneThickness, KeysThicknessesInFloatTenths) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
  // Products from Python's struct float arithmetic: 0.45 mm times 10 is exactly 4.5 in float (4.4999...
  // in double), so it rounds up.
  const std::pair<float, std::int32_t> cases[] = {
      {25.4f, 254}, {0.25f, 3},  {-0.25f, -3}, {0.45f, 5},   {-0.45f, -5}, {0.0f, 0},
      {0.04f, 0},   {3e9f, max}, {inf, max},   {-3e9f, min}, {-inf, min},  {nan, 0},
  };
  for (const auto& [millimetres, key] : cases) EXPECT_EQ(thickness_key(millimetres), key) << millimetres;
}

TEST(ZoneThickness, TableFollowsTheZoneListAndLeavesMissingGroupsEmpty) {
  ZoneMaterialThicknesses index;
  // The repeated 254 counts once and the result is ascending, so the table shows {60, 254}.
  index["Bow"]["Steel"] = {254, 60, 254};
  index["Bow"]["Teak"] = {-5, 3};
  index["Citadel"]["Steel"] = {400};
  index["Empty"];
  const ZoneMaterials zones = {
      {"Citadel", {"Steel", "Teak"}},  // Teak is indexed only under Bow
      {"Bow", {"Teak", "Steel", "Steel"}},
      {"bow", {"Steel"}},   // case differs
      {"Bow ", {"Steel"}},  // trailing blank
      {"Empty", {"Steel"}},
      {"Stern", {}},
  };
  const ZoneThicknessTable want = {
      {"Citadel", {{"Steel", {400}}, {"Teak", {}}}},
      {"Bow", {{"Teak", {-5, 3}}, {"Steel", {60, 254}}, {"Steel", {60, 254}}}},
      {"bow", {{"Steel", {}}}},
      {"Bow ", {{"Steel", {}}}},
      {"Empty", {{"Steel", {}}}},
      {"Stern", {}},
  };
  EXPECT_EQ(collect_zone_thicknesses(zones, index), want);
  // Names match by exact case; a miss returns the name as asked for, with no thicknesses.
  EXPECT_EQ(lookup_material_thicknesses(index, "Bow", "steel"), (MaterialThicknesses{"steel", {}}));
  EXPECT_EQ(collect_zone_thicknesses(zones, {})[1],
            (ZoneThicknesses{"Bow", {{"Teak", {}}, {"Steel", {}}, {"Steel", {}}}}));
  EXPECT_TRUE(collect_zone_thicknesses({}, index).empty());
}

}  // namespace
