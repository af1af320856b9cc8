// The armor scene on the CPU: which triangles show, plate edges and gaps from shared and open edges,
// the waterline, camera rings, zoom paths and the ship-centre marker.
#include "quillhaven/armor_viewer/armor_scene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using namespace quillhaven::armor_viewer;
using namespace quillhaven::state::armor_viewer;
namespace mx = dovuzeruro::model_export;
namespace gp = dovuzeruro::game_params;

// The defaults describe a plain 25 mm steel hull plate, so a test spells out just the fields it is
// about. Designated initializers must follow the order of declaration.
struct QuadSpec {
  std::string_view zone = "Hull";
  std::string_view material = "steel";
  float thickness = 25;
  std::array<Vec3, 4> corners{};
  bool possibly_hidden = false;
};

// Two triangles (0, 1, 2) and (0, 2, 3) per quad, one record each.
mx::InteractiveArmorMesh mesh_of(std::initializer_list<QuadSpec> quads) {
  // Each quad brings its own four vertices. Quads that touch therefore share positions but no
  // indices, and the scene has to recognise a common edge by where it lies.
  mx::InteractiveArmorMesh mesh;
  for (const QuadSpec& q : quads) {
    const auto base = static_cast<std::uint32_t>(mesh.positions.size());
    for (const Vec3& c : q.corners) {
      mesh.positions.push_back(c);
      mesh.normals.push_back({0, 1, 0});
      mesh.colors.push_back({0.2F, 0.4F, 0.6F, 0.8F});
    }
    // The indices are offset by the vertices already present: the second quad has base 4 and gets
    // 4, 5, 6, 4, 6, 7.
    mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    // Records run parallel to triangles, so quad n owns records 2n and 2n + 1. Tests rely on this
    // when they name source triangles.
    for (int t = 0; t < 2; ++t) {
      mx::PlateInfo plate;
      plate.zone = q.zone;
      plate.material_name = q.material;
      plate.thickness = q.thickness;
      plate.possibly_hidden = q.possibly_hidden;
      mesh.plates.push_back(plate);
    }
  }
  return mesh;
}

// A flat square in the plane y = 0.
std::array<Vec3, 4> flat(float x0, float z0, float x1, float z1) {
  // In this corner order the geometric face normal is (0, -1, 0), while mesh_of stores normals
  // pointing up. The difference lets a test tell a stored normal from a computed one.
  return {Vec3{x0, 0, z0}, Vec3{x1, 0, z0}, Vec3{x1, 0, z1}, Vec3{x0, 0, z1}};
}

// Plate edges and the waterline are on by default; with them off, a test sees just the part it
// switches on.
ArmorSceneOptions no_overlays() {
  ArmorSceneOptions options;
  options.show_plate_edges = false;
  options.show_waterline = false;
  return options;
}

ArmorSceneShip ship_of(const std::vector<mx::InteractiveArmorMesh>& meshes) {
  // The bounds are a fixed box and are not measured from the meshes; tests that depend on the
  // ship's size set their own.
  ArmorSceneShip ship;
  ship.armor_meshes = meshes;
  ship.bounds_min = {-1, -1, -1};
  ship.bounds_max = {1, 1, 1};
  return ship;
}

// Counts triangles actually put into the scene, summed over its pieces, so filtered ones are
// missing from the total.
std::size_t triangles_of(const ArmorScene& scene) {
  std::size_t n = 0;
  for (const ArmorPiece& piece : scene.armor) n += piece.mesh.indices.size() / 3;
  return n;
}

// Each drawn edge is two quads of four vertices.
std::size_t edges_of(const LineMesh& mesh) { return mesh.vertices.size() / 8; }

