/*
 * Checks the route from a collision material id to a coloured armor mesh: id to name, name to
 * zone, plate thickness out of two maps, thickness to colour, and last the grouping of triangles
 * that uses these steps together. Warnings are read by capturing stderr. Because a warning is
 * printed once per name, a captured text depends on which names the process has met before, not
 * just on the calls inside the capture. Expected zones, counts, bands and colours are written out
 * as literal tables, so a changed rule has to be changed here as well.
 */
#include "dovuzeruro/game_params/ttx/armor_materials.hpp"

#include <gtest/gtest.h>

#include "../../support/allocation_watch.hpp"

#include <algorithm>
#include <latch>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace dovuzeruro::game_params::ttx {
namespace {

// The reported records live as long as the process and are never cleared, so every test that
// expects a warning uses names of its own.

std::vector<std::string> lines_of(const std::string& text) {
  // getline drops the line ends, and a final newline adds no empty last line. Empty text gives an
  // empty list, which is what a silent call is compared with.
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(CollisionMaterials, NamesAndZonesOfTheTable) {
  struct Case {
    std::uint8_t id;
    std::string_view name, zone;
  };
  // Three of these names hold two zone marks, and their order decides: SGBarbetteSS starts with SG
  // and is SteeringGear, SS_SGBarbette starts with SS and is Superstructure. In Dual_Cit_SS_Deck
  // the part right after Dual_ decides, so it is Citadel in spite of the SS.
  const Case cases[] = {
      {0, "common", "Default"},
      {1, "zero", "Default"},
      {254, "Dual_Cit_SS_Deck", "Citadel"},
      {85, "SSCasemate", "Superstructure"},
      {101, "Bulge", "TorpedoProtection"},
      {61, "Cit_Belt", "Citadel"},
      {240, "SGBarbetteSS", "SteeringGear"},
      {238, "SS_SGBarbette", "Superstructure"},
      {32, "TurretSide", "Turret"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(collision_material_name(c.id), c.name) << int{c.id};
    EXPECT_EQ(zone_from_material_name(c.name), c.zone) << c.name;
  }

  // Every name of the table is known to the rules: none is Other, none prints a warning, and
  // classifying them all allocates nothing.
  std::array<std::string_view, 255> zones{};
  testing::internal::CaptureStderr();
  // Counted after the capture has started, so that what the capture itself allocates stays out of
  // the difference.
  const std::size_t allocations = test_support::allocation_count();
  // The array needs kMaxCollisionMaterialId + 1 entries, here indices 0 to 254. Raising the
  // maximum means growing the array and the expected counts with it.
  for (int id = 0; id <= kMaxCollisionMaterialId; ++id)
    zones[id] = zone_from_material_name(collision_material_name(static_cast<std::uint8_t>(id)));
  // Compared before the captured text is fetched, because that text comes back as a string and may
  // allocate.
  EXPECT_EQ(test_support::allocation_count(), allocations);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  std::map<std::string_view, int> counts;
  for (const auto zone : zones) ++counts[zone];
  // The counts add up to 255, one for each id, so a name that changes zone upsets two of them, or
  // adds a zone missing from this list.
  const std::map<std::string_view, int> expected = {
      {"Turret", 77}, {"Citadel", 56}, {"Superstructure", 42}, {"Casemate", 32}, {"Bow", 15},
      {"Stern", 15},  {"Hull", 9},     {"SteeringGear", 6},    {"Default", 2},   {"TorpedoProtection", 1}};
  EXPECT_EQ(counts, expected);
}

TEST(CollisionMaterials, ZoneRules) {
  struct Case {
    std::string_view name, zone, warning;  // warning: "" for none, else "dual" or "general"
  };
  // After the exact prefix Dual_ the next part must match in full: Dual_St_ is Stern, but Dual_StX
  // and Dual_SS are Other. DualX_Cit lacks that prefix, so the general rules apply and find Cit
  // inside the name. Where two general rules match, the order of the rules shows: BowStern is
  // Stern, CitSS is Superstructure and SSCit is Citadel. Top counts only as the whole name, since
  // TopX is Other, and cit_belt shows that case matters.
  const Case cases[] = {
      {"Dual_OCit", "Citadel", ""},
      {"Dual_Cit", "Citadel", ""},
      {"Dual_Cas_x", "Casemate", ""},
      {"Dual_SSC", "Superstructure", ""},
      {"Dual_Bow", "Bow", ""},
      {"Dual_St_", "Stern", ""},
      {"Dual_SS_", "Superstructure", ""},
      {"Dual_Ci", "Other", "dual"},
      {"Dual_", "Other", "dual"},
      {"Dual_XYZ", "Other", "dual"},
      {"Dual_StX", "Other", "dual"},
      {"Dual_SS", "Other", "dual"},
      {"DualX_Cit", "Citadel", ""},
      {"SS", "Superstructure", ""},
      {"SG", "SteeringGear", ""},
      {"S", "Other", "general"},
      {"", "Other", "general"},
      {"XStern", "Stern", ""},
      {"BowStern", "Stern", ""},
      {"TopX", "Other", "general"},
      {"Top", "Hull", ""},
      {"Rudder", "SteeringGear", ""},
      {"RuddeX", "Other", "general"},
      {"CitSS", "Superstructure", ""},
      {"SSCit", "Citadel", ""},
      {"XCas", "Casemate", ""},
      {"XSSC", "Superstructure", ""},
      {"XBow", "Bow", ""},
      {"OCitX", "Citadel", ""},
      {"AuTurretX", "Turret", ""},
      {"ArtX", "Turret", ""},
      {"FunnelX", "Superstructure", ""},
      {"BridgeX", "Superstructure", ""},
      {"KdpX", "Hull", ""},
      {"cit_belt", "Other", "general"},
  };
  testing::internal::CaptureStderr();
  for (const auto& c : cases) EXPECT_EQ(zone_from_material_name(c.name), c.zone) << c.name;
  // A name met again is not reported again.
  for (const auto& c : cases) (void)zone_from_material_name(c.name);
  // Built in table order, so the comparison also checks that warnings come out in the order of the
  // calls. A name that warns may stand in the table only once, or a line would be expected twice.
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    if (c.warning == "dual")
      expected.push_back("BUG: unrecognized Dual_ collision material '" + std::string(c.name) +
                         "' \u2014 zone_from_material_name needs updating");
    else if (c.warning == "general")
      expected.push_back("BUG: unrecognized collision material '" + std::string(c.name) +
                         "' \u2014 zone_from_material_name needs updating");
  }
  EXPECT_EQ(lines_of(testing::internal::GetCapturedStderr()), expected);
}

// The name lookup runs three times with 255 but reports the id once. Its result "unknown" is then
// a name like any other to the zone rules and gets a report of its own, which is why two lines are
// expected, the id first.
TEST(CollisionMaterials, TheOutOfTableIdIsReportedOnce) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(collision_material_name(255), "unknown");
  EXPECT_EQ(zone_from_material_name(collision_material_name(255)), "Other");
  EXPECT_EQ(zone_from_material_name(collision_material_name(255)), "Other");
  EXPECT_EQ(lines_of(testing::internal::GetCapturedStderr()),
            (std::vector<std::string>{"BUG: collision material ID 255 is beyond the known table (max 254). The game's "
                                      "material table has likely been updated.",
                                      "BUG: unrecognized collision material 'unknown' \u2014 "
                                      "zone_from_material_name needs updating"}));
}

TEST(CollisionMaterials, ThreadsMeetingOneNamePrintOneLine) {
  constexpr int kThreads = 8;
  testing::internal::CaptureStderr();
  // Holds the threads until all eight have arrived, so that their first calls with the shared name
  // fall close together and compete to report it.
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop goes on changing it. start can be taken by reference, as the
    // threads are joined before it goes out of scope.
    threads.emplace_back([&start, t] {
      start.arrive_and_wait();
      for (int i = 0; i < 200; ++i) {
        (void)zone_from_material_name("Threaded_Plate");
        // Only threads 1, 3, 5 and 7 use the second name. That makes 1600 calls with the first
        // name and 800 with the second, for one line each.
        if (t % 2 == 1) (void)zone_from_material_name("Dual_Threaded");
      }
    });
  }
  // The capture may end only when no thread can still print.
  for (auto& thread : threads) thread.join();
  auto lines = lines_of(testing::internal::GetCapturedStderr());
  // Which name is reported first depends on scheduling, so the lines are sorted. "Dual_" sorts
  // before "collision" because capitals come before small letters in ASCII.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "BUG: unrecognized Dual_ collision material 'Dual_Threaded' \u2014 zone_from_material_name "
                       "needs updating",
                       "BUG: unrecognized collision material 'Threaded_Plate' \u2014 zone_from_material_name needs "
                       "updating"}));
}

