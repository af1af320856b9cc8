/*
 * Paints one draw command at a time and compares the resulting shapes, their geometry, colours and
 * textures, with values worked out from the view. The fixture owns the icon maps, the repaint flag
 * and the output list, and the paint inputs point at them, so a test sets up a case by changing
 * fixture members and then calls paint. Expected sizes use zs() where something grows with the
 * map's zoom and s() where it follows the window scale alone.
 */
#include "qh_collab_ui/draw_commands/painter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace qh_collab_ui {
namespace {

using Cmd = DrawCommand;
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A view at zoom 2 and scale 1.5 (zs = 3) with pan and margins, so that mixing s and zs shows.
struct MapKinds : ::testing::Test {
  FakeTextMeasurer measurer;
  // Painters set this but paint() does not reset it, so a test that expects no request clears it
  // first.
  bool repaint = false;
  IconMap ships, outlines, planes, buildings, consumables, powerups;
  PaintInputs in;
  ShapeList out;

  // The inputs hold addresses of fixture members. Tests can fill a map after this, or set its
  // pointer to null to paint without that set of icons.
  MapKinds() {
    in.view.origin = {100, 50};
    in.view.pan = {10, 20};
    in.view.scale = 1.5F;
    in.view.zoom = 2.0F;
    in.view.header_height = 32;
    in.view.columns_width = 768;
    in.ctx = PaintContext{&measurer, 0.0, &repaint};
    in.icons.ship_icons = &ships;
    in.icons.ship_outlines = &outlines;
    in.icons.plane_icons = &planes;
    in.icons.building_icons = &buildings;
    in.icons.consumable_icons = &consumables;
    in.icons.powerup_icons = &powerups;
  }
  float s() const { return in.view.scale; }
  float zs() const { return in.view.zoomed_scale(); }
  // Expected points go through the view's own transform, so tests can state positions in map
  // units.
  Point at(float x, float y) const { return in.view.map_to_screen(Point{x, y}); }
  // Clears the old shapes, so positions in out start at 0 for each command. References into out
  // and vertex spans from an earlier paint must not be used afterwards.
  void paint(const DrawCommand& c) {
    out.clear();
    paint_draw_commands(c, in, out);
  }
  template <class T>
  std::vector<T> all() const {
    // Returns copies in paint order. A copied MeshShape still needs out for its vertices, so they
    // have to be read before the next paint.
    std::vector<T> found;
    for (const auto& shape : out.shapes())
      if (const auto* t = std::get_if<T>(&shape)) found.push_back(*t);
    return found;
  }
  // Icons are told apart by texture id, which makes the list of ids a record of which icons were
  // drawn and in what order.
  std::vector<std::uint64_t> mesh_textures() const {
    std::vector<std::uint64_t> ids;
    for (const auto& m : all<MeshShape>()) ids.push_back(m.texture.id);
    return ids;
  }
};

TEST_F(MapKinds, ShotsTorpedoesAndSmokeScaleByTheRightFactor) {
  const Rgb c{200, 100, 40};
  paint(Cmd::ShellHead{{10, 20}, c});
  // The radius is 1.25 * 1.5 = 1.875 pixels and ignores the zoom. The torpedo dot further down
  // does follow it: 2 * 3 = 6.
  EXPECT_EQ(std::get<CircleShape>(out[0]),
            (CircleShape{at(10, 20), 1.25F * s(), Color32::from_rgba_unmultiplied(200, 100, 40, 102), 0, {}}));
  paint(Cmd::ShellHeadFaded{{10, 20}, c});
  EXPECT_EQ(std::get<CircleShape>(out[0]).fill, Color32::from_rgba_unmultiplied(200, 100, 40, 63));
  paint(Cmd::ShellTracerFaded{{0, 0}, {5, 5}, c});
  EXPECT_EQ(std::get<SegmentShape>(out[0]),
            (SegmentShape{at(0, 0), at(5, 5), s(), Color32::from_rgba_unmultiplied(200, 100, 40, 63)}));
  paint(Cmd::TorpedoDot{{1, 2}, c});
  EXPECT_EQ(std::get<CircleShape>(out[0]), (CircleShape{at(1, 2), 2 * zs(), Color32::opaque(200, 100, 40), 0, {}}));
  paint(Cmd::SmokePuff{{1, 2}, 30, 0.5F, c});
  // The puff's size is a distance on the map, so 30 becomes 90 pixels. Its opacity of 0.5 gives
  // 127.5, cut to 127.
  EXPECT_EQ(std::get<CircleShape>(out[0]).radius, 30 * zs());
  EXPECT_EQ(std::get<CircleShape>(out[0]).fill.a, 127);
  // An opacity that is not a number gives alpha 0, not whatever a raw conversion makes of it.
  paint(Cmd::SmokePuff{{1, 2}, 30, kNan, c});
  EXPECT_EQ(std::get<CircleShape>(out[0]).fill, Color32::transparent());
}

TEST_F(MapKinds, ShipIconLookUpFallsBackFromSuffixToNameToAuxiliary) {
  struct Case {
    std::vector<std::string> present;  // ship icon names in the map, texture id = position + 1
    std::optional<std::string> name;
    bool own = false;
    std::uint8_t visibility = 0;
    std::uint64_t expected = 0;  // 0: no icon
  };
  // The order is name with suffix, plain name, Auxiliary with suffix, plain Auxiliary. Visibility
  // 1 asks for _invisible even on the own ship, so _self applies just to the visible one. Names
  // are case-sensitive: "cruiser" doesn't serve "Cruiser", and the plain Auxiliary is used.
  const std::vector<Case> cases{
      {{"Cruiser_invisible", "Cruiser", "Auxiliary_invisible", "Cruiser_self"}, "Cruiser", true, 1, 1},
      {{"Cruiser", "Auxiliary_invisible", "Cruiser_self"}, "Cruiser", true, 1, 1},
      {{"Auxiliary_invisible", "Cruiser_self", "Auxiliary_self"}, "Cruiser", true, 1, 1},
      {{"Cruiser_self", "Cruiser"}, "Cruiser", true, 0, 1},
      {{"cruiser", "Auxiliary"}, "Cruiser", false, 0, 2},
      {{"Cruiser", "Auxiliary", "Auxiliary_self"}, std::nullopt, true, 0, 3},
      {{"Cruiser"}, std::nullopt, false, 0, 0},
  };
  for (const auto& c : cases) {
    ships.clear();
    // Ids start at 1, which leaves 0 free to mean that no icon is expected.
    for (std::size_t i = 0; i < c.present.size(); ++i) ships[c.present[i]] = TextureRef{i + 1, 32, 32};
    Cmd::ShipIcon ship;
    ship.icon_key = c.name;
    ship.is_self = c.own;
    ship.visibility = c.visibility;
    paint(ship);
    const auto expected = c.expected == 0 ? std::vector<std::uint64_t>{} : std::vector<std::uint64_t>{c.expected};
    EXPECT_EQ(mesh_textures(), expected) << c.name.value_or("(none)") << " own " << c.own << " vis " << +c.visibility;
  }
}

TEST_F(MapKinds, ShipOutlinesUseTheIconKeyAndNeverTheFallback) {
  ships = {{"Auxiliary", {1, 32, 32}}, {"Destroyer", {2, 32, 32}}};
  outlines = {{"Destroyer", {10, 36, 36}}, {"Auxiliary", {11, 36, 36}}};
  Cmd::ShipIcon ship;
  ship.icon_key = "Destroyer";
  ship.outline = true;
  ship.red_outline = true;
  // Turning the icon moves its corners, so the size is checked further down by a corner's distance
  // from the centre.
  ship.heading = 0.3F;
  ship.pos = {100, 100};
  paint(ship);
  // Both outlines are drawn before the icon so that they show around it: white, then red, then the
  // ship itself.
  ASSERT_EQ(mesh_textures(), (std::vector<std::uint64_t>{10, 10, 2}));
  const auto meshes = all<MeshShape>();
  EXPECT_EQ(out.vertices(meshes[0])[0].color, kWhite);
  EXPECT_EQ(out.vertices(meshes[1])[0].color, Color32::opaque(255, 0, 0));
  // The outline's side is 22 * zs: its diagonal from the centre.
  const Point v = out.vertices(meshes[0])[0].pos;
  const Point c = at(100, 100);
  // Half the side is 11 * 3 = 33, so the corner lies about 46.7 pixels from the centre.
  EXPECT_NEAR(std::hypot(v.x - c.x, v.y - c.y), 11 * zs() * std::numbers::sqrt2_v<float>, 1e-3);

  // Without a key the ship falls back to Auxiliary, but no outline is drawn although the outline
  // map has an Auxiliary too.
  ship.icon_key.reset();
  paint(ship);
  EXPECT_EQ(mesh_textures(), (std::vector<std::uint64_t>{1}));
}

TEST_F(MapKinds, ShipTintCarriesTheOpacityAndLabelsFollowTheOptions) {
  ships = {{"Auxiliary", {1, 32, 32}}};
  Cmd::ShipIcon ship;
  ship.player_name = "Player";
  ship.ship_name = "Ship";
  ship.label_colour = Rgb{0, 200, 0};
  ship.tint = Rgb{100, 150, 200};
  ship.opacity = 0.0F;
  // The first flag keeps the player's name and the second drops the ship's. As the one line left,
  // the player's name takes the label colour instead of white.
  in.labels = LabelOptions{true, false, true, true};
  paint(ship);
  const auto meshes = all<MeshShape>();
  ASSERT_EQ(meshes.size(), 1U);
  // Opacity 0 still adds the mesh, but with transparent vertices.
  EXPECT_EQ(out.vertices(meshes[0])[0].color, Color32::transparent());
  const auto texts = all<TextShape>();
  ASSERT_EQ(texts.size(), 2U);  // shadow and the one line
  EXPECT_EQ(out.text(texts[1]), "Player");
  EXPECT_EQ(texts[1].color, Color32::opaque(0, 200, 0));
  EXPECT_EQ(texts[1].font.size, 10 * zs());

  // A NaN opacity counts as transparent. Without a tint the icon is white, as the last paint with
  // opacity 1 shows.
  ship.opacity = kNan;
  ship.tint.reset();
  in.labels = LabelOptions{false, false, true, true};
  paint(ship);
  EXPECT_EQ(out.vertices(all<MeshShape>()[0])[0].color, Color32::transparent());
  EXPECT_TRUE(all<TextShape>().empty());
  ship.opacity = 1.0F;
  paint(ship);
  EXPECT_EQ(out.vertices(all<MeshShape>()[0])[0].color, kWhite);
}

TEST_F(MapKinds, HealthBarFillIsClampedAndNanDrawsNone) {
  struct Case {
    float fraction;
    std::optional<float> fill_width;  // in zs
  };
  // The full bar is 20 units, 60 pixels here, so 0.25 gives 5 units or 15 pixels. Too large and
  // infinite fractions stop at the full bar; zero, negative and NaN leave just the background.
  const std::vector<Case> cases{{1.5F, 20.0F}, {1.0F, 20.0F}, {0.25F, 5.0F}, {0.0F, {}},
                                {-2.0F, {}},   {kNan, {}},    {kInf, 20.0F}};
  for (const auto& c : cases) {
    paint(Cmd::HealthBar{{50, 60}, 7, c.fraction, 0.5F, Rgb{0, 255, 0}, Rgb{10, 10, 10}});
    const auto rects = all<RectShape>();
    ASSERT_EQ(rects.size(), c.fill_width ? 2U : 1U) << c.fraction;
    const Point p = at(50, 60);
    // The background doesn't depend on the fraction: 10 units to either side and from 10 to 13
    // units below the ship.
    EXPECT_EQ(rects[0].rect, (ScreenRect{{p.x - 10 * zs(), p.y + 10 * zs()}, {p.x + 10 * zs(), p.y + 13 * zs()}}));
    EXPECT_EQ(rects[0].fill, Color32::from_rgba_unmultiplied(10, 10, 10, 127));
    if (c.fill_width) {
      EXPECT_FLOAT_EQ(rects[1].rect.width(), *c.fill_width * zs()) << c.fraction;
      EXPECT_EQ(rects[1].fill, Color32::opaque(0, 255, 0));
    }
  }
}

TEST_F(MapKinds, DeadShipFallsBackToARedCrossAndNamesOnlyWhenAsked) {
  Cmd::DeadShipIcon dead;
  dead.icon_key = "Battleship";
  dead.is_self = true;
  dead.pos = {10, 10};
  dead.player_name = "P";
  // The own ship takes _dead_self and another ship _dead, even though both are present. A Cruiser
  // has no icon of its own here and gets Auxiliary_dead.
  ships = {{"Battleship_dead_self", {1, 1, 1}}, {"Battleship_dead", {2, 1, 1}}, {"Auxiliary_dead", {3, 1, 1}}};
  paint(dead);
  EXPECT_EQ(mesh_textures(), (std::vector<std::uint64_t>{1}));
  dead.is_self = false;
  paint(dead);
  EXPECT_EQ(mesh_textures(), (std::vector<std::uint64_t>{2}));
  dead.icon_key = "Cruiser";
  paint(dead);
  EXPECT_EQ(mesh_textures(), (std::vector<std::uint64_t>{3}));

  ships.clear();
  in.labels.dead_ship_names = false;
  paint(dead);
  const auto cross = all<SegmentShape>();
  ASSERT_EQ(cross.size(), 2U);
  // Two shapes in total, so the names are really off and the cross is all there is.
  EXPECT_EQ(out.size(), 2U);
  const Point c = at(10, 10);
  // The arms grow with the zoom, 6 * 3 = 18 pixels each way, while the stroke stays at 2 * 1.5 =
  // 3.
  const float d = 6 * zs();
  const Color32 red = Color32::opaque(255, 0, 0);
  EXPECT_EQ(cross[0], (SegmentShape{{c.x - d, c.y - d}, {c.x + d, c.y + d}, 2 * s(), red}));
  EXPECT_EQ(cross[1], (SegmentShape{{c.x + d, c.y - d}, {c.x - d, c.y + d}, 2 * s(), red}));
  in.labels.dead_ship_names = true;
  paint(dead);
  EXPECT_EQ(all<TextShape>().size(), 2U);
}

TEST_F(MapKinds, CapturePieFollowsTheProgressAndNeverExceedsSixtyFourSegments) {
  struct Case {
    float progress;
    std::uint32_t triangles;  // 0: no pie
  };
  // A full circle is 64 triangles. Progress 0.01 makes 0.64 of one and still draws one, while
  // 0.001 makes 0.064 and draws none. The large and infinite values must stop at 64, or the vertex
  // count would grow without bound.
  const std::vector<Case> cases{{0.01F, 1}, {0.5F, 32},  {1.0F, 64}, {1e9F, 64}, {kInf, 64},
                                {kNan, 0},  {0.001F, 0}, {0.0F, 0},  {-5.0F, 0}};
  for (const auto& c : cases) {
    Cmd::CapturePointCircle zone;
    zone.centre = {100, 100};
    zone.radius = 20;
    zone.fill_alpha = 0.95F;
    zone.progress = c.progress;
    zone.progress_colour = Rgb{0, 0, 255};
    zone.colour = Rgb{255, 255, 255};
    paint(zone);
    const auto meshes = all<MeshShape>();
    ASSERT_EQ(meshes.size(), c.triangles == 0 ? 0U : 1U) << c.progress;
    const auto rings = all<CircleShape>();
    ASSERT_EQ(rings.size(), 2U);
    // The outer ring takes the capturer's colour when a pie is drawn and otherwise keeps the
    // zone's own, here white.
    EXPECT_EQ(rings[1].stroke, c.triangles == 0 ? kWhite : Color32::opaque(0, 0, 255)) << c.progress;
    if (c.triangles == 0) continue;
    const auto& pie = meshes[0];
    EXPECT_EQ(pie.index_count, 3 * c.triangles) << c.progress;
    // The centre plus one rim vertex more than there are triangles, as neighbours share a rim
    // vertex.
    EXPECT_EQ(pie.vertex_count, c.triangles + 2) << c.progress;
    const auto v = out.vertices(pie);
    const Point centre = at(100, 100);
    const float r = 20 * zs();
    EXPECT_EQ(v[0].pos, centre);
    // Opacity 0.95 + 0.1 is clamped to 1.
    EXPECT_EQ(v[0].color, Color32::opaque(0, 0, 255));
    // The first rim vertex is at the top of the circle.
    EXPECT_NEAR(v[1].pos.x, centre.x, 1e-3);
    EXPECT_NEAR(v[1].pos.y, centre.y - r, 1e-3);
    const auto idx = out.indices(pie);
    EXPECT_EQ((std::vector<std::uint32_t>(idx.begin(), idx.begin() + 3)), (std::vector<std::uint32_t>{0, 1, 2}));
  }
  // The full pie closes at the top; a quarter ends to the right of the centre (clockwise on screen).
  Cmd::CapturePointCircle zone;
  zone.centre = {100, 100};
  zone.radius = 20;
  zone.progress_colour = Rgb{0, 0, 255};
  for (const auto& [progress, end] : {std::pair{1.0F, Point{0, -1}}, std::pair{0.25F, Point{1, 0}}}) {
    zone.progress = progress;
    paint(zone);
    // The last vertex is where the pie ends. At progress 0.25 that is 60 pixels to the right of
    // the centre, at the centre's height.
    const auto v = out.vertices(all<MeshShape>()[0]);
    const Point centre = at(100, 100);
    EXPECT_NEAR(v.back().pos.x, centre.x + end.x * 20 * zs(), 1e-3) << progress;
    EXPECT_NEAR(v.back().pos.y, centre.y + end.y * 20 * zs(), 1e-3) << progress;
  }
}

TEST_F(MapKinds, CaptureZoneWithoutCapturerKeepsItsColourAndCentresItsLabel) {
  Cmd::CapturePointCircle zone;
  zone.label = "AB";
  zone.centre = {0, 0};
  zone.radius = 10;
  // Progress alone is not enough: with no progress colour set there is no pie, and the ring keeps
  // the zone's colour.
  zone.progress = 0.5F;
  zone.colour = Rgb{10, 20, 30};
  paint(zone);
  EXPECT_TRUE(all<MeshShape>().empty());
  EXPECT_EQ(all<CircleShape>()[1].stroke, Color32::opaque(10, 20, 30));
  EXPECT_EQ(all<CircleShape>()[1].stroke_width, 1.5F * s());
  const auto texts = all<TextShape>();
  ASSERT_EQ(texts.size(), 1U);
  // "AB" is 2 * 0.5 * 16.5 = 16.5 wide in the fake measurer, the same as the font size, so
  // centring subtracts half the size on both axes.
  const float size = 11 * s();
  EXPECT_EQ(texts[0].pos, (Point{at(0, 0).x - size / 2, at(0, 0).y - size / 2}));
  zone.label.clear();
  paint(zone);
  EXPECT_TRUE(all<TextShape>().empty());
}

TEST_F(MapKinds, CameraDirectionAngleIsCounterClockwiseWithYUp) {
  const Rgb c{200, 100, 0};
  // A quarter turn points up on screen. Screen y grows downwards, so the end lies 10 * 3 = 30
  // pixels above the start.
  paint(Cmd::DirectionLine{{100, 100}, 1, std::numbers::pi_v<float> / 2, 10, c});
  auto line = std::get<SegmentShape>(out[0]);
  EXPECT_NEAR(line.b.x, line.a.x, 1e-3);
  EXPECT_NEAR(line.b.y, line.a.y - 10 * zs(), 1e-3);
  // The channels are stored as given beside alpha 180 and not scaled by it, unlike colours made
  // with from_rgba_unmultiplied.
  EXPECT_EQ(line.color, Color32::premultiplied(200, 100, 0, 180));
  paint(Cmd::DirectionLine{{100, 100}, 1, 0.0F, 10, c});
  line = std::get<SegmentShape>(out[0]);
  EXPECT_NEAR(line.b.x, line.a.x + 10 * zs(), 1e-3);
  EXPECT_NEAR(line.b.y, line.a.y, 1e-3);
}

TEST_F(MapKinds, BuildingIconOrItsDot) {
  buildings = {{"radar_enemy", {5, 16, 16}}};
  struct Case {
    std::uint8_t kind, relation, state;
    std::optional<float> dot_radius;  // in zs; none: the icon
  };
  // The first case alone has its icon. Kinds 255 and 9 have no name, and relation 0 asks for an
  // icon the map lacks, so these become dots. State 0 makes the dot smaller, 1.5 units instead of
  // 2.
  const std::vector<Case> cases{{4, 1, 1, {}}, {255, 1, 1, 2.0F}, {255, 1, 0, 1.5F}, {4, 0, 1, 2.0F}, {9, 1, 1, 2.0F}};
  for (const auto& c : cases) {
    paint(Cmd::BuildingIcon{{30, 30}, Rgb{1, 2, 3}, c.kind, c.relation, c.state});
    ASSERT_EQ(out.size(), 1U);
    if (c.dot_radius) {
      const auto dot = std::get<CircleShape>(out[0]);
      EXPECT_EQ(dot.radius, *c.dot_radius * zs()) << +c.kind;
      EXPECT_EQ(dot.fill, Color32::opaque(1, 2, 3));
    } else {
      const auto& m = std::get<MeshShape>(out[0]);
      EXPECT_EQ(m.texture.id, 5U);
      // The corner lies 9 units from the centre, so the icon is 18 units wide whatever its
      // texture's size.
      EXPECT_EQ(out.vertices(m)[0].pos, (Point{at(30, 30).x - 9 * zs(), at(30, 30).y - 9 * zs()}));
    }
  }
}

TEST_F(MapKinds, PlaneIconSizedByItsTextureOrAYellowDot) {
  planes = {{"fighter_ally", {4, 10, 6}}};
  Cmd::PlaneIcon plane;
  plane.icon_key = "fighter_ally";
  plane.pos = {20, 20};
  plane.player_name = "P";
  paint(plane);
  const MeshShape m = all<MeshShape>().at(0);
  const Point c = at(20, 20);
  // Unlike buildings, planes are drawn at their texture's size times zs: half of 10 by 6 is 5 by 3
  // units.
  EXPECT_EQ(out.vertices(m)[3].pos, (Point{c.x + 5 * zs(), c.y + 3 * zs()}));
  EXPECT_EQ(all<TextShape>().size(), 2U);
  plane.icon_key = "bomber_ally";
  paint(plane);
  EXPECT_EQ(all<CircleShape>().at(0), (CircleShape{c, 3 * zs(), Color32::opaque(255, 255, 0), 0, {}}));
  // The name, with its shadow, is drawn even when the icon is replaced by the dot.
  EXPECT_EQ(all<TextShape>().size(), 2U);
}

TEST_F(MapKinds, ConsumableZonePulsesAndAsksForRepaintsUnlessActive) {
  in.ctx.time = 1.0 / 6.0;  // a quarter cycle at 1.5 per second: the pulse is at its top
  paint(Cmd::ConsumableRange{{10, 10}, 1, 10, 0.2F, Rgb{1, 2, 3}, 0});
  EXPECT_TRUE(repaint);
  auto circles = all<CircleShape>();
  ASSERT_EQ(circles.size(), 2U);
  // State 0 shows a fixed red and ignores the command's own colour; state 1 does the same with
  // green. At the top of the pulse the alpha is 127 and the ring 4 * s wide.
  EXPECT_EQ(circles[0].fill, Color32::from_rgba_unmultiplied(230, 30, 30, 127));
  EXPECT_FLOAT_EQ(circles[1].stroke_width, 4 * s());
  EXPECT_EQ(circles[1].stroke, Color32::opaque(230, 30, 30));

  repaint = false;
  // 0.5 * 1.5 = 0.75 of a cycle, the lowest point of a sine. There the alpha is back at the given
  // 0.2, which is 51, and the ring is 2 * s wide.
  in.ctx.time = 0.5;  // three quarters: the pulse is at its bottom
  paint(Cmd::ConsumableRange{{10, 10}, 1, 10, 0.2F, Rgb{1, 2, 3}, 1});
  EXPECT_TRUE(repaint);
  circles = all<CircleShape>();
  EXPECT_EQ(circles[0].fill, Color32::from_rgba_unmultiplied(30, 200, 60, 51));
  EXPECT_NEAR(circles[1].stroke_width, 2 * s(), 1e-4);

  repaint = false;
  paint(Cmd::ConsumableRange{{10, 10}, 1, 10, 0.2F, Rgb{1, 2, 3}, 2});
  // State 2 doesn't change with time, so no further frame is needed. The other states would freeze
  // without the request.
  EXPECT_FALSE(repaint);
  circles = all<CircleShape>();
  EXPECT_EQ(circles[0].fill, Color32::from_rgba_unmultiplied(1, 2, 3, 51));
  EXPECT_EQ(circles[1].stroke, Color32::from_rgba_unmultiplied(1, 2, 3, 127));
  EXPECT_EQ(circles[1].stroke_width, 2 * s());
}

TEST_F(MapKinds, ZoneCirclesAndMarkers) {
  paint(Cmd::ZoneDisc{{0, 0}, 10});
  auto circles = all<CircleShape>();
  ASSERT_EQ(circles.size(), 2U);
  EXPECT_EQ(circles[0].fill, Color32::from_rgba_unmultiplied(100, 100, 120, 40));
  EXPECT_EQ(circles[1].stroke, Color32::from_rgba_unmultiplied(120, 120, 150, 80));
  EXPECT_EQ(circles[1].stroke_width, s());

  paint(Cmd::PatrolZoneDisc{9, {0, 0}, 10, 1.0F, Rgb{5, 6, 7}});
  EXPECT_EQ(std::get<CircleShape>(out[0]), (CircleShape{at(0, 0), 10 * zs(), Color32::opaque(5, 6, 7), 0, {}}));

  powerups = {{"speed", {8, 16, 16}}};
  paint(Cmd::BuffZoneCircle{std::string("speed"), {0, 0}, 10, 0.0F, Rgb{5, 6, 7}});
  // The rim keeps its own alpha, so a zone with fill opacity 0 can still be seen.
  EXPECT_EQ(all<CircleShape>().at(1).stroke, Color32::from_rgba_unmultiplied(5, 6, 7, 153));
  EXPECT_EQ(mesh_textures(), (std::vector<std::uint64_t>{8}));
  paint(Cmd::BuffZoneCircle{std::string("armour"), {0, 0}, 10, 0.0F, Rgb{5, 6, 7}});
  // An unknown powerup leaves the two circles and puts nothing in place of the icon.
  EXPECT_EQ(out.size(), 2U);

  // Each point becomes one dot in its own colour, without lines between them.
  paint(Cmd::Trail{{{1, 1, Rgb{1, 1, 1}}, {2, 2, Rgb{2, 2, 2}}}, std::nullopt, 0});
  circles = all<CircleShape>();
  ASSERT_EQ(circles.size(), 2U);
  EXPECT_EQ(circles[1], (CircleShape{at(2, 2), 1.5F * zs(), Color32::opaque(2, 2, 2), 0, {}}));
}

TEST_F(MapKinds, ConsumableRowKeepsThePlaceOfAMissingIcon) {
  consumables = {{"a", {1, 8, 8}}, {"c", {3, 8, 8}}};
  Cmd::ConsumableIcons row;
  // "b" has no icon, yet its place stays empty and "c" does not move up.
  row.icon_keys = {"a", "b", "c"};
  row.pos = {50, 50};
  paint(row);
  ASSERT_EQ(mesh_textures(), (std::vector<std::uint64_t>{1, 3}));
  const auto meshes = all<MeshShape>();
  const float side = 16 * zs();
  const Point a = at(50, 50);
  // Three icons and two gaps of zs, centred under the anchor.
  const float x0 = a.x - (3 * side + 2 * zs()) / 2 + side / 2;
  EXPECT_FLOAT_EQ(out.vertices(meshes[0])[0].pos.x, x0 - side / 2);
  // Two steps of 48 + 3 pixels from the first icon. The first centre is 51 pixels left of the
  // anchor and the last 51 right of it, so the row stays centred even with the gap.
  EXPECT_FLOAT_EQ(out.vertices(meshes[1])[0].pos.x, x0 + 2 * (side + zs()) - side / 2);
  EXPECT_FLOAT_EQ(out.vertices(meshes[0])[0].pos.y, a.y + 23 * zs() - side / 2);
  row.has_health_bar = true;
  paint(row);
  // The row moves down by 3 units, the height of the health bar.
  EXPECT_FLOAT_EQ(out.vertices(all<MeshShape>()[0])[0].pos.y, a.y + 26 * zs() - side / 2);
  in.icons.consumable_icons = nullptr;
  paint(row);
  EXPECT_TRUE(out.empty());
}

TEST_F(MapKinds, RangeCircleLabelsShareThePassesPlacedList) {
  // The list outlives single paints, as paint() doesn't clear it. That is how the second circle
  // knows where the first label is.
  std::vector<ScreenRect> placed;
  in.placed_labels = &placed;
  Cmd::RangeCircle range;
  range.label = std::string("12 km");
  range.centre = {200, 200};
  range.radius = 40.0F;
  range.alpha = 1.0F;
  range.colour = Rgb{9, 8, 7};
  paint(range);
  const auto rings = all<CircleShape>();
  ASSERT_EQ(rings.size(), 1U);
  EXPECT_EQ(rings[0].center, at(200, 200));
  EXPECT_EQ(rings[0].radius, 40 * zs());
  EXPECT_EQ(rings[0].stroke, Color32::opaque(9, 8, 7));
  paint(range);
  ASSERT_EQ(placed.size(), 2U);
  // The second label moves off the first.
  EXPECT_NE(placed[0], placed[1]);
  range.label.reset();
  // A circle without a label reserves no room in the list.
  paint(range);
  EXPECT_EQ(placed.size(), 2U);
  EXPECT_TRUE(all<TextShape>().empty());
}

TEST_F(MapKinds, BuffCountersPackFromBothEndsAndSkipUnknownIcons) {
  powerups = {{"dmg", {1, 16, 16}}, {"spd", {2, 16, 16}}};
  Cmd::BuffPanel panel;
  // Both sides mix known icons with counts that show no number, 1 and 0. "unknown" takes no room
  // at all, unlike a missing icon in the consumable row.
  panel.left = {{"dmg", 12}, {"unknown", 5}, {"spd", 1}};
  panel.right = {{"spd", 3}, {"dmg", 0}};
  paint(panel);
  // The panel is fixed to the window, so s applies and not zs: icons are 24 pixels wide, "12" is
  // 15 and "3" is 7.5.
  const float side = 16 * s();
  const float y = in.view.origin.y + 32 * s();
  const float digits = 2 * 0.5F * 10 * s();  // "12" in the fake measurer
  ASSERT_EQ(out.size(), 6U);
  // Left: dmg icon, "12", spd icon (count 1 has no number).
  const auto& dmg = std::get<MeshShape>(out[0]);
  EXPECT_EQ(out.vertices(dmg)[0].pos, (Point{in.view.origin.x + 4 * s(), y}));
  const auto& twelve = std::get<TextShape>(out[1]);
  EXPECT_EQ(out.text(twelve), "12");
  EXPECT_EQ(twelve.pos, (Point{in.view.origin.x + 4 * s() + side, y + 4 * s()}));
  EXPECT_EQ(twelve.color, kWhite);
  const auto& spd = std::get<MeshShape>(out[2]);
  // 100 + 6 + 24 + 15 + 3 = 148: margin, icon, number and a gap of 2 * s.
  EXPECT_FLOAT_EQ(out.vertices(spd)[0].pos.x, in.view.origin.x + 4 * s() + side + digits + 2 * s());
  // Right: "3" then the spd icon left of it, then the dmg icon without a number.
  const float right = in.view.origin.x + 768 * s() - 4 * s();
  const float three = 0.5F * 10 * s();
  EXPECT_EQ(out.text(std::get<TextShape>(out[3])), "3");
  EXPECT_FLOAT_EQ(std::get<TextShape>(out[3]).pos.x, right - three);
  EXPECT_FLOAT_EQ(out.vertices(std::get<MeshShape>(out[4]))[0].pos.x, right - three - side);
  // The right side fills inwards from 1246: the number takes 7.5, the two icons 48 and the gap 3,
  // which puts the last icon at 1187.5.
  EXPECT_FLOAT_EQ(out.vertices(std::get<MeshShape>(out[5]))[0].pos.x, right - three - 2 * side - 2 * s());
  in.icons.powerup_icons = nullptr;
  paint(panel);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace qh_collab_ui
