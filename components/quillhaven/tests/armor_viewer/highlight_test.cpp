// Highlight meshes on the CPU: which triangles each target covers, how they are lifted, and the
// splash-box wireframe.
#include "quillhaven/armor_viewer/highlight.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace quillhaven::armor_viewer;
using namespace quillhaven::state::armor_viewer;
namespace mx = dovuzeruro::model_export;

// Thickness is in millimetres as a float, whereas a PlateKey holds whole tenths; the tests below
// rely on the rounding between the two.
mx::PlateInfo plate(std::string_view zone, std::string_view material, float thickness, bool hidden = false) {
  mx::PlateInfo p;
  p.zone = zone;
  p.material_name = material;
  p.thickness = thickness;
  p.possibly_hidden = hidden;
  return p;
}

// One triangle per plate, side by side along x, normals up.
mx::InteractiveArmorMesh triangles(std::initializer_list<mx::PlateInfo> plates) {
  mx::InteractiveArmorMesh mesh;
  float x = 0;
  for (const mx::PlateInfo& p : plates) {
    // Taken before the three corners are appended, so the indices point at this triangle's own
    // vertices: the second plate gets base 3 and the indices 3, 4, 5.
    const auto base = static_cast<std::uint32_t>(mesh.positions.size());
    mesh.positions.insert(mesh.positions.end(), {Vec3{x, 0, 0}, Vec3{x + 1, 0, 0}, Vec3{x, 0, 1}});
    mesh.normals.insert(mesh.normals.end(), 3, Vec3{0, 1, 0});
    mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2});
    // Plates run parallel to the index triples: triangle n is described by plates[n].
    mesh.plates.push_back(p);
    // Each triangle is one unit wide, so a step of two leaves a gap and no two triangles touch.
    x += 2;
  }
  return mesh;
}

std::size_t triangle_count(const LineMesh& mesh) { return mesh.indices.size() / 3; }

// Seven triangles lie in zone Cit, six from the first mesh and one from the second; the Bow plate
// must never be counted for it. Each case states how many of them its target and filter leave.
TEST(Highlight, ArmorTargetsCoverTheirQualifyingTriangles) {
  const std::vector<mx::InteractiveArmorMesh> armor = {
      triangles({plate("Cit", "steel", 100), plate("Cit", "steel", 100.04F), plate("Cit", "cast", 100),
                 plate("Bow", "steel", 25), plate("Cit", "steel", 0.04F), plate("Cit", "steel", 0.05F),
                 plate("Cit", "steel", 50, true)}),
      triangles({plate("Cit", "steel", 100)})};
  // The source takes armor, hull parts and splash boxes in that order; a target draws on one of
  // the three, so the others can stay empty.
  const HighlightSource source{armor, {}, {}};
  struct Case {
    const char* name;
    HighlightTarget target;
    PlateFilter filter;
    std::size_t triangles;
  };
  // The filter points to these maps and does not own them, so they are declared ahead of the cases
  // that use them. A false entry hides its plates, a true entry shows them, and a plate without an
  // entry is shown: with the steel group off, the cast plate is the one left.
  PlateVisibility hidden{{{"Cit", "steel", 1000}, false}};
  PlateVisibility shown{{{"Cit", "steel", 1000}, true}};
  GroupVisibility group_off{{{"Cit", "steel"}, false}};
  // With the default filter a plate that rounds to zero tenths is dropped: 0.04 mm goes, 0.05 mm
  // rounds up to one tenth and stays, so the zone has 6 of 7. The possibly hidden plate counts
  // among the 6. The key 1000 takes 100 mm, 100.04 mm and the 100 mm plate of the second mesh,
  // which makes 3.
  const Case cases[] = {
      {"zone", ZoneHighlight{"Cit"}, {}, 6},
      {"zone with 0 mm plates", ZoneHighlight{"Cit"}, {true, false, nullptr, nullptr}, 7},
      {"zone, hidden panels only", ZoneHighlight{"Cit"}, {false, true, nullptr, nullptr}, 1},
      {"material group", ZoneMaterialHighlight{"Cit", "steel"}, {}, 5},
      {"plate across two meshes and tenths", PlateKey{"Cit", "steel", 1000}, {}, 3},
      {"hidden plate", PlateKey{"Cit", "steel", 1000}, {false, false, nullptr, &hidden}, 0},
      {"plate shown again", PlateKey{"Cit", "steel", 1000}, {false, false, nullptr, &shown}, 3},
      {"group switched off", ZoneHighlight{"Cit"}, {false, false, &group_off, nullptr}, 1},
      {"no match", ZoneHighlight{"Stern"}, {}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(triangle_count(build_highlight_mesh(source, c.target, c.filter)), c.triangles) << c.name;
  }
}

TEST(Highlight, TrianglesAreLiftedAlongTheirPlacedNormals) {
  std::vector<mx::InteractiveArmorMesh> armor = {triangles({plate("Cit", "steel", 100)})};
  // The matrix is stored column by column: the second column turns y into z, the third turns z
  // into minus y, and the last holds the translation.
  armor[0].mount = mx::MountInfo{{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 5, 0, 0, 1}};  // quarter turn about x, then +5 x
  const LineMesh mesh = build_highlight_mesh({armor, {}, {}}, ZoneHighlight{"Cit"}, {});
  // Asserted, not expected, because the lines below index into the vertices.
  ASSERT_EQ(mesh.vertices.size(), 3U);
  // (0, 0, 0) with normal (0, 1, 0) becomes (5, 0, 0) with normal (0, 0, 1), lifted 0.01 along it.
  EXPECT_NEAR(mesh.vertices[0].position[0], 5, 1e-6F);
  EXPECT_NEAR(mesh.vertices[0].position[2], 0.01F, 1e-6F);
  // The normal is turned with the mount but not moved by its translation.
  EXPECT_NEAR(mesh.vertices[0].normal[2], 1, 1e-6F);
  EXPECT_EQ(mesh.vertices[0].color, kHighlightColor);
  EXPECT_EQ(mesh.vertices[0].uv, (quillhaven::viewport_3d::Vec2{0, 0}));
  EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2}));
}