TEST(CollisionMaterials, PlateThickness) {
  // Material id, then layer, then millimetres. Material 32 is in both maps but with different
  // layers, so the cases can tell a missing layer from a missing material: 32/1 gives the turret's
  // 300, while 32/0 falls through to the hull's 6.
  const ArmorThicknessMap hull = {{61, {{0, 25}, {1, 32}}}, {32, {{0, 6}}}};
  const ArmorThicknessMap turret = {{32, {{1, 300}}}, {33, {{0, 120}}}};
  const ArmorThicknessMap empty;
  struct Case {
    std::uint32_t material, layer;
    const ArmorThicknessMap *first, *fallback;
    float mm;
  };
  const Case cases[] = {
      {61, 1, nullptr, nullptr, 0},   // neither map
      {61, 1, nullptr, &hull, 32},    // hull armor
      {61, 2, nullptr, &hull, 0},     // material without the layer
      {33, 0, &turret, &hull, 120},   // the turret's own plate
      {32, 1, &turret, &hull, 300},   // the turret's layer wins
      {32, 0, &turret, &hull, 6},     // the turret lacks the layer: the hull's
      {61, 0, &turret, &hull, 25},    // not in the turret map at all
      {61, 0, &empty, &hull, 25},     // an empty first map
      {33, 0, &turret, &empty, 120},  // an empty fallback
      {99, 0, &turret, &hull, 0},     // nowhere
  };
  for (const auto& c : cases)
    EXPECT_EQ(plate_thickness(c.material, c.layer, c.first, c.fallback), c.mm) << c.material << "/" << c.layer;
}