// The product itself must be rounded to float before it is rounded to a whole number. 0.45F is
// slightly below 0.45, and ten times it in double is about 4.4999999, which would give 4; in float
// the product becomes 4.5 and gives 5. NaN becomes 0 and a product too large for the integer stops
// at its maximum.
TEST(ArmorScene, PlateKeysRoundTenthsInSinglePrecision) {
  // Expected values from CPython struct float32 round trips: float32(float32(x) * 10), half away from zero.
  const std::pair<float, std::int32_t> cases[] = {{12.34F, 123}, {12.35F, 124},    {25.44F, 254}, {25.35F, 254},
                                                  {25.45F, 255}, {0.45F, 5},       {1.15F, 12},   {-0.25F, -3},
                                                  {NAN, 0},      {3e9F, INT32_MAX}};
  for (const auto& [mm, tenths] : cases) {
    mx::PlateInfo plate;
    plate.zone = "Cit";
    plate.material_name = "armor";
    plate.thickness = mm;
    EXPECT_EQ(plate_key(plate), (PlateKey{"Cit", "armor", tenths})) << mm;
  }
}

TEST(ArmorScene, VisibleTrianglesFollowThicknessHiddenPanelsAndBothMaps) {
  const std::vector<mx::InteractiveArmorMesh> meshes = {mesh_of({
      {.thickness = 0.04F, .corners = flat(0, 0, 1, 1)},
      {.thickness = -0.04F, .corners = flat(2, 0, 3, 1)},
      {.thickness = 0.05F, .corners = flat(4, 0, 5, 1)},
      {.thickness = NAN, .corners = flat(6, 0, 7, 1)},
      {.zone = "Bow", .thickness = 19, .corners = flat(8, 0, 9, 1), .possibly_hidden = true},
  })};
  // The five quads hold triangles 0 to 9 in order. 0.04, -0.04 and NaN count as zero millimetres,
  // 0.05 does not, and the bow panel is the one flagged as possibly hidden.
  const ArmorSceneShip ship = ship_of(meshes);
  PlateFilter filter;
  EXPECT_EQ(triangles_of(build_armor_scene(ship, no_overlays(), filter)), 4U) << "0.05 mm and the bow pass";
  // Adds the three zero-millimetre quads, 6 triangles, to the 4 already showing. The flagged bow
  // panel was among those 4, since the flag alone does not hide it.
  filter.show_zero_mm = true;
  EXPECT_EQ(triangles_of(build_armor_scene(ship, no_overlays(), filter)), 10U);
  // This option narrows the scene instead of adding to it: just the flagged panel stays, the fifth
  // quad with triangles 8 and 9.
  filter.show_hidden = true;
  const ArmorScene hidden_only = build_armor_scene(ship, no_overlays(), filter);
  ASSERT_EQ(hidden_only.armor.size(), 1U);
  EXPECT_EQ(hidden_only.armor[0].source_triangles, (std::vector<std::uint32_t>{8, 9}));

  // Groups are keyed by zone and material, single plates by the thickness in tenths as well. A key
  // that is absent counts as visible, so the zero-millimetre plates of the hull still show.
  GroupVisibility groups{{{"Bow", "steel"}, false}, {{"Hull", "steel"}, true}};
  PlateVisibility plates{{{"Hull", "steel", 1}, false}};
  // Of the 10 triangles that pass with zero millimetres shown, the bow group takes away 2 and the
  // plate with 1 tenth another 2, leaving 6.
  filter = {true, false, &groups, &plates};
  EXPECT_EQ(triangles_of(build_armor_scene(ship, no_overlays(), filter)), 6U)
      << "the bow group is off and the 0.05 mm plate is hidden; a true entry shows";
  // The filter holds pointers to the maps, so this change takes effect without building the filter
  // again.
  plates[{"Hull", "steel", 1}] = true;
  EXPECT_EQ(triangles_of(build_armor_scene(ship, no_overlays(), filter)), 8U);

  // With Show Hidden on and nothing flagged, no mesh is uploaded at all.
  const std::vector<mx::InteractiveArmorMesh> plain = {mesh_of({{.corners = flat(0, 0, 1, 1)}})};
  EXPECT_TRUE(build_armor_scene(ship_of(plain), no_overlays(), {false, true, nullptr, nullptr}).armor.empty());
}