// Damaged input costs the triangles it touches and no others, for armor as well as for hull parts.
TEST(Highlight, BrokenArmorAndHullTrianglesAreSkipped) {
  std::vector<mx::InteractiveArmorMesh> armor = {
      triangles({plate("Cit", "steel", 100), plate("Cit", "steel", 100), plate("Cit", "steel", 100)})};
  // Index 1 is a corner of the first triangle. With the third losing its record on the next line,
  // the second triangle alone remains.
  armor[0].indices[1] = 1000;  // past the vertices
  armor[0].plates.pop_back();  // the last triangle has no record
  EXPECT_EQ(triangle_count(build_highlight_mesh({armor, {}, {}}, ZoneHighlight{"Cit"}, {})), 1U);

  std::vector<mx::HullMesh> hull(2);
  hull[0].name = "Bow";
  hull[0].positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  // Vertex 0 has a normal; vertices 1 to 3 must do with the fallback.
  hull[0].normals = {{0, 0, 1}};  // fewer normals than positions
  // Ten indices read as triples: 0 1 2 and 1 3 2 are whole, 3 9 0 names a vertex past the four
  // positions, and the final 1 has no partners.
  hull[0].indices = {0, 1, 2, 1, 3, 2, 3, 9, 0, 1};
  hull[1] = hull[0];
  hull[1].name = "Stern";
  const LineMesh mesh = build_highlight_mesh({{}, hull, {}}, HullPartsHighlight{{"Bow"}}, {});
  EXPECT_EQ(triangle_count(mesh), 2U) << "a corner past the list and the incomplete triple are left out";
  EXPECT_EQ(mesh.vertices[1].normal, (Vec3{0, 1, 0})) << "a vertex without a normal points up";
  // The fallback normal also sets the direction of the lift, so this vertex rises by 0.01 along y
  // and not along the z of its neighbour.
  EXPECT_NEAR(mesh.vertices[1].position[1], 0.01F, 1e-6F);
  // Two good triangles from each named part make 4; a name that no part bears adds nothing and is
  // no error.
  EXPECT_EQ(triangle_count(build_highlight_mesh({{}, hull, {}}, HullPartsHighlight{{"Stern", "Bow"}}, {})), 4U);
  EXPECT_EQ(triangle_count(build_highlight_mesh({{}, hull, {}}, HullPartsHighlight{{"Mast"}}, {})), 0U);
}