// Scales 0 to 255 down to 0 to 1 with the fixed alpha 0.8. The colours are compared for exact
// equality, so the division has to be done in float to give the very same values.
Rgba rgb(int r, int g, int b) {
  return {static_cast<float>(r) / 255.0F, static_cast<float>(g) / 255.0F, static_cast<float>(b) / 255.0F, 0.8F};
}

TEST(CollisionMaterials, ThicknessColours) {
  const Rgba grey{0.8F, 0.8F, 0.8F, 0.5F};
  // Zero, negative and NaN thickness all give grey. An upper bound belongs to its band and
  // anything above it to the next: 14 is still teal, 14.5 already takes the colour of 16, and 75.5
  // that of the band listed as 76 to 160. The last band has no upper end, so 5000 is coloured like
  // 400.
  const std::pair<float, Rgba> cases[] = {
      {0, grey},
      {-5, grey},
      {std::numeric_limits<float>::quiet_NaN(), grey},
      {0.1F, rgb(110, 209, 176)},
      {14, rgb(110, 209, 176)},
      {14.5F, rgb(149, 210, 127)},
      {16, rgb(149, 210, 127)},
      {33, rgb(225, 171, 54)},
      {75.5F, rgb(230, 115, 49)},
      {399, rgb(220, 78, 48)},
      {400, rgb(185, 47, 48)},
      {1200, rgb(185, 47, 48)},
      {5000, rgb(185, 47, 48)},
  };
  for (const auto& [mm, colour] : cases) EXPECT_EQ(armor_thickness_color(mm), colour) << mm;

  const auto legend = armor_color_legend();
  // Must stop the test on a mismatch, since the loop below indexes ten-entry lists with the size
  // of the legend.
  ASSERT_EQ(legend.size(), 10u);
  const std::vector<float> mins = {0, 15, 17, 25, 27, 29, 34, 76, 161, 400};
  const std::vector<float> maxs = {14, 16, 24, 26, 28, 33, 75, 160, 399, 999};
  for (std::size_t b = 0; b < legend.size(); ++b) {
    EXPECT_EQ(legend[b].min_mm, mins[b]) << b;
    EXPECT_EQ(legend[b].max_mm, maxs[b]) << b;
    // Each band's own bound takes its colour.
    EXPECT_EQ(legend[b].color, armor_thickness_color(maxs[b])) << b;
  }
  EXPECT_EQ(legend.front(), (ArmorLegendEntry{"teal", rgb(110, 209, 176), 0, 14}));
  EXPECT_EQ(legend.back(), (ArmorLegendEntry{"dark red", rgb(185, 47, 48), 400, 999}));
}