TEST(ArmorScene, ArmorVerticesCarryOpacityAndThePlacement) {
  std::vector<mx::InteractiveArmorMesh> meshes = {mesh_of({{.corners = flat(0, 0, 1, 1)}})};
  // Just the first vertex gets a normal along z, because one pointing up would not tell a turned
  // normal from a wrong axis as clearly.
  meshes[0].normals[0] = {0, 0, 1};
  // Placed 10 up and turned a quarter about x: its normal (0, 0, 1) becomes (0, -1, 0).
  meshes[0].mount = mx::MountInfo{{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 10, 0, 1}};
  ArmorSceneOptions options = no_overlays();
  // The vertex colours carry an alpha of 0.8, and the expected alpha is exactly 0.4: the opacity
  // replaces the stored value and does not multiply it, which would give 0.32.
  options.armor_opacity = 0.4F;
  const ArmorScene scene = build_armor_scene(ship_of(meshes), options, {});
  ASSERT_EQ(scene.armor.size(), 1U);
  const auto& v = scene.armor[0].mesh.vertices;
  ASSERT_EQ(v.size(), 6U) << "three unshared vertices per triangle";
  EXPECT_EQ(v[0].position, (Vec3{0, 10, 0}));
  EXPECT_EQ(v[1].position, (Vec3{1, 10, 0}));
  // Corner (1, 0, 1) has its z turned into -y, giving (1, -1, 0), and is then raised by 10. Moving
  // first and turning afterwards would land elsewhere.
  EXPECT_EQ(v[2].position, (Vec3{1, 9, 0}));
  EXPECT_NEAR(v[0].normal[1], -1, 1e-6F);
  EXPECT_EQ(v[0].color, (Vec4{0.2F, 0.4F, 0.6F, 0.4F}));
  EXPECT_EQ(scene.armor[0].mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
}

TEST(ArmorScene, BrokenTrianglesAreSkipped) {
  std::vector<mx::InteractiveArmorMesh> meshes = {
      mesh_of({{.corners = flat(0, 0, 1, 1)}, {.corners = flat(2, 0, 3, 1)}})};
  // Indices 3 to 5 belong to triangle 1, so this spoils that triangle and no other.
  meshes[0].indices[4] = 99;    // the second triangle names a vertex past the list
  meshes[0].plates.pop_back();  // and the last triangle has no record
  // Vertices from 2 on now have no normal and none has a colour. Neither makes a triangle broken,
  // so triangles 0 and 2 must survive.
  meshes[0].normals.resize(2);
  meshes[0].colors.clear();
  ArmorSceneOptions options;
  // With gaps on and plate edges on by default, the edge passes meet the same damaged mesh as the
  // armor.
  options.show_gaps = true;
  const ArmorScene scene = build_armor_scene(ship_of(meshes), options, {});
  ASSERT_EQ(scene.armor.size(), 1U);
  EXPECT_EQ(scene.armor[0].source_triangles, (std::vector<std::uint32_t>{0, 2}));
  // The stored normals pointed up, so the downward one can only come from the triangle's own
  // corners.
  EXPECT_EQ(scene.armor[0].mesh.vertices[2].normal, (Vec3{0, -1, 0})) << "a missing normal takes the face's";
}

TEST(ArmorScene, PlateEdgesShowWherePlatesChangeOrFold) {
  // Two quads sharing the edge x = 1; the second folded up by the given angle about that edge.
  const auto pair = [](float degrees, QuadSpec second) {
    // Corners 0 and 3 stay on the edge x = 1, exactly on two corners of the first quad, while the
    // other two swing around it. At 0 degrees c = 1 and s = 0, which continues the first quad flat
    // to x = 2.
    const float a = degrees * std::numbers::pi_v<float> / 180;
    const float c = std::cos(a), s = std::sin(a);
    second.corners = {Vec3{1, 0, 0}, Vec3{1 + c, s, 0}, Vec3{1 + c, s, 1}, Vec3{1, 0, 1}};
    return std::vector<mx::InteractiveArmorMesh>{mesh_of({{.corners = flat(0, 0, 1, 1)}, second})};
  };
  ArmorSceneOptions options = no_overlays();
  options.show_plate_edges = true;
  // The two quads have 6 outer edges; their two diagonals and the shared edge are the inner ones.
  struct Case {
    const char* name;
    std::vector<mx::InteractiveArmorMesh> meshes;
    std::size_t edges;
  };
  // The diagonals are not drawn, as both their sides belong to one flat plate, so a count of 7
  // means that the shared edge was added. The fold limit lies between 44 and 47 degrees. Thickness
  // is compared in tenths: 25.1 gives 251 against 250, while 25.04 still gives 250.
  const Case cases[] = {
      {"flat, same plate", pair(0, {}), 6},
      {"folded 44 degrees", pair(44, {}), 6},
      {"folded 47 degrees", pair(47, {}), 7},
      {"other zone", pair(0, {.zone = "Bow"}), 7},
      {"other material", pair(0, {.material = "cast"}), 7},
      {"other tenths", pair(0, {.thickness = 25.1F}), 7},
      {"same tenths", pair(0, {.thickness = 25.04F}), 6},
  };
  for (const Case& c : cases) {
    const ArmorScene scene = build_armor_scene(ship_of(c.meshes), options, {});
    EXPECT_EQ(edges_of(scene.plate_edges), c.edges) << c.name;
  }

  // Hiding the second plate opens the shared edge: still drawn, now as an open edge of the first.
  const auto meshes = pair(0, {.thickness = 30});
  // 30 mm is 300 tenths in the key. The hidden quad takes its three outer edges with it, so the 4
  // edges left are those of the first quad.
  PlateVisibility hidden{{{"Hull", "steel", 300}, false}};
  const ArmorScene scene = build_armor_scene(ship_of(meshes), options, {false, false, nullptr, &hidden});
  EXPECT_EQ(edges_of(scene.plate_edges), 4U);
  EXPECT_EQ(triangles_of(scene), 2U);
}

TEST(ArmorScene, EdgeQuadsLieAcrossTheEdgeLiftedBothWays) {
  const std::vector<mx::InteractiveArmorMesh> meshes = {mesh_of({{.corners = flat(0, 0, 1, 1)}})};
  ArmorSceneOptions options = no_overlays();
  options.show_plate_edges = true;
  const ArmorScene scene = build_armor_scene(ship_of(meshes), options, {});
  // Every vertex is 0.003 off its edge within the plane and 0.005 above or below it.
  for (std::size_t q = 0; q < scene.plate_edges.vertices.size(); q += 4) {
    const auto& quad = scene.plate_edges.vertices;
    const float lift = quad[q].position[1];
    EXPECT_NEAR(std::abs(lift), 0.005F, 1e-6F);
    // The normal points to the side the quad was lifted to, and all four of its vertices share
    // that height.
    EXPECT_EQ(quad[q].normal, (Vec3{0, lift > 0 ? 1.0F : -1.0F, 0}));
    for (int k = 1; k < 4; ++k) EXPECT_EQ(quad[q + k].position[1], lift);
    EXPECT_EQ(quad[q].color, (Vec4{0, 0, 0, 1}));
  }
  const auto& i = scene.plate_edges.indices;
  // The second triangle is 1, 3, 2, so the vertices run in a zigzag across the line and not around
  // its outline.
  EXPECT_EQ(std::vector<std::uint32_t>(i.begin(), i.begin() + 6), (std::vector<std::uint32_t>{0, 1, 2, 1, 3, 2}));
}

TEST(ArmorScene, GapsAreShortOpenEdgesFarFromOthers) {
  ArmorSceneOptions options = no_overlays();
  options.show_gaps = true;
  struct Case {
    const char* name;
    std::array<Vec3, 4> corners;
    std::size_t gaps;
  };
  // An edge has to be at most 5 long and its midpoint clear of other open edges. On the 4 x 4
  // plate adjacent edges touch at the corners, but the midpoints are 2 away. On the strip the long
  // sides are 0.1 apart, and each short end has its midpoint 0.05 from both long sides, so all
  // four drop out.
  const Case cases[] = {
      {"4 x 4 plate", flat(0, 0, 4, 4), 4},
      {"10 x 10 plate: edges over 5", flat(0, 0, 10, 10), 0},
      {"4 x 0.1 strip: sides too close", flat(0, 0, 4, 0.1F), 0},
  };
  for (const Case& c : cases) {
    const std::vector<mx::InteractiveArmorMesh> meshes = {mesh_of({{.corners = c.corners}})};
    const ArmorScene scene = build_armor_scene(ship_of(meshes), options, {});
    EXPECT_EQ(scene.gap_edge_count, c.gaps) << c.name;
    EXPECT_EQ(edges_of(scene.gaps), c.gaps) << c.name;
  }
  const std::vector<mx::InteractiveArmorMesh> meshes = {mesh_of({{.corners = flat(0, 0, 4, 4)}})};
  // The same plate gave 4 gaps above; with the option off the count stays 0 as well, not just the
  // drawn mesh.
  options.show_gaps = false;
  EXPECT_EQ(build_armor_scene(ship_of(meshes), options, {}).gap_edge_count, 0U);
}

TEST(ArmorScene, GapIsolationOfSingleCandidates) {
  const GapEdge lone{0, {0, 0, 0}, {1, 0, 0}};
  // The candidate is itself in the list and must not count as its own neighbour, or nothing would
  // ever be isolated.
  EXPECT_TRUE(gap_edge_is_isolated(lone, {lone}, 0.0144F));
  // The limit is a squared distance: 0.0144 is 0.12 squared. A neighbour 0.10 away gives 0.01 and
  // is too close, one 0.13 away gives 0.0169 and is far enough.
  const std::vector<GapEdge> close = {lone, {1, {0, 0.10F, 0}, {1, 0.10F, 0}}};
  const std::vector<GapEdge> apart = {lone, {1, {0, 0.13F, 0}, {1, 0.13F, 0}}};
  EXPECT_FALSE(gap_edge_is_isolated(lone, close, 0.0144F));
  EXPECT_TRUE(gap_edge_is_isolated(lone, apart, 0.0144F));
  EXPECT_EQ(isolated_gap_edges(close, 0.0144F), (std::vector<bool>{false, false}));
  EXPECT_EQ(isolated_gap_edges(apart, 0.0144F), (std::vector<bool>{true, true}));
  // A long segment passing near the midpoint counts, wherever its ends lie.
  const std::vector<GapEdge> long_neighbour = {lone, {1, {-2, 0.11F, 0}, {0.9F, 0.11F, 0}}};
  // The rule is not symmetric, because it measures from the midpoint of the edge in question. The
  // midpoint of the lone edge, x = 0.5, is 0.11 from the long segment, but the long segment's
  // midpoint, x = -0.55, is over half a unit from the lone edge.
  EXPECT_EQ(isolated_gap_edges(long_neighbour, 0.0144F), (std::vector<bool>{false, true}));
}

// The grid gives what the plain rule gives, on random segments laid around a lattice where many lie
// just inside or outside reach of each other.
TEST(ArmorScene, GapIsolationOnAGridEqualsTheBruteForceRule) {
  // A fixed seed repeats the same segments on every run with the same standard library, so a
  // failing round can be reproduced.
  std::mt19937 random(45);
  std::uniform_real_distribution<float> jitter(-0.08F, 0.08F);
  std::uniform_real_distribution<float> length(0.0F, 1.2F);
  std::uniform_int_distribution<int> axis(0, 2);
  for (int round = 0; round < 20; ++round) {
    std::vector<GapEdge> candidates;
    for (int x = 0; x < 8; ++x) {
      for (int z = 0; z < 8; ++z) {
        // Starts are 0.2 apart and each moves by up to 0.08, so along an axis neighbours end up
        // 0.04 to 0.36 apart, on both sides of the 0.12 reach.
        const Vec3 a{x * 0.2F + jitter(random), jitter(random), z * 0.2F + jitter(random)};
        Vec3 b = a;
        b[static_cast<std::size_t>(axis(random))] += length(random);
        // In rounds 0, 5, 10 and 15 the eight segments of one lattice column are stretched by 4
        // units, so that a segment spans many grid cells and must be found from each of them.
        if (round % 5 == 0 && x == 3) b[0] += 4.0F;  // some long ones across many cells
        candidates.push_back({candidates.size(), a, b});
      }
    }
    std::vector<bool> brute;
    // Compares each candidate with the full list, which is slow but plain enough to serve as the
    // reference.
    for (const GapEdge& c : candidates) brute.push_back(gap_edge_is_isolated(c, candidates, 0.0144F));
    EXPECT_EQ(isolated_gap_edges(candidates, 0.0144F), brute) << "round " << round;
  }
}

TEST(ArmorScene, SegmentsWithSidesAndLineSegments) {
  LineMesh mesh;
  // The first quad widens along y and the second along z, each by half of 0.2 to either side of
  // the line. A crossed pair stays visible when one quad is seen edge-on.
  push_segment_with_sides(mesh, {0, 0, 0}, {2, 0, 0}, {1, 0, 0, 1}, {0, 1, 0}, {0, 0, 1}, 0.2F);
  ASSERT_EQ(mesh.vertices.size(), 8U);
  EXPECT_EQ(mesh.vertices[0].position, (Vec3{0, -0.1F, 0}));
  EXPECT_EQ(mesh.vertices[2].position, (Vec3{2, 0.1F, 0}));
  EXPECT_EQ(mesh.vertices[5].position, (Vec3{0, 0, 0.1F}));
  for (const auto& v : mesh.vertices) EXPECT_EQ(v.normal, (Vec3{0, 1, 0}));
  EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
  // Both ends are equal, so there is no direction to build sides from, and the mesh keeps its 8
  // vertices.
  push_line_segment_3d(mesh, {1, 1, 1}, {1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1});
  EXPECT_EQ(mesh.vertices.size(), 8U) << "a zero length adds nothing";
}

TEST(ArmorScene, WaterlineAndShipCentre) {
  const std::vector<mx::InteractiveArmorMesh> none;
  ArmorSceneShip ship = ship_of(none);
  // The box is 100 long in x and 30 in z, centred at z = 5. The plane reaches 2.25 times each size
  // from the centre: 225 in x and 67.5 in z.
  ship.bounds_min = {-50, -5, -10};
  ship.bounds_max = {50, 15, 20};
  // The offset lifts the centre marker but not the waterline, which stays at y = 0.
  ship.vertical_offset = 0.5F;
  ArmorSceneOptions options;
  options.waterline_opacity = 0.25F;
  options.show_ship_center = true;
  const ArmorScene scene = build_armor_scene(ship, options, {});
  ASSERT_EQ(scene.waterline.vertices.size(), 4U);
  EXPECT_EQ(scene.waterline.vertices[0].position, (Vec3{-225, 0, 5 - 67.5F}));
  EXPECT_EQ(scene.waterline.vertices[2].position, (Vec3{225, 0, 5 + 67.5F}));
  EXPECT_EQ(scene.waterline.vertices[1].color, (Vec4{0.1F, 0.4F, 0.8F, 0.25F}));
  EXPECT_EQ(scene.waterline.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
  // Arms of half-length 0.05 x 100 through the model's origin at the offset height.
  ASSERT_EQ(scene.ship_center.vertices.size(), 24U);
  EXPECT_NEAR(scene.ship_center.vertices[0].position[0], -5, 1e-5F);
  EXPECT_NEAR(scene.ship_center.vertices[2].position[0], 5, 1e-5F);
  EXPECT_NEAR(scene.ship_center.vertices[0].position[1], 0.5F, 0.02F);
  EXPECT_EQ(scene.ship_center.vertices[0].color, (Vec4{1, 0.85F, 0.1F, 1}));

  // For a box of size 1 the rule gives 0.05 x 1 = 0.05, which is raised to the smallest arm of
  // 0.2.
  ship.bounds_min = {0, 0, 0};
  ship.bounds_max = {1, 1, 1};
  const ArmorScene small = build_armor_scene(ship, options, {});
  EXPECT_NEAR(small.ship_center.vertices[2].position[0], 0.2F, 1e-5F) << "the arms have a floor";
  options.show_waterline = false;
  options.show_ship_center = false;
  const ArmorScene bare = build_armor_scene(ship, options, {});
  EXPECT_TRUE(bare.waterline.empty());
  EXPECT_TRUE(bare.ship_center.empty());
}

CameraConfig camera(std::string group, std::string tags, bool with_outer) {
  gp::CameraTrajectory trajectory;
  trajectory.tags = std::move(tags);
  // Each pair holds the value at FOV minimum and then at FOV maximum, so halfway the inner ellipse
  // has height 15 and semi-axes 150 and 100.
  trajectory.pos_center = {{{0, 10, 0}, {0, 20, 0}}};
  trajectory.semi_axes = {{{100, 50}, {200, 150}}};
  if (with_outer) trajectory.outer = gp::Trajectory{{{{0, 30, 0}, {0, 40, 0}}}, {{{300, 250}, {400, 350}}}, false};
  return {std::move(group), std::move(trajectory)};
}

TEST(ArmorScene, CameraRingsFollowTheWeaponGroup) {
  const std::vector<mx::InteractiveArmorMesh> none;
  const std::vector<CameraConfig> cameras = {camera("Torpedo", "", true), camera("Artillery", "T", false),
                                             camera("Artillery", "", true)};
  ArmorSceneShip ship = ship_of(none);
  ship.cameras = cameras;
  // The offset is kept out of the label's y and added when the ring is drawn: the minimum ring
  // reads 11.00 and its mesh lies at 13.
  ship.vertical_offset = 2;
  ArmorSceneOptions options = no_overlays();
  options.show_camera_rings = true;
  options.show_zoom_path = true;
  options.zoom_path_max_fov = true;
  options.camera_height = 0.5F;
  options.camera_fov = 0.5F;

  // A group that no camera has leaves both lists empty, though rings and zoom paths are switched
  // on.
  options.weapon_group = "Depth charges";
  ArmorScene scene = build_armor_scene(ship, options, {});
  EXPECT_TRUE(scene.camera_rings.empty());
  EXPECT_TRUE(scene.camera_ring_meshes.empty());

  // The first Artillery entry: no outer ellipse, three rings, no zoom path; T raises them by 1.
  options.weapon_group = "Artillery";
  scene = build_armor_scene(ship, options, {});
  // The later Artillery entry has an outer ellipse and would give six rings, so three show that
  // the first match wins. Its current ring is halfway, at 15, plus 1 for T.
  ASSERT_EQ(scene.camera_rings.size(), 3U);
  ASSERT_EQ(scene.camera_ring_meshes.size(), 3U);
  EXPECT_EQ(scene.camera_rings[0].label, "Artillery inner (current FOV)\ny 16.00  semiH 150.00  semiV 100.00");
  EXPECT_EQ(scene.camera_rings[1].label, "Artillery inner (FOV min)\ny 11.00  semiH 100.00  semiV 50.00");
  EXPECT_EQ(scene.camera_rings[2].label, "Artillery inner (FOV max)\ny 21.00  semiH 200.00  semiV 150.00");
  EXPECT_EQ(scene.camera_rings[0].vertical_offset, 2);
  // 96 segments, plus three centre arms and a drop line on the current ring.
  EXPECT_EQ(scene.camera_ring_meshes[0].vertices.size(), (96U + 4U) * 8U);
  EXPECT_EQ(scene.camera_ring_meshes[1].vertices.size(), 96U * 8U);
  EXPECT_NEAR(scene.camera_ring_meshes[1].vertices[0].position[1], 13, 0.02F) << "centre y + offset";
  EXPECT_EQ(scene.camera_ring_meshes[1].vertices[0].color, (Vec4{0, 0.9F, 1, 0.25F}));

  // Torpedo: six rings and two zoom paths of 24 segments each.
  options.weapon_group = "Torpedo";
  // Beyond the range of 0 to 1 on purpose: the value is held at 1, so the current ring gets the
  // size of the maximum ring.
  options.camera_fov = 1.5F;
  scene = build_armor_scene(ship, options, {});
  ASSERT_EQ(scene.camera_rings.size(), 6U);
  // The zoom paths follow the six rings as meshes 6 and 7 and have no entry in camera_rings, so
  // the two lists differ in length here.
  ASSERT_EQ(scene.camera_ring_meshes.size(), 8U);
  EXPECT_EQ(scene.camera_rings[3].label.substr(0, 29), "Torpedo outer (current FOV)\ny");
  EXPECT_EQ(scene.camera_rings[0].semi_x, scene.camera_rings[2].semi_x) << "a FOV of 1.5 lies on FOV max";
  EXPECT_EQ(scene.camera_ring_meshes[6].vertices.size(), 24U * 8U);
  EXPECT_EQ(scene.camera_ring_meshes[7].vertices.size(), 24U * 8U);
  EXPECT_EQ(scene.camera_ring_meshes[6].vertices[0].color, (Vec4{0, 0.9F, 1, 0.85F}));
  // The second path is fainter, 0.5 against 0.85, which still tells the two apart.
  EXPECT_EQ(scene.camera_ring_meshes[7].vertices[2].color, (Vec4{1, 0.6F, 0.1F, 0.5F}));
  EXPECT_EQ(scene.camera_ring_meshes[6].vertices[0].position, scene.camera_ring_meshes[7].vertices[0].position)
      << "with the FOV at its maximum both paths lie on the same place";
}

TEST(ArmorScene, PlateTablesLeadBackToTheRecords) {
  const std::vector<mx::InteractiveArmorMesh> meshes = {
      mesh_of({{.corners = flat(0, 0, 1, 1)}}),
      mesh_of({{.thickness = 0.01F, .corners = flat(0, 0, 1, 1)}, {.zone = "Bow", .corners = flat(2, 0, 3, 1)}})};
  // Each table holds the uploaded mesh's id, its source mesh and the source triangle for each
  // drawn one. The 0.01 mm quad is not drawn, so mesh 11 begins at source triangle 2 and its
  // triangle 1 leads to record 3.
  const std::vector<PlateTable> tables = {{10, 0, {0, 1}}, {11, 1, {2, 3}}, {12, 7, {0}}};
  // Addresses are compared, so the result must be the record within the source mesh itself and not
  // a copy.
  EXPECT_EQ(plate_at(tables, meshes, 11, 1), &meshes[1].plates[3]);
  EXPECT_EQ(plate_at(tables, meshes, 10, 0), &meshes[0].plates[0]);
  EXPECT_EQ(plate_at(tables, meshes, 11, 2), nullptr) << "past the table";
  EXPECT_EQ(plate_at(tables, meshes, 12, 0), nullptr) << "a source mesh that is gone";
  EXPECT_EQ(plate_at(tables, meshes, 99, 0), nullptr) << "not armor";
}

}  // namespace