TEST(Highlight, SplashBoxesBecomeEdgeQuads) {
  const std::vector<dovuzeruro::models::SplashBox> boxes = {
      {"Hull_SB_cit_1", {0, 0, 0}, {2, 3, 4}}, {"Hull_SB_bow", {5, 5, 5}, {6, 6, 6}}, {"Hull_SB_cit_1", {}, {1, 1, 1}}};
  // Two boxes share the name and the name is asked for twice; matching per request would return
  // four entries. The results are pointers into the given list, so the list must outlive them.
  const auto selected = select_splash_boxes_by_name(boxes, {"Hull_SB_cit_1", "Hull_SB_cit_1"});
  ASSERT_EQ(selected.size(), 2U) << "each box at most once, in the boxes' order";
  EXPECT_EQ(selected[0], &boxes[0]);
  EXPECT_EQ(selected[1], &boxes[2]);

  // A list with a single box keeps the counts below free of the second box of the same name.
  const std::vector<dovuzeruro::models::SplashBox> one = {boxes[0]};
  const LineMesh mesh = build_highlight_mesh({{}, {}, one}, SplashBoxesHighlight{{"Hull_SB_cit_1"}}, {});
  // A box has 12 edges, and each becomes a flat quad with four vertices of its own.
  ASSERT_EQ(mesh.vertices.size(), 12U * 4U);
  EXPECT_EQ(mesh.vertices[0].color, kSplashBoxHighlightColor);
  // The first quad as two triangles that share the diagonal from vertex 1 to vertex 2.
  EXPECT_EQ(std::vector<std::uint32_t>(mesh.indices.begin(), mesh.indices.begin() + 6),
            (std::vector<std::uint32_t>{0, 1, 2, 1, 3, 2}));
  // Offsets: the x edge 0-1 along z, the y edge 1-2 along z, the z edge 0-4 (the ninth) along y.
  const auto offset = [&](int edge) {
    // Edge n starts at vertex 4n, and its first two vertices lie across the strip at one end of
    // the edge; their difference is thus the strip's width and direction. For edge 8 these are
    // vertices 32 and 33.
    const Vec3 a = mesh.vertices[static_cast<std::size_t>(edge) * 4].position;
    const Vec3 b = mesh.vertices[static_cast<std::size_t>(edge) * 4 + 1].position;
    return Vec3{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  };
  const Vec3 x_edge = offset(0), y_edge = offset(1), z_edge = offset(8);
  // The sign is left open: either side of the edge may come first, as long as the strip is 0.01
  // wide along the right axis.
  EXPECT_NEAR(std::abs(x_edge[2]), 0.01F, 1e-6F);
  EXPECT_NEAR(std::abs(y_edge[2]), 0.01F, 1e-6F);
  EXPECT_NEAR(std::abs(z_edge[1]), 0.01F, 1e-6F);
  // A request by name with no boxes loaded gives an empty mesh, not a failure.
  EXPECT_TRUE(build_highlight_mesh({{}, {}, {}}, SplashBoxesHighlight{{"Hull_SB_cit_1"}}, {}).empty());
}

// Equality decides whether a shown highlight is kept, so it must tell apart targets that merely
// look alike. Names count in their order, and the kind counts even when the data is the same, as
// with the hull part and the splash box both named a.
TEST(Highlight, TargetsCompareByKindAndDataInOrder) {
  const HighlightTarget ab = HullPartsHighlight{{"a", "b"}};
  const HighlightTarget ba = HullPartsHighlight{{"b", "a"}};
  const HighlightTarget hull_a = HullPartsHighlight{{"a"}};
  const HighlightTarget splash_a = SplashBoxesHighlight{{"a"}};
  EXPECT_EQ(ab, (HighlightTarget{HullPartsHighlight{{"a", "b"}}}));
  EXPECT_NE(ab, ba);
  EXPECT_NE(hull_a, splash_a);
  EXPECT_NE(HighlightTarget{ZoneHighlight{"Cit"}}, (HighlightTarget{ZoneMaterialHighlight{"Cit", ""}}));
}

}  // namespace