// Gives each corner its own x and its own normal z. With base 10 the corners are (10, 20, 31),
// (11, 20, 31) and (12, 20, 31), and the normals have z -1, 0 and 1, so swapped corners or a
// missed sign change would show.
models::ArmorTriangle triangle(std::uint8_t material, std::uint8_t layer, float base) {
  models::ArmorTriangle t;
  t.material_id = material;
  t.layer = layer;
  for (std::size_t c = 0; c < 3; ++c) {
    t.vertices[c] = {base + static_cast<float>(c), 2 * base, 3 * base + 1};
    t.normals[c] = {0, 0.5F, -1.0F + static_cast<float>(c)};
  }
  return t;
}

TEST(CollisionMaterials, GroupsArmorByZone) {
  // Turret (32), Bow (46), Turret (33), in that order.
  models::ArmorModel armor{"CM_PA_united", {triangle(32, 0, 1), triangle(46, 0, 10), triangle(33, 1, 20)}};
  // Material 33 layer 1 is in both maps, 50 in the hull's and 200 in the turret's, so the colour
  // tells which map was asked first.
  const ArmorThicknessMap hull = {{46, {{0, 19}}}, {33, {{1, 50}}}};
  const ArmorThicknessMap turret = {{32, {{0, 400}}}, {33, {{1, 200}}}};

  const auto meshes = group_armor_by_zone(armor, &hull, &turret);
  // Bow comes before Turret although a turret triangle is first in the input: meshes follow the
  // zone names, and input order holds only within a mesh.
  ASSERT_EQ(meshes.size(), 2u);
  const auto& bow = meshes[0];
  EXPECT_EQ(bow.name, "Armor_Bow");
  EXPECT_EQ(bow.indices, (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(bow.colors, std::vector<Rgba>(3, armor_thickness_color(19)));
  EXPECT_FALSE(bow.mount);

  const auto& turrets = meshes[1];
  EXPECT_EQ(turrets.name, "Armor_Turret");
  EXPECT_EQ(turrets.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
  ASSERT_EQ(turrets.positions.size(), 6u);
  ASSERT_EQ(turrets.colors.size(), 6u);
  for (std::size_t c = 0; c < 3; ++c) {
    // Input order, z negated on positions and normals alike.
    const auto& first = armor.triangles[0];
    const auto& third = armor.triangles[2];
    EXPECT_EQ(turrets.positions[c], (models::Vec3{first.vertices[c][0], first.vertices[c][1], -first.vertices[c][2]}));
    EXPECT_EQ(turrets.positions[3 + c],
              (models::Vec3{third.vertices[c][0], third.vertices[c][1], -third.vertices[c][2]}));
    // The input z is -1 + c, so its negation is 1 - c. The middle corner may come out as -0, which
    // compares equal to 0.
    EXPECT_EQ(turrets.normals[3 + c], (models::Vec3{0, 0.5F, 1.0F - static_cast<float>(c)}));
    EXPECT_EQ(turrets.colors[c], armor_thickness_color(400));
    EXPECT_EQ(turrets.colors[3 + c], armor_thickness_color(200));  // the turret's map before the hull's
  }

  // Hull armor has no turret map; an unknown plate is grey.
  const auto hull_only = group_armor_by_zone(armor, &hull, nullptr);
  ASSERT_EQ(hull_only.size(), 2u);
  // Material 32 is only in the turret map, so without that map its thickness is 0 and its colour
  // grey, while 33 now takes the hull's 50.
  EXPECT_EQ(hull_only[1].colors[0], armor_thickness_color(0));
  EXPECT_EQ(hull_only[1].colors[3], armor_thickness_color(50));

  EXPECT_TRUE(group_armor_by_zone(models::ArmorModel{"empty", {}}, &hull, &turret).empty());
}

}  // namespace
}  // namespace dovuzeruro::game_params::ttx
