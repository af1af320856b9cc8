/*
 * Checks how build_armor_mesh turns armor triangles and thickness maps into flat vertex arrays
 * with one plate record per triangle. The triangle helper supplies the geometry, and the small
 * maps in each test decide which thickness a plate should find by material and layer. The first
 * test passes a hull map alone and compares geometry first, then plate data. The second adds a
 * turret map to check which of the two wins, and ends with a model that has no triangles.
 */
#include "dovuzeruro/export/hull_meshes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace dovuzeruro::model_export;
using dovuzeruro::models::ArmorModel;
using dovuzeruro::models::ArmorTriangle;

constexpr std::uint8_t kCommon = 0;     // zone Default
constexpr std::uint8_t kCitadel = 8;    // "Dual_Cit_Bow_Belt", zone Citadel
constexpr std::uint8_t kBottom = 12;    // zone Hull
constexpr std::uint8_t kUnknown = 255;  // beyond the table

// The coordinates differ within each corner and between corners, so a swapped axis or corner order
// shows up. With z = 3 the corners are (1,2,3), (4,5,4) and (7,8,5).
ArmorTriangle triangle(std::uint8_t material, std::uint8_t layer, float z) {
  ArmorTriangle t;
  t.vertices = {{{1, 2, z}, {4, 5, z + 1}, {7, 8, z + 2}}};
  t.normals = {{{0, 0, 1}, {0, 1, 0}, {1, 0, -1}}};
  t.material_id = material;
  t.layer = layer;
  return t;
}

TEST(ArmorMesh, GivesEachTriangleItsCornersColourAndPlate) {
  const ArmorModel armor{
      "CM_PA_hull",
      {triangle(kBottom, 1, 3), triangle(kCitadel, 2, 10), triangle(kCommon, 1, -4), triangle(kUnknown, 1, 0)}};
  // kCommon and kUnknown are left out on purpose: their plates must come back with thickness 0 and
  // the layer list {0}.
  const ArmorThicknessMap hull = {{kBottom, {{1, 14.5F}}}, {kCitadel, {{1, 25}, {2, 400}, {3, 6}}}};
  const auto mesh = build_armor_mesh(armor, &hull, nullptr);

  EXPECT_EQ(mesh.name, "CM_PA_hull");
  EXPECT_FALSE(mesh.mount);
  // The sizes are asserted, not just expected, because the loops below index these arrays without
  // further checks.
  ASSERT_EQ(mesh.plates.size(), 4u);
  ASSERT_EQ(mesh.positions.size(), 12u);
  ASSERT_EQ(mesh.normals.size(), 12u);
  ASSERT_EQ(mesh.colors.size(), 12u);
  ASSERT_EQ(mesh.indices.size(), 12u);
  // Triangles share no vertices: four triangles give 12 corners, and each index is simply its own
  // position.
  for (std::uint32_t k = 0; k < 12; ++k) EXPECT_EQ(mesh.indices[k], k);
  for (std::size_t t = 0; t < 4; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(mesh.plates[t].triangle_index, t);
    for (std::size_t c = 0; c < 3; ++c) {
      const auto& stored = armor.triangles[t];
      // The mesh mirrors z and keeps the corner order, so the first corner (1,2,3) is stored as
      // (1,2,-3). Normals are mirrored the same way.
      EXPECT_EQ(mesh.positions[3 * t + c],
                (Vec3{stored.vertices[c][0], stored.vertices[c][1], -stored.vertices[c][2]}));
      EXPECT_EQ(mesh.normals[3 * t + c], (Vec3{stored.normals[c][0], stored.normals[c][1], -stored.normals[c][2]}));
      EXPECT_EQ(mesh.colors[3 * t + c], mesh.plates[t].color);
    }
  }

  // One row per triangle of `armor`, in the same order; the loop below pairs them by index.
  struct Expected {
    std::string_view material, zone;
    std::uint32_t layer;
    float thickness;
    std::vector<float> layers;
    Rgba color;
    bool hull_plate;
  };
  const Expected expected[] = {
      {"Bottom", "Hull", 1, 14.5F, {14.5F}, {149 / 255.0F, 210 / 255.0F, 127 / 255.0F, 0.8F}, true},
      {"Dual_Cit_Bow_Belt", "Citadel", 2, 400, {25, 400, 6}, {185 / 255.0F, 47 / 255.0F, 48 / 255.0F, 0.8F}, false},
      {"common", "Default", 1, 0, {0}, {0.8F, 0.8F, 0.8F, 0.5F}, true},
      {"unknown", "Other", 1, 0, {0}, {0.8F, 0.8F, 0.8F, 0.5F}, false},
  };
  for (std::size_t t = 0; t < 4; ++t) {
    SCOPED_TRACE(t);
    const auto& plate = mesh.plates[t];
    EXPECT_EQ(plate.material_id, armor.triangles[t].material_id);
    EXPECT_EQ(plate.material_name, expected[t].material);
    EXPECT_EQ(plate.zone, expected[t].zone);
    EXPECT_EQ(plate.layer, expected[t].layer);
    // The layer is looked up as a key, not a position: the citadel triangle has layer 2 and gets
    // 400 out of 25, 400 and 6, while the list keeps all three.
    EXPECT_EQ(plate.thickness, expected[t].thickness);
    EXPECT_EQ(plate.layer_thicknesses, expected[t].layers);
    EXPECT_EQ(plate.color, expected[t].color);
    EXPECT_EQ(plate.hull_plate, expected[t].hull_plate);
  }
}

TEST(ArmorMesh, TurretPlatesLookInTheTurretsMapFirst) {
  // One triangle per lookup: a layer both maps have, a layer only the hull has for that material,
  // and a material the turret lacks entirely.
  const ArmorModel armor{"CM_PA_turret", {triangle(kCitadel, 1, 0), triangle(kCitadel, 3, 0), triangle(kBottom, 2, 0)}};
  const ArmorThicknessMap hull = {{kCitadel, {{1, 25}, {2, 30}, {3, 90}}}, {kBottom, {{2, 19}}}};
  const ArmorThicknessMap turret = {{kCitadel, {{1, 100}, {2, 50}}}};
  const auto mesh = build_armor_mesh(armor, &hull, &turret);
  ASSERT_EQ(mesh.plates.size(), 3u);
  EXPECT_EQ(mesh.plates[0].thickness, 100);
  EXPECT_EQ(mesh.plates[0].layer_thicknesses, (std::vector<float>{100, 50}));
  // A layer the turret lacks falls back to the hull's thickness; the layer list stays the turret's.
  EXPECT_EQ(mesh.plates[1].thickness, 90);
  EXPECT_EQ(mesh.plates[1].layer_thicknesses, (std::vector<float>{100, 50}));
  EXPECT_EQ(mesh.plates[2].thickness, 19);
  // With no turret entry for kBottom, the list comes from the hull as well, unlike the plate
  // before it.
  EXPECT_EQ(mesh.plates[2].layer_thicknesses, (std::vector<float>{19}));

  // Both maps may be null; the name is still carried over.
  const auto bare = build_armor_mesh(ArmorModel{"empty", {}}, nullptr, nullptr);
  EXPECT_EQ(bare.name, "empty");
  EXPECT_TRUE(bare.positions.empty());
  EXPECT_TRUE(bare.plates.empty());
}

}  // namespace
