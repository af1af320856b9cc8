/*
 * Checks the two collecting steps of the mesh export. Mount points are read from the parallel
 * arrays of skeleton extenders and kept by resolved name, and armor triangles grouped by zone are
 * flattened into one vertex list per group. Names come from a small map-backed table, so each case
 * chooses which ids resolve.
 */
#include "dovuzeruro/mesh_export/mesh_export.hpp"

#include <gtest/gtest.h>

#include <unordered_map>

namespace dovuzeruro::mesh_export {
namespace {

struct FakeNames {
  std::unordered_map<std::uint32_t, std::string> names;
  // The view points into the string held by the map, so it is valid only while the table lives and
  // is not changed.
  std::optional<std::string_view> lookup_id(std::uint32_t id) const {
    auto it = names.find(id);
    if (it == names.end()) return std::nullopt;
    return it->second;
  }
};

// Sixteen rising values from v on. Two matrices with different v differ in each place, so taking a
// neighbour's matrix is noticed.
std::array<float, 16> matrix(float v) {
  std::array<float, 16> m{};
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = v + static_cast<float>(i);
  return m;
}

TEST(MountPoints, KeepsOnlyResolvedNamesWithTheExactPrefix) {
  const FakeNames names{{{1, "MP_"}, {2, "MP"}, {3, "mp_gun"}, {4, "XMP_gun"}, {5, "MP_M1"}, {6, "Mp_x"}}};
  // Id 99 is not in the table; the nodes after it are still read.
  const models::SkeletonExtender e{{1, 2, 3, 99, 4, 6, 5},
                                   {10, 20, 30, 40, 50, 60, 70},
                                   {matrix(1), matrix(2), matrix(3), matrix(4), matrix(5), matrix(6), matrix(7)}};
  const auto out = collect_mount_points(names, std::span{&e, 1});
  // Parents 10 and 70 belong to the first and the seventh node: skipped nodes must not shift the
  // three arrays against each other.
  const std::vector<MountPointNode> expected = {{"MP_", 10, matrix(1)}, {"MP_M1", 70, matrix(7)}};
  EXPECT_EQ(out, expected);
}

TEST(MountPoints, ReadsOnlyTheShortestTableAndKeepsExtenderOrder) {
  const FakeNames names{{{1, "MP_A"}, {2, "MP_B"}}};
  // The first extender has 5 names, 4 parents and 6 matrices and so gives 4 nodes, the second
  // gives 2 and the empty one none, 6 in all.
  const std::vector<models::SkeletonExtender> extenders = {
      {{1, 1, 1, 1, 2}, {0, 1, 2, 3}, {matrix(0), matrix(1), matrix(2), matrix(3), matrix(4), matrix(5)}},
      {{2, 1}, {7, 8}, {matrix(7), matrix(8)}},
      {},
  };
  const auto out = collect_mount_points(names, std::span{extenders});
  ASSERT_EQ(out.size(), 6u);  // the fifth name id of the first extender has no parent entry
  EXPECT_EQ(out[3].parent_name_id, 3u);
  EXPECT_EQ(out[4], (MountPointNode{"MP_B", 7, matrix(7)}));
  EXPECT_EQ(out[5], (MountPointNode{"MP_A", 8, matrix(8)}));
  EXPECT_TRUE(collect_mount_points(names, std::span<const models::SkeletonExtender>{}).empty());
}

models::ArmorTriangle triangle(float base) {
  models::ArmorTriangle t;
  for (std::size_t i = 0; i < 3; ++i) {
    t.vertices[i] = {base + static_cast<float>(i), base, -base};
    t.normals[i] = {0, 0, base + static_cast<float>(i)};
  }
  return t;
}

TEST(ArmorMeshes, OneUnsharedVertexPerCornerAndGroupsInNameOrder) {
  const auto a = triangle(1), b = triangle(10);
  const std::array<float, 4> red{1, 0, 0, 1}, blue{0, 0, 1, 0.5F};
  // The groups hold the addresses of a and b, not copies, so both triangles must outlive the
  // build.
  ArmorGroups groups;
  groups["Citadel"] = {{&a, red}, {&b, blue}};
  groups["Bow"] = {{&a, blue}, {&a, blue}};  // listed twice: written twice
  // A group without triangles still gives a mesh, just an empty one. "Bo" sorts before "Bow",
  // being its prefix.
  groups["Bo"] = {};

  const auto meshes = build_armor_group_meshes(std::move(groups));
  ASSERT_EQ(meshes.size(), 3u);
  EXPECT_EQ(meshes[0].name, "Armor_Bo");
  EXPECT_TRUE(meshes[0].positions.empty() && meshes[0].normals.empty() && meshes[0].indices.empty() &&
              meshes[0].colors.empty());
  EXPECT_EQ(meshes[1].name, "Armor_Bow");
  EXPECT_EQ(meshes[1].positions.size(), 6u);
  EXPECT_EQ(meshes[1].positions[3], a.vertices[0]);

  const auto& citadel = meshes[2];
  EXPECT_EQ(citadel.name, "Armor_Citadel");
  EXPECT_EQ(citadel.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
  for (std::size_t i = 0; i < 3; ++i) {
    // Corners are copied unchanged here, z included, whereas group_armor_by_zone negates z.
    EXPECT_EQ(citadel.positions[i], a.vertices[i]);
    EXPECT_EQ(citadel.positions[3 + i], b.vertices[i]);
    EXPECT_EQ(citadel.normals[3 + i], b.normals[i]);
    EXPECT_EQ(citadel.colors[i], red);
    EXPECT_EQ(citadel.colors[3 + i], blue);
  }
  EXPECT_FALSE(citadel.mount);
  EXPECT_TRUE(build_armor_group_meshes({}).empty());
}

}  // namespace
}  // namespace dovuzeruro::mesh_export
