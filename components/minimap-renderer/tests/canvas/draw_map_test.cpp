// Map-space marks, icons and overlays, checked at chosen pixels of small frames.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "../../src/canvas/draw_variants.hpp"
#include "draw_test_support.hpp"
#include "qh_test_log/capture.hpp"

namespace {

using namespace draw_test;

// Draws one or a few map instructions on a MapOnly canvas and compares chosen pixels with an exact
// colour, the blank map or an empty frame. Positions are worked out in map pixels, and kTop is
// added to y when the frame is read. Marks and icons are mostly pure red, green or blue, so one
// pixel tells which part covers it. The ship tests share a table row, an icon builder and a
// checker that must agree on the order of the keys. The range label tests read label rectangles
// instead of pixels.
constexpr std::int64_t kTop = 32;  // the map area's first row in a MapOnly frame
constexpr Colour kRed{255, 0, 0};
constexpr Colour kGreen{0, 255, 0};
constexpr Colour kBlue{0, 0, 255};

// Instructions hold an Rgb while pixels are compared as a Colour, so the test constants are
// converted on their way into an instruction.
Rgb rgb(Colour c) { return {c[0], c[1], c[2]}; }

TEST(MapMarks, HealthBarFillsRoundedFractionOverItsBackground) {
  struct Case {
    float fraction;
    std::int64_t filled;  // of 20 pixels at zoom 1
  };
  // Fractions outside 0 to 1 are clamped: 1.7 fills all 20 pixels and -0.3 none. 0.52 * 20 = 10.4
  // rounds to 10, the same as 0.5.
  const std::array<Case, 6> cases{{{1.0f, 20}, {0.0f, 0}, {1.7f, 20}, {-0.3f, 0}, {0.52f, 10}, {0.5f, 10}}};
  auto canvas = make_canvas();
  for (const auto& c : cases) {
    DrawCommand::HealthBar bar{{200, 200}, 1, c.fraction, 1.0f, rgb(kGreen), rgb(kRed)};
    const auto image = render(canvas, {bar});
    // left 190, top 210, 3 rows high.
    for (std::int64_t x = 190; x < 210; ++x)
      for (std::int64_t y = 210; y < 213; ++y)
        ASSERT_EQ(pixel(image, x, kTop + y), x < 190 + c.filled ? kGreen : kRed) << c.fraction << " at " << x;
    // The pixels just left, right and below are blank, which pins the bar to exactly 20 x 3. One
    // pixel more on any of these sides would show red or green here.
    EXPECT_EQ(pixel(image, 189, kTop + 211), kMapBlank);
    EXPECT_EQ(pixel(image, 210, kTop + 211), kMapBlank);
    EXPECT_EQ(pixel(image, 200, kTop + 213), kMapBlank);
  }
  // A NaN fraction draws no bar at all, not even the background, so the area round the bar equals
  // that of an empty frame.
  DrawCommand::HealthBar unknown{{200, 200}, 1, std::numeric_limits<float>::quiet_NaN(), 1.0f, rgb(kGreen), rgb(kRed)};
  EXPECT_FALSE(box_differs(render(canvas, {unknown}), render(canvas, {}), 185, kTop + 205, 30, 12));
}

TEST(MapMarks, ZoomScalesPositionsAndSizesButPanShiftsThem) {
  auto canvas = make_canvas();
  // The view holds pan x, pan y and zoom. Pan is subtracted after scaling: x is 100 * 2 - 20 = 180
  // and y is 100 * 2 - 0 = 200. Were the pan scaled too, x would come out at 160.
  canvas.set_view({20, 0, 2});
  DrawCommand::HealthBar bar{{100, 100}, 1, 0.5f, 1.0f, rgb(kGreen), rgb(kRed)};
  const auto image = render(canvas, {bar});
  // Mapped to (180, 200); 40 x 6 from (160, 220), half filled.
  EXPECT_EQ(pixel(image, 160, kTop + 220), kGreen);
  EXPECT_EQ(pixel(image, 179, kTop + 225), kGreen);
  EXPECT_EQ(pixel(image, 180, kTop + 225), kRed);
  EXPECT_EQ(pixel(image, 199, kTop + 220), kRed);
  EXPECT_EQ(pixel(image, 200, kTop + 220), kMapBlank);
  EXPECT_EQ(pixel(image, 170, kTop + 226), kMapBlank);

  // The radius of 10 becomes 20 at zoom 2. Pixels 17 and 23 from the centre lie on either side of
  // that edge with room to spare, so smoothing of the edge cannot decide the result.
  DrawCommand::ZoneDisc disc{{100, 100}, 10};
  const auto zoned = render(canvas, {disc});
  EXPECT_NE(pixel(zoned, 180 + 17, kTop + 200), kMapBlank);
  EXPECT_EQ(pixel(zoned, 180 + 23, kTop + 200), kMapBlank);
}

TEST(MapMarks, CapturePointWedgeGrowsClockwiseFromTwelve) {
  struct Case {
    float progress;
    bool colour_given;
    bool right_half, left_half;
  };
  const std::array<Case, 7> cases{{{0.001f, true, false, false},
                                   {0.5f, true, true, false},
                                   {1.0f, true, true, true},
                                   {1.0f, false, false, false},
                                   {std::numeric_limits<float>::quiet_NaN(), true, false, false},
                                   // Wild values from a peer draw the full disc without a huge path.
                                   {1e30f, true, true, true},
                                   {std::numeric_limits<float>::infinity(), true, true, true}}};
  auto canvas = make_canvas();
  for (const auto& c : cases) {
    DrawCommand::CapturePointCircle point{"A", std::nullopt, {300, 300}, std::nullopt,
                                          40,  0.95f,        c.progress, rgb(kBlue)};
    // With no progress colour a full progress still draws no wedge, which is what the fourth case
    // expects.
    if (c.colour_given) point.progress_colour = rgb(kRed);
    const auto image = render(canvas, {point});
    // fill_alpha 0.95 + 0.1 is clamped to 1: the wedge is opaque.
    EXPECT_EQ(pixel(image, 325, kTop + 290) == kRed, c.right_half) << c.progress;
    // Clockwise from twelve, the three sampled pixels lie at about 68, 121 and 239 degrees. A
    // progress of 0.5 sweeps 180 degrees and so reaches the first two but not the third, while
    // 0.001 sweeps under half a degree and reaches none.
    EXPECT_EQ(pixel(image, 325, kTop + 315) == kRed, c.right_half) << c.progress;
    EXPECT_EQ(pixel(image, 275, kTop + 315) == kRed, c.left_half) << c.progress;
  }
}

TEST(MapMarks, CapturePointIconReplacesItsLabel) {
  auto canvas = make_canvas();
  // A fill alpha of 0 leaves the disc invisible. The counted box reaches at most about 21 pixels
  // from the centre, well inside the ring at radius 30, so only the label or the icon can change
  // its pixels.
  DrawCommand::CapturePointCircle labelled{"A", std::nullopt, {350, 350}, std::nullopt, 30, 0.0f, 0.0f, rgb(kBlue)};
  auto with_icon = labelled;
  with_icon.icon = solid_icon(4, 4, kGreen);
  const auto label_image = render(canvas, {labelled});
  const auto icon_image = render(canvas, {with_icon});
  std::int64_t label_pixels = 0, icon_pixels = 0;
  for (std::int64_t y = 335; y < 365; ++y)
    for (std::int64_t x = 335; x < 365; ++x) {
      label_pixels += pixel(label_image, x, kTop + y) != kMapBlank;
      icon_pixels += pixel(icon_image, x, kTop + y) != kMapBlank;
    }
  // 4 x 4 = 16: the icon is drawn at its own size, and a letter left beside it would raise the
  // count.
  EXPECT_EQ(icon_pixels, 16);
  EXPECT_EQ(pixel(icon_image, 350, kTop + 350), kGreen);
  EXPECT_GT(label_pixels, 20);
  // White letter over a black shadow.
  bool white = false;
  for (std::int64_t y = 335; y < 365; ++y)
    for (std::int64_t x = 335; x < 365; ++x) white = white || pixel(label_image, x, kTop + y) == Colour{255, 255, 255};
  EXPECT_TRUE(white);
}

TEST(MapMarks, DirectionLineAngleIsCounterClockwiseWithYUp) {
  auto canvas = make_canvas();
  struct Case {
    float angle;
    std::int64_t ex, ey;  // a pixel near the end
    std::int64_t ox, oy;  // the mirrored pixel, untouched
  };
  const float half_pi = std::numbers::pi_v<float> / 2;
  for (const auto& c : {Case{0, 420, 400, 380, 400}, Case{half_pi, 400, 380, 400, 420}}) {
    // The half-pixel centre runs the line through the middle of a pixel row or column. Both
    // sampled pixels are 20 away from the centre, one along the line of length 30 and one
    // opposite. At half pi the line goes to smaller y, which is up in the image.
    DrawCommand::DirectionLine line{{400.5f, 400.5f}, 1, c.angle, 30, rgb(kRed)};
    const auto image = render(canvas, {line});
    EXPECT_NE(pixel(image, c.ex, kTop + c.ey), kMapBlank) << c.angle;
    EXPECT_EQ(pixel(image, c.ox, kTop + c.oy), kMapBlank) << c.angle;
  }
}

TEST(MapMarks, BuffZoneWithoutItsIconStillDrawsDiscAndRing) {
  CanvasIcons icons;
  icons.powerup_icons.emplace("speed", solid_icon(4, 4, kGreen));
  auto canvas = make_canvas(PanelLayout::MapOnly, std::move(icons));
  // An alpha of 1 makes the disc opaque, so its pixels can be compared with pure blue.
  DrawCommand::BuffZoneCircle zone{"speed", {350, 350}, 20, 1.0f, rgb(kBlue)};
  EXPECT_EQ(pixel(render(canvas, {zone}), 350, kTop + 350), kGreen);
  zone.icon_key = "missing";
  const auto image = render(canvas, {zone});
  EXPECT_EQ(pixel(image, 350, kTop + 350), kBlue);
  // Ten pixels out is beyond the 4 x 4 icon but inside the radius of 20, so this pixel belongs to
  // the disc whether or not an icon is drawn.
  EXPECT_EQ(pixel(image, 360, kTop + 350), kBlue);
}

// One row of a fallback table: the icons the canvas is given, the ship to draw, and the key that
// must win. An empty `expected` means that nothing may be drawn.
struct KeyCase {
  std::vector<std::string> present;
  std::optional<std::string> icon_key;
  bool is_self;
  std::uint8_t visibility;
  std::optional<std::string> expected;  // the key whose image shows
};

// Each present key gets its own solid colour; the colour at the ship's centre tells which key was used.
Colour colour_of(std::size_t index) { return {static_cast<std::uint8_t>(40 + 50 * index), 200, 10}; }

// A key's place in the list decides its colour, and expect_key turns the expected key's place back
// into that colour. Both must therefore be given the same list in the same order.
CanvasIcons ship_icons_for(const std::vector<std::string>& keys) {
  CanvasIcons icons;
  for (std::size_t i = 0; i < keys.size(); ++i) icons.ship_icons.emplace(keys[i], solid_icon(8, 8, colour_of(i)));
  return icons;
}

void expect_key(const KeyCase& c, const RgbImage& image) {
  const auto centre = pixel(image, 400, kTop + 400);
  if (!c.expected) {
    // With no key expected, the whole 80 x 80 box round the ship is compared with an empty frame,
    // so a stray name label fails the test as well as a stray icon.
    auto empty = make_canvas();
    EXPECT_FALSE(box_differs(image, render(empty, {}), 360, kTop + 360, 80, 80));
    return;
  }
  // An expected key that is not in `present` gives an index one past the end, whose colour no icon
  // has, so a mistyped row fails instead of passing unnoticed.
  const auto index = std::find(c.present.begin(), c.present.end(), *c.expected) - c.present.begin();
  EXPECT_EQ(centre, colour_of(static_cast<std::size_t>(index))) << *c.expected;
}

TEST(ShipIcons, LiveShipKeyFallsBackInOrder) {
  // The ship's own type is tried before Auxiliary, and within a type the key with a suffix before
  // the plain one. A visibility other than 0 asks for `_invisible` ahead of `_self`, even for the
  // own ship. A ship without a type goes straight to Auxiliary, and another type's icon is never
  // borrowed.
  const std::vector<KeyCase> cases{
      {{"Cruiser_self", "Cruiser", "Auxiliary_self"}, "Cruiser", true, 0, "Cruiser_self"},
      {{"Cruiser", "Auxiliary_self"}, "Cruiser", true, 0, "Cruiser"},
      {{"Auxiliary_self", "Auxiliary"}, "Cruiser", true, 0, "Auxiliary_self"},
      {{"Cruiser_invisible", "Cruiser_self", "Cruiser"}, "Cruiser", true, 2, "Cruiser_invisible"},
      {{"Cruiser_self", "Auxiliary_invisible"}, "Cruiser", true, 1, "Auxiliary_invisible"},
      {{"Cruiser", "Auxiliary"}, std::nullopt, false, 0, "Auxiliary"},
      {{"Cruiser"}, std::nullopt, false, 0, std::nullopt},
      {{"Destroyer"}, "Cruiser", false, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    // The icons are handed over when the canvas is made, so each row needs a canvas of its own.
    auto canvas = make_canvas(PanelLayout::MapOnly, ship_icons_for(c.present));
    DrawCommand::ShipIcon ship;
    ship.icon_key = c.icon_key;
    ship.pos = {400, 400};
    ship.heading = std::numbers::pi_v<float> / 2;
    ship.is_self = c.is_self;
    ship.visibility = c.visibility;
    // Labels never show without an icon.
    if (!c.expected) ship.player_name = "Alice";
    expect_key(c, render(canvas, {ship}));
  }
}

TEST(ShipIcons, SunkShipKeyFallsBackInOrder) {
  // The own sunk ship tries Destroyer_dead_self, then the plain Destroyer, then
  // Auxiliary_dead_self. Destroyer_dead is passed over in the second row although it is present,
  // and the last row shows that another player's ship does not take a `_self` icon.
  const std::vector<KeyCase> cases{
      {{"Destroyer_dead_self", "Destroyer", "Auxiliary_dead_self"}, "Destroyer", true, 0, "Destroyer_dead_self"},
      {{"Destroyer_dead", "Destroyer", "Auxiliary_dead_self"}, "Destroyer", true, 0, "Destroyer"},
      {{"Destroyer_dead_self", "Auxiliary_dead_self"}, "Destroyer", true, 0, "Destroyer_dead_self"},
      {{"Auxiliary_dead_self", "Auxiliary_dead"}, "Destroyer", true, 0, "Auxiliary_dead_self"},
      {{"Auxiliary_dead_self", "Auxiliary_dead"}, std::nullopt, false, 0, "Auxiliary_dead"},
      {{"Destroyer_dead_self"}, "Destroyer", false, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    auto canvas = make_canvas(PanelLayout::MapOnly, ship_icons_for(c.present));
    DrawCommand::DeadShipIcon ship;
    ship.icon_key = c.icon_key;
    ship.pos = {400, 400};
    ship.heading = std::numbers::pi_v<float> / 2;
    ship.is_self = c.is_self;
    expect_key(c, render(canvas, {ship}));
  }
}

TEST(ShipIcons, OutlinesGoUnderTheIconAtFullOpacity) {
  auto canvas = make_canvas(PanelLayout::MapOnly, ship_icons_for({"Cruiser"}));
  DrawCommand::ShipIcon ship;
  ship.icon_key = "Cruiser";
  ship.pos = {400, 400};
  // At this heading the square icon's edges follow the pixel grid, so the distance from icon to
  // outline can be counted in whole pixels.
  ship.heading = std::numbers::pi_v<float> / 2;
  ship.opacity = 0.2f;
  // The 8-pixel icon covers 396..403; its outline reaches two pixels further.
  EXPECT_EQ(pixel(render(canvas, {ship}), 405, kTop + 400), kMapBlank);
  ship.outline = true;
  // Were the outline faded like the icon, an opacity of 0.2 would leave four fifths of the map's
  // colour here.
  const auto gold = pixel(render(canvas, {ship}), 405, kTop + 400);
  EXPECT_GT(gold[0], 200);
  EXPECT_GT(gold[1], 150);
  EXPECT_LT(gold[2], 60);
  // Both flags are now set, and red wins. The check cannot pass for the gold above: with green
  // over 150, twice green is more than 255.
  ship.red_outline = true;
  const auto red = pixel(render(canvas, {ship}), 405, kTop + 400);
  EXPECT_GT(red[0], 2 * red[1]);
  // The faded icon lets the map show through.
  EXPECT_NE(pixel(render(canvas, {ship}), 400, kTop + 400), colour_of(0));
}

TEST(ShipIcons, BuildingsUseTheirKindAndRelationOrADot) {
  CanvasIcons icons;
  icons.building_icons.emplace("radar_enemy", solid_icon(6, 6, kGreen));
  icons.building_icons.emplace("tower_suppressed_neutral", solid_icon(6, 6, kBlue));
  auto canvas = make_canvas(PanelLayout::MapOnly, std::move(icons));
  struct Case {
    std::uint8_t kind, relation;
    Colour expected;
  };
  // The first two rows find their icons by kind and relation. The others have an unknown kind, or
  // a relation for which no icon is loaded, and fall back to a dot in the building's own colour.
  for (const auto& c :
       {Case{4, 1, kGreen}, Case{7, 6, kBlue}, Case{255, 1, kRed}, Case{4, 0, kRed}, Case{4, 9, kRed}}) {
    DrawCommand::BuildingIcon building{{400.5f, 400.5f}, rgb(kRed), c.kind, c.relation, 1};
    EXPECT_EQ(pixel(render(canvas, {building}), 400, kTop + 400), c.expected) << int(c.kind) << "/" << int(c.relation);
  }
}

TEST(ShipIcons, MissingPlaneIconIsLoggedAndSkipped) {
  CanvasIcons icons;
  icons.plane_icons.emplace("fighter_ally", solid_icon(6, 6, kGreen));
  auto canvas = make_canvas(PanelLayout::MapOnly, std::move(icons));
  qh_test::LogCapture log({"krev_minimap_renderer::drawing"});
  DrawCommand::PlaneIcon plane{"fighter_ally", "Alice", "Ship", 7, {400, 400}, 3};
  EXPECT_EQ(pixel(render(canvas, {plane}), 400, kTop + 400), kGreen);
  EXPECT_TRUE(log.events().empty());
  plane.icon_key = "bomber_enemy";
  // The same plane is drawn twice in one frame and must give two warnings: a missing icon is
  // reported at each drawing, not once per key.
  const auto image = render(canvas, {plane, plane});
  EXPECT_FALSE(box_differs(image, render(canvas, {}), 340, kTop + 360, 120, 60));
  const auto events = log.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].level, spdlog::level::warn);
  EXPECT_EQ(events[0].message, "Missing plane icon, skipping icon_key=bomber_enemy");
}

TEST(MapOverlays, ConsumableRowIsCentredUnderTheShipAndKeepsGaps) {
  CanvasIcons icons;
  icons.consumable_icons.emplace("a", solid_icon(28, 28, kRed));
  icons.consumable_icons.emplace("c", solid_icon(28, 28, kBlue));
  auto canvas = make_canvas(PanelLayout::MapOnly, std::move(icons));
  // The row starts at 300 - 86 / 2 = 257, so the first centre is 257 + 14 = 271. The missing key
  // keeps its slot: without the gap two icons would be centred closer together and "c" would not
  // reach 329.
  DrawCommand::ConsumableIcons row{{"a", "missing", "c"}, {300, 300}, 1, true, true};
  // s 28, g 1, total 86: centres at 271, 300, 329 on row 328.
  auto image = render(canvas, {row});
  EXPECT_EQ(pixel(image, 271, kTop + 328), kRed);
  EXPECT_EQ(pixel(image, 258, kTop + 315), kRed);
  EXPECT_EQ(pixel(image, 300, kTop + 328), kMapBlank);
  EXPECT_EQ(pixel(image, 329, kTop + 328), kBlue);
  // An icon of 28 centred on row 328 covers rows 314 to 341, so 313 is the first row above it.
  EXPECT_EQ(pixel(image, 271, kTop + 313), kMapBlank);
  row.has_health_bar = false;  // two pixels higher: 312..339
  image = render(canvas, {row});
  EXPECT_EQ(pixel(image, 271, kTop + 313), kRed);
  EXPECT_EQ(pixel(image, 271, kTop + 340), kMapBlank);
}

TEST(MapOverlays, RangeLabelTakesTheFirstFreeSpot) {
  // A 20 x 10 label round a ring of distance 50 from (100, 100).
  struct Case {
    std::vector<LabelRect> placed;
    LabelRect expected;
  };
  // Centred over the ring: x is 100 - 20 / 2 = 90, and the bottom edge rests at 100 - 50 = 50,
  // which puts the top at 40.
  const LabelRect above{90, 40, 20, 10};
  // The diagonal offset is 0.707 * 50, cut to 35. The label's lower left corner sits at (135, 65),
  // so its top is at 55.
  const LabelRect upper_right{135, 55, 20, 10};
  // An overlap of a single pixel is enough to reject a spot. In the last row one label covers the
  // whole surroundings of the ring, and the spot above is used anyway instead of the label being
  // dropped.
  const std::vector<Case> cases{
      {{}, above},
      {{above}, upper_right},
      // Touching the candidate's edge does not overlap it.
      {{{110, 40, 5, 10}, {70, 40, 20, 10}, {90, 50, 20, 5}, {90, 30, 20, 10}}, above},
      {{{91, 41, 1, 1}}, upper_right},
      {{{0, 0, 300, 300}}, above},
  };
  for (const auto& c : cases) {
    const auto got = place_range_label(c.placed, 100, 100, 50.0f, 20, 10);
    EXPECT_EQ(std::tie(got.x, got.y, got.width, got.height),
              std::tie(c.expected.x, c.expected.y, c.expected.width, c.expected.height));
  }
}

TEST(MapOverlays, RangeLabelsAvoidEarlierLabelsOfTheFrame) {
  auto canvas = make_canvas();
  DrawCommand::RangeCircle ring;
  ring.label = "9.9 km";
  ring.centre = {200, 200};
  ring.radius = 100;
  ring.alpha = 1;
  ring.colour = rgb(kRed);
  auto plain = ring;
  plain.label.reset();
  // The frame is built by hand because placed labels belong to one frame: clear() empties the list
  // and each labelled ring adds to it. The plain ring between the two adds nothing, hence two
  // entries from three instructions.
  canvas.clear();
  canvas.draw_command(ring);
  canvas.draw_command(plain);
  canvas.draw_command(ring);
  const auto& placed = canvas.placed_labels();
  ASSERT_EQ(placed.size(), 2u);
  // Above, standing three pixels beyond the ring.
  EXPECT_EQ(placed[0].y + placed[0].height, 200 - 103);
  EXPECT_EQ(placed[0].x, 200 - placed[0].width / 2);
  // Upper right, as the spot above is taken.
  EXPECT_EQ(placed[1].x, 200 + static_cast<std::int32_t>(0.707f * 103.0f));
  canvas.clear();
  EXPECT_TRUE(canvas.placed_labels().empty());
}

TEST(MapOverlays, TrailsAndShapesDrawInMapPixels) {
  auto canvas = make_canvas();
  DrawCommand::Trail trail{{{100.5f, 100.5f, rgb(kRed)}, {120.5f, 100.5f, rgb(kGreen)}}, std::nullopt, 1};
  // The second trail has no points and must be drawn without effect.
  auto image = render(canvas, {trail, DrawCommand::Trail{}});
  // Each end is held only to a strong channel of its own point's colour, which leaves room for
  // blending along the line.
  EXPECT_GT(pixel(image, 100, kTop + 100)[0], 200);
  EXPECT_GT(pixel(image, 120, kTop + 100)[1], 200);

  const Rgba opaque{rgb(kBlue), 255};
  DrawCommand::Shape square{{ShapeKind::Polygon{{{100, 100}, {140, 100}, {140, 140}, {100, 140}}, true}}, opaque, 1};
  DrawCommand::Shape disc{{ShapeKind::Circle{{500, 500}, 10, true}}, opaque, 1};
  DrawCommand::Shape invisible{{ShapeKind::Circle{{600, 500}, 10, true}}, {rgb(kRed), 0}, 1};
  // A polyline of one point has no segment, so nothing is drawn even at width 5.
  DrawCommand::Shape dot{{ShapeKind::Polyline{{{650, 500}}}}, opaque, 5};
  image = render(canvas, {square, disc, invisible, dot});
  EXPECT_EQ(pixel(image, 120, kTop + 120), kBlue);
  EXPECT_EQ(pixel(image, 500, kTop + 500), kBlue);
  const auto empty = render(canvas, {});
  EXPECT_FALSE(box_differs(image, empty, 585, kTop + 485, 30, 30));
  EXPECT_FALSE(box_differs(image, empty, 640, kTop + 490, 20, 20));

  DrawCommand::Shape ring{{ShapeKind::Circle{{500, 500}, 20, false}}, opaque, 2};
  // 500 * 2 - 500 = 500 keeps the centre in place while the radius doubles, so the ring crosses
  // row 500 at x 540. The centre stays blank because the circle is not filled.
  canvas.set_view({500, 500, 2});  // the stroke widens with zoom: 4 pixels wide at radius 40
  image = render(canvas, {ring});
  EXPECT_EQ(pixel(image, 540, kTop + 500), kBlue);
  EXPECT_EQ(pixel(image, 500, kTop + 500), kMapBlank);
}

}  // namespace
