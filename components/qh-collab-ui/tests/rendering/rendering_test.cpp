/*
 * Checks how annotations, their selection marks, measurement labels and tool previews are turned
 * into shapes, and how far a point lies from an annotation. Most tests draw into a fresh
 * ShapeList, compare the sequence of shape kinds as a string of letters, and then look at geometry
 * and colour of single shapes. Most use a view where one map unit is 3 pixels, or one where it is
 * 1, so expected values can be worked out by hand. Simplified strokes are compared with the full
 * line by distance, using a small grid for speed.
 */
#include "qh_collab_ui/rendering/rendering.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <string>

namespace qh_collab_ui {
namespace {

const FakeTextMeasurer kMeasurer;
const PaintContext kCtx{&kMeasurer};

// Screen = (10, 20) + 1.5 * (2 * map): one map unit is 3 pixels.
MapTransform view() {
  MapTransform t;
  t.origin = {10, 20};
  t.scale = 1.5F;
  t.zoom = 2.0F;
  t.header_height = 0.0F;
  return t;
}

// One letter per shape: Circle, Segment, Path, Rect, Text, Mesh.
std::string kinds(const ShapeList& list) {
  std::string s;
  // The letters are picked by the variant's index, so they must stay in the order of its
  // alternatives. A new alternative needs a letter at the same place.
  for (const auto& shape : list.shapes()) s += "CSPRTM"[shape.index()];
  return s;
}

template <class S>
std::vector<S> all(const ShapeList& list) {
  // Copies keep the paint order. Path points, vertices and text stay in the list, which is why
  // callers pass the copied shape back to it.
  std::vector<S> found;
  for (const auto& s : list.shapes()) {
    if (const auto* p = std::get_if<S>(&s)) found.push_back(*p);
  }
  return found;
}

// The texts painted in their own colour (the last of each nine-fold outlined text), in order.
std::vector<std::string> texts(const ShapeList& list) {
  // Every text shape gives an entry, so an outlined text appears nine times in a row. Its copy in
  // its own colour is the ninth: entry 8 for the first text, 17 for the second, 26 for the third.
  std::vector<std::string> out;
  for (const auto& t : all<TextShape>(list)) out.emplace_back(list.text(t));
  return out;
}

void expect_near(Point a, Point b, float tol = 1e-3F) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
}

constexpr AnnotationColor kYellow{255, 255, 0, 255};
constexpr AnnotationColor kBlue{0, 0, 255, 255};

TEST(MeasurementMarks, KilometresTicksAndNumbers) {
  MapTransform t;  // scale 1, zoom 2: zoom x scale 2
  t.zoom = 2.0F;
  // A header would shift the y values, so it is set to zero to put map (0, 0) at screen (0, 0).
  t.header_height = 0.0F;
  ShapeList out;
  draw_measurement_marks(kCtx, {0, 0}, {100, 0}, kYellow, 2.0F, t, 1200.0F, out);
  // Two end dots; nine ticks, an outlined number (9 texts) after the 4th and the 8th; the outlined label.
  EXPECT_EQ(kinds(out),
            "CC"
            "SSSS" +
                std::string(9, 'T') + "SSSS" + std::string(9, 'T') + "S" + std::string(9, 'T'));
  const auto dots = all<CircleShape>(out);
  EXPECT_EQ(dots[0].radius, 3.0F);  // 1.2 x width x scale is below the 3-pixel floor
  const auto ticks = all<SegmentShape>(out);
  ASSERT_EQ(ticks.size(), 9U);
  // 16.67 space units of 1200 are 10.67 map units, doubled by the zoom to 21.33 pixels.
  const float step = 16.666666F / 1200.0F * 768.0F * 2.0F;
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    SCOPED_TRACE(i);
    // The first tick stands one step away from the start, so ticks count from 1. Even ticks, the
    // whole kilometres, are twice as long as odd ones, and both lengths grow with the line's width
    // of 2.
    const int k = static_cast<int>(i) + 1;
    const float half = (k % 2 == 1 ? 3.0F : 6.0F) * 2.0F;
    expect_near(ticks[i].a, {k * step, half});
    expect_near(ticks[i].b, {k * step, -half});
    EXPECT_EQ(ticks[i].width, 1.2F);
    EXPECT_EQ(ticks[i].color, Color32::from_rgba_unmultiplied(255, 255, 0, 200));
  }
  const auto words = texts(out);
  EXPECT_EQ(words[8], "2");
  EXPECT_EQ(words[17], "4");
  // 9.375 half kilometres are 4.69 km, shown with one decimal.
  EXPECT_EQ(words[26], "4.7 km");
  const auto shapes = all<TextShape>(out);
  // Black outline on yellow; the number centred 4.5 + 12 + 4 below the 4th tick (font 9, "2" 4.5 wide).
  EXPECT_EQ(shapes[0].color, Color32::from_rgba_unmultiplied(0, 0, 0, 200));
  EXPECT_EQ(shapes[0].font, (FontId{FontFamily::Proportional, 9}));
  expect_near(shapes[8].pos, {4 * step - 2.25F, 20.5F - 4.5F});
  EXPECT_EQ(shapes[8].color, Color32::from_rgba_unmultiplied(255, 255, 0, 200));
  EXPECT_EQ(shapes[26].color, Color32::opaque(255, 255, 0));
  expect_near(shapes[26].pos, {206, 20.5F - 4.5F});  // left edge 6 past the end, centred on the offset line
}

TEST(MeasurementMarks, PixelsWithoutSpaceSizeAndNoTicksWithoutPositiveSize) {
  MapTransform t;
  t.header_height = 0.0F;
  ShapeList px;
  draw_measurement_marks(kCtx, {0, 0}, {0, 100}, kBlue, 1.0F, t, std::nullopt, px);
  // Without a space size there is no kilometre scale, so the ticks and their numbers are left out
  // and the label gives map units as pixels.
  EXPECT_EQ(kinds(px), "CC" + std::string(9, 'T'));
  EXPECT_EQ(all<CircleShape>(px)[0].radius, 3.0F);
  EXPECT_EQ(texts(px).back(), "100 px");
  const auto shapes = all<TextShape>(px);
  EXPECT_EQ(shapes[0].color, Color32::from_rgba_unmultiplied(255, 255, 255, 200));  // white on blue
  // Direction down: the label goes to the left side, vertically centred, and ends 6 short of the end
  // (dot 3, outline 1, half the gap 2) instead of running over the dot.
  expect_near(shapes.back().pos, {-6.0F - 27.0F, 100 - 4.5F});

  // A size of zero or less gives no usable tick step, so no ticks are drawn, but the distance is
  // still shown. For -5 it is about -0.02 km, which keeps its sign when rounded to "-0.0".
  for (const float size : {0.0F, -5.0F}) {
    ShapeList out;
    draw_measurement_marks(kCtx, {0, 0}, {100, 0}, kBlue, 1.0F, t, size, out);
    EXPECT_EQ(kinds(out), "CC" + std::string(9, 'T'));
    EXPECT_EQ(texts(out).back(), size == 0.0F ? "0.0 km" : "-0.0 km");
  }

  ShapeList tiny;
  // A length of 0.05 is too short for marks, so neither dots nor a label appear. The annotation
  // drawn below still paints its line.
  draw_measurement_marks(kCtx, {0, 0}, {0.05F, 0}, kBlue, 1.0F, t, 1200.0F, tiny);
  EXPECT_TRUE(tiny.empty());
  ShapeList annotation;
  // The list has the same name as the namespace. Name lookup in front of :: skips variables, so
  // annotation::Measurement still means the type.
  draw_annotation(kCtx, annotation::Measurement{{0, 0}, {0.05F, 0}, kBlue, 1.0F}, t, nullptr, 1200.0F, annotation);
  EXPECT_EQ(kinds(annotation), "S");
}

// Whichever way a measurement runs, its distance label keeps clear of the end dot it names.
TEST(MeasurementMarks, TheDistanceLabelNeverCoversTheEndDot) {
  MapTransform t;
  t.header_height = 0.0F;
  for (const std::optional<float> space : {std::optional<float>(1200.0F), std::optional<float>()}) {
    // Sixteen directions, 22.5 degrees apart, cover the axes, the diagonals and the angles
    // between, where the label moves from one side of the dot to another.
    for (int step = 0; step < 16; ++step) {
      const double angle = step * std::numbers::pi / 8.0;
      const MapPoint end{static_cast<float>(200 + 150 * std::cos(angle)), static_cast<float>(200 + 150 * std::sin(angle))};
      for (const float width : {1.0F, 6.0F}) {
        SCOPED_TRACE(testing::Message() << "angle " << step << "/16 pi, width " << width << (space ? " km" : " px"));
        ShapeList out;
        draw_measurement_marks(kCtx, {200, 200}, end, kYellow, width, t, space, out);
        // The start dot is drawn first, so index 1 is the end dot.
        const auto dot = all<CircleShape>(out).at(1);
        // The label is the last text drawn, and its last copy is the one in its own colour,
        // without the outline's offset.
        const auto label = all<TextShape>(out).back();
        const Point size = kMeasurer.measure(out.text(label), label.font);
        // The gap along x is zero where the dot's centre lies within the label's width, otherwise
        // the distance to the nearer edge; dy does the same for the height. Together they give the
        // distance from the centre to the nearest point of the label.
        const float dx = std::max({label.pos.x - dot.center.x, 0.0F, dot.center.x - (label.pos.x + size.x)});
        const float dy = std::max({label.pos.y - dot.center.y, 0.0F, dot.center.y - (label.pos.y + size.y)});
        // The extra pixel leaves room for the outline, whose copies reach one pixel beyond the
        // measured text.
        EXPECT_GT(std::hypot(dx, dy), dot.radius + 1.0F) << out.text(label);
      }
    }
  }
}

TEST(MeasurementMarks, DistanceLabelsMatchPythonFormatting) {
  // Rows from tests/rendering/gen_km_labels.py.
  struct Case {
    float length, space_size;
    const char* label;
  };
  // The distance is length / 768 * space size * 30 metres. For 100 and 1200 that is 156.25 units,
  // 4687.5 metres, shown as 4.7 km; a full map width of 768 at size 800 gives exactly 24.0.
  const Case cases[] = {
      {100.0F, 1200.0F, "4.7 km"},  {50.0F, 1600.0F, "3.1 km"},   {768.0F, 800.0F, "24.0 km"},
      {10.0F, 30000.0F, "11.7 km"}, {1.0F, 1200.0F, "0.0 km"},    {333.0F, 2400.0F, "31.2 km"},
      {0.2F, 48000.0F, "0.4 km"},   {700.0F, 1000.0F, "27.3 km"},
  };
  MapTransform t;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ShapeList out;
    draw_measurement_marks(kCtx, {0, 0}, {c.length, 0}, kYellow, 1.0F, t, c.space_size, out);
    EXPECT_EQ(texts(out).back(), c.label);
  }
}

TEST(MeasurementMarks, AbsurdLengthFromAPeerStaysBounded) {
  ShapeList out;
  draw_measurement_marks(kCtx, {0, 0}, {1e30F, 0}, kYellow, 1.0F, MapTransform{}, 1200.0F, out);
  // At one tick per 10.67 pixels this line would need about 1e29 ticks. The limit has to apply
  // before the loop runs, yet some ticks must still appear.
  EXPECT_LE(all<SegmentShape>(out).size(), 8192U);
  EXPECT_GT(all<SegmentShape>(out).size(), 0U);
}

TEST(AnnotationDistance, PerVariant) {
  // A stroke or arrow without a segment answers with the largest float, so it loses any search for
  // the nearest annotation.
  const float kFar = std::numeric_limits<float>::max();
  struct Case {
    const char* name;
    Annotation a;
    MapPoint q;
    float expected;
  };
  const Case cases[] = {
      {"circle outside", annotation::Circle{{0, 0}, 10, {}, 1, false}, {13, 4}, 3.6014705F},
      {"circle inside, not filled", annotation::Circle{{0, 0}, 10, {}, 1, false}, {3, 4}, 0},
      {"ship", annotation::Ship{{1, 1}, 0, "Cruiser", true, std::nullopt}, {4, 5}, 5},
      {"line beyond its end", annotation::Line{{0, 0}, {10, 0}, {}, 1}, {13, 4}, 5},
      {"line beside", annotation::Line{{0, 0}, {10, 0}, {}, 1}, {5, -2}, 2},
      {"line of no length", annotation::Line{{2, 2}, {2, 2}, {}, 1}, {5, 6}, 5},
      {"measurement", annotation::Measurement{{0, 0}, {0, 10}, {}, 1}, {3, 5}, 3},
      {"stroke nearest segment", annotation::FreehandStroke{{{0, 0}, {10, 0}, {10, 10}}, {}, 1}, {12, 5}, 2},
      {"stroke of one point", annotation::FreehandStroke{{{0, 0}}, {}, 1}, {0, 0}, kFar},
      {"arrow of no point", annotation::Arrow{{}, {}, 1}, {0, 0}, kFar},
      {"arrow", annotation::Arrow{{{0, 0}, {0, 10}}, {}, 1}, {-1, 4}, 1},
      {"rectangle inside", annotation::Rectangle{{5, 5}, {4, 2}, 0, {}, 1, true}, {8, 6}, 0},
      {"rectangle corner", annotation::Rectangle{{0, 0}, {4, 2}, 0, {}, 1, false}, {7, 6}, 5},
      // Turned a quarter: the long side now runs along y.
      {"rectangle turned",
       annotation::Rectangle{{0, 0}, {4, 2}, std::numbers::pi_v<float> / 2, {}, 1, false},
       {0, 7},
       3},
      {"triangle centre", annotation::Triangle{{0, 0}, 10, 0, {}, 1, false}, {1, 1}, 0},
      // Apex straight above the centre; (0, -15) is 5 beyond it.
      {"triangle beyond apex", annotation::Triangle{{0, 0}, 10, 0, {}, 1, false}, {0, -15}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(annotation_distance(c.a, c.q), c.expected, 1e-4);
  }
  // At this magnitude the exact comparison pins the value as the largest finite float rather than
  // infinity.
  EXPECT_EQ(annotation_distance(annotation::FreehandStroke{{{0, 0}}, {}, 1}, {0, 0}), 3.4028235e38F);
}

TEST(DrawAnnotation, ArrowsAndStrokesAtTheirEdges) {
  const MapTransform t = view();
  const AnnotationColor red{200, 0, 0, 255};
  ShapeList dot;
  // An arrow with a single point has no direction and is drawn as a dot. A freehand stroke with a
  // single point, below, draws nothing.
  draw_annotation(kCtx, annotation::Arrow{{{10, 10}}, red, 4}, t, nullptr, std::nullopt, dot);
  ASSERT_EQ(kinds(dot), "C");
  const auto c = all<CircleShape>(dot)[0];
  EXPECT_EQ(c.radius, 3.0F);  // width x scale / 2
  expect_near(c.center, {40, 50});
  EXPECT_EQ(c.fill, Color32::opaque(200, 0, 0));

  ShapeList none;
  draw_annotation(kCtx, annotation::FreehandStroke{{{10, 10}}, red, 4}, t, nullptr, std::nullopt, none);
  // Both calls add to the same list, so its being empty proves that each of them drew nothing.
  draw_annotation(kCtx, annotation::Arrow{{}, red, 4}, t, nullptr, std::nullopt, none);
  EXPECT_TRUE(none.empty());

  ShapeList stroke;
  draw_annotation(kCtx, annotation::FreehandStroke{{{0, 0}, {10, 0}, {10, 10}}, red, 4}, t, nullptr, std::nullopt,
                  stroke);
  ASSERT_EQ(kinds(stroke), "SS");
  // Width 4 times scale 1.5 gives 6; the zoom of 2 would have made it 12.
  EXPECT_EQ(all<SegmentShape>(stroke)[1].width, 6.0F);  // width follows the scale only
  expect_near(all<SegmentShape>(stroke)[1].b, {40, 50});
}

TEST(DrawAnnotation, ArrowHead) {
  // Zoom 2, scale 1.5: the head is max(4 x 2 x 3, 8) = 24 long, its base 24 wide, centred on the tip.
  const MapTransform t = view();
  ShapeList out;
  draw_annotation(kCtx, annotation::Arrow{{{0, 0}, {20, 0}}, {0, 0, 255, 255}, 2}, t, nullptr, std::nullopt, out);
  ASSERT_EQ(kinds(out), "SP");
  const auto head = all<PathShape>(out)[0];
  EXPECT_TRUE(head.closed);
  EXPECT_EQ(head.fill, Color32::opaque(0, 0, 255));
  EXPECT_EQ(head.stroke_width, 0.0F);
  const auto pts = out.path_points(head);
  ASSERT_EQ(pts.size(), 3U);
  // The base of the head crosses the arrow's last point, (70, 20) on screen, and the front lies 24
  // pixels beyond it. The painted arrow therefore reaches past its stored points.
  expect_near(pts[0], {70 + 24, 20});
  expect_near(pts[1], {70, 32});
  expect_near(pts[2], {70, 8});

  // A thin arrow at scale 1 still gets an 8-pixel head, pointing down its last segment.
  ShapeList thin;
  MapTransform plain;
  plain.header_height = 0;
  draw_annotation(kCtx, annotation::Arrow{{{0, 0}, {0, 50}}, {0, 0, 255, 255}, 1}, plain, nullptr, std::nullopt, thin);
  const auto tp = thin.path_points(all<PathShape>(thin)[0]);
  // 4 times width 1 would be a head of 4 pixels, so the minimum of 8 applies: 50 + 8.
  expect_near(tp[0], {0, 58});
}

float distance_to_segment(Point q, Point a, Point b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  // u is the position along the segment of the point nearest to q, held between its ends. A
  // segment of no length would divide zero by zero, so u is 0 there and the distance is the one to
  // a.
  const double u = len2 == 0.0 ? 0.0 : std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / len2, 0.0, 1.0);
  return static_cast<float>(std::hypot(q.x - (a.x + u * dx), q.y - (a.y + u * dy)));
}

// How far each point along one line lies from another, up to `reach`: the other's segments are filed in a grid
// of one-pixel cells by their bounds grown by `reach`, so a query reads one cell.
class NearLine {
 public:
  // The line is kept by reference, so the vector passed in must outlive this object.
  NearLine(const std::vector<Point>& line, float reach) : line_(line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      const Point a = line[i];
      // The last vertex is paired with itself as a segment of no length, so even a line of one
      // point files something to find.
      const Point b = line[i + 1 < line.size() ? i + 1 : i];
      // A point within reach of the segment also lies within its bounds grown by the reach. Its
      // cell is therefore one of these, and a query needs no neighbouring cells.
      for (int x = cell(std::min(a.x, b.x) - reach); x <= cell(std::max(a.x, b.x) + reach); ++x) {
        for (int y = cell(std::min(a.y, b.y) - reach); y <= cell(std::max(a.y, b.y) + reach); ++y) {
          cells_[key(x, y)].push_back(i);
        }
      }
    }
  }
  // Infinity past the reach.
  float distance(Point q) const {
    // A point beyond the reach gets infinity if its cell is empty, or a real distance larger than
    // the reach if a segment was filed there. Either way it exceeds the reach.
    const auto found = cells_.find(key(cell(q.x), cell(q.y)));
    float best = std::numeric_limits<float>::infinity();
    if (found == cells_.end()) return best;
    for (const std::size_t i : found->second) {
      best = std::min(best, distance_to_segment(q, line_[i], line_[i + 1 < line_.size() ? i + 1 : i]));
    }
    return best;
  }

 private:
  // floor and not a plain cast, which would round -0.5 and 0.5 to the same cell 0 and make that
  // cell two pixels wide.
  static int cell(float v) { return static_cast<int>(std::floor(v)); }
  // x takes the upper 32 bits and y the lower. Without the cast to unsigned, a negative y would
  // extend its sign into the upper half and flip the bits of x.
  static std::int64_t key(int x, int y) { return (static_cast<std::int64_t>(x) << 32) ^ static_cast<std::uint32_t>(y); }
  const std::vector<Point>& line_;
  std::map<std::int64_t, std::vector<std::size_t>> cells_;
};

// The farthest any point of `a` (its vertices and every quarter pixel along it) lies from `b`, up to `reach`.
float farthest_from(const std::vector<Point>& a, const std::vector<Point>& b, float reach) {
  const NearLine near(b, reach);
  // Takes the first vertex on its own, so the line must not be empty. The loop then covers each
  // segment from just after its start to its end.
  float worst = near.distance(a[0]);
  for (std::size_t i = 1; i < a.size(); ++i) {
    const float len = std::hypot(a[i].x - a[i - 1].x, a[i].y - a[i - 1].y);
    // A segment shorter than a quarter pixel still gets one step, so its end vertex is checked.
    const int steps = std::max(1, static_cast<int>(len * 4.0F));
    for (int k = 1; k <= steps; ++k) {
      const float f = static_cast<float>(k) / static_cast<float>(steps);
      worst = std::max(worst,
                       near.distance({a[i - 1].x + f * (a[i].x - a[i - 1].x), a[i - 1].y + f * (a[i].y - a[i - 1].y)}));
    }
  }
  return worst;
}

TEST(DrawAnnotation, LongStrokesPaintAtTheScreensResolutionAndLookTheSame) {
  MapTransform plain;
  plain.header_height = 0.0F;
  MapTransform zoomed = plain;
  zoomed.zoom = 10.0F;
  struct Case {
    const char* name;
    std::vector<MapPoint> points;
    MapTransform t;
    std::size_t max_segments;  // one per pixel of the line's length
  };
  std::vector<MapPoint> wave;      // 10,000 points a tenth of a pixel apart across 1000 pixels
  // These points swing 0.2 around (300, 300), so they may leave at most one segment.
  std::vector<MapPoint> scribble;  // a hand held still: everything within half a pixel
  std::vector<MapPoint> sparse;    // points 10 pixels apart on screen: nothing to drop
  for (int i = 0; i < 10'000; ++i) {
    const float f = static_cast<float>(i);
    wave.push_back({f * 0.1F, 400.0F + 20.0F * std::sin(f * 0.002F)});
    scribble.push_back({300.0F + 0.2F * std::sin(f), 300.0F + 0.2F * std::cos(f * 1.3F)});
  }
  for (int i = 0; i < 100; ++i) sparse.push_back({static_cast<float>(i), 50.0F + static_cast<float>(i % 3)});
  // Sharp turns at seeded corners that fall anywhere between the points a fifth of a pixel apart, so a
  // coarser resolution cuts some of them by more than a pixel.
  std::vector<MapPoint> zigzag;
  std::uint64_t seed = 7;
  const auto next = [&seed] {
    // A fixed generator with a fixed seed gives the same corners on each run and platform. The
    // unsigned product wraps around by definition.
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // The shift keeps the upper 24 bits, which a float holds exactly. Dividing by 2 to the 24th
    // gives a value from 0 up to but not including 1.
    return static_cast<float>(seed >> 40) / static_cast<float>(1 << 24);
  };
  MapPoint corner{100.0F, 100.0F};
  float zigzag_length = 0.0F;
  for (int k = 0; k < 60; ++k) {
    const MapPoint to{100.0F + 150.0F * next(), 100.0F + 150.0F * next()};
    const float len = std::hypot(to[0] - corner[0], to[1] - corner[1]);
    const int steps = std::max(1, static_cast<int>(len / 0.2F));
    // The end of a leg is left out, because the next leg begins with it. The last corner is added
    // after the loop.
    for (int j = 0; j < steps; ++j) {
      const float f = static_cast<float>(j) / static_cast<float>(steps);
      zigzag.push_back({corner[0] + f * (to[0] - corner[0]), corner[1] + f * (to[1] - corner[1])});
    }
    zigzag_length += len;
    corner = to;
  }
  zigzag.push_back(corner);
  const Case cases[] = {
      {"a wave across the map", wave, plain, 1040},
      {"sharp turns", zigzag, plain, static_cast<std::size_t>(zigzag_length) + 1},
      {"a scribble in one place", scribble, plain, 1},
      {"sparse points zoomed in", sparse, zoomed, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShapeList out;
    draw_annotation(kCtx, annotation::FreehandStroke{c.points, kYellow, 2.0F}, c.t, nullptr, std::nullopt, out);
    const auto segments = all<SegmentShape>(out);
    // Equal sizes mean that the stroke consists of segments alone.
    ASSERT_EQ(segments.size(), out.size());
    ASSERT_FALSE(segments.empty());
    EXPECT_LE(segments.size(), c.max_segments);
    // One unbroken line from the first point to the last.
    std::vector<Point> painted{segments[0].a};
    for (const SegmentShape& s : segments) {
      // The ends are compared exactly: even a tiny gap between two segments fails.
      ASSERT_EQ(s.a, painted.back());
      painted.push_back(s.b);
    }
    std::vector<Point> full;
    for (const MapPoint p : c.points) full.push_back(to_screen(c.t, p));
    EXPECT_EQ(painted.front(), full.front());
    EXPECT_EQ(painted.back(), full.back());
    // Both directions are needed. The first finds a corner of the full line that was cut away, the
    // second finds a painted part that strays from it. The reach of 2 is above the limit of 1, so
    // a distance out of reach fails too.
    EXPECT_LE(farthest_from(full, painted, 2.0F), 1.0F);
    EXPECT_LE(farthest_from(painted, full, 2.0F), 1.0F);
  }
}

TEST(DrawAnnotation, FilledCircleKeepsOutlineFilledPolygonsDoNot) {
  const MapTransform t = view();
  const AnnotationColor c{100, 150, 200, 255};
  ShapeList circle;
  draw_annotation(kCtx, annotation::Circle{{10, 10}, 5, c, 2, true}, t, nullptr, std::nullopt, circle);
  // A filled circle is two shapes, a faint disc without a stroke and then a ring in the full
  // colour.
  ASSERT_EQ(kinds(circle), "CC");
  const auto rings = all<CircleShape>(circle);
  EXPECT_EQ(rings[0].fill, Color32::from_rgba_unmultiplied(100, 150, 200, 38));
  EXPECT_EQ(rings[0].stroke_width, 0.0F);
  EXPECT_EQ(rings[0].radius, 15.0F);
  EXPECT_EQ(rings[1].fill.a, 0);
  EXPECT_EQ(rings[1].stroke, Color32::opaque(100, 150, 200));
  EXPECT_EQ(rings[1].stroke_width, 3.0F);

  struct Case {
    Annotation a;
    std::size_t corners;
  };
  const Case shapes[] = {{annotation::Rectangle{{10, 10}, {4, 2}, 0.3F, c, 2, true}, 4},
                         {annotation::Triangle{{10, 10}, 5, 0.3F, c, 2, true}, 3}};
  for (const auto& k : shapes) {
    ShapeList filled;
    draw_annotation(kCtx, k.a, t, nullptr, std::nullopt, filled);
    ASSERT_EQ(kinds(filled), "P");
    const auto p = all<PathShape>(filled)[0];
    EXPECT_EQ(p.count, k.corners);
    EXPECT_TRUE(p.closed);
    // Filled polygons take the full colour without the faint alpha of 38 used for the disc, and
    // get no outline.
    EXPECT_EQ(p.fill, Color32::opaque(100, 150, 200));
    EXPECT_EQ(p.stroke_width, 0.0F);
  }
  ShapeList outlined;
  draw_annotation(kCtx, annotation::Rectangle{{10, 10}, {4, 2}, 0, c, 2, false}, t, nullptr, std::nullopt, outlined);
  const auto p = all<PathShape>(outlined)[0];
  EXPECT_EQ(p.fill.a, 0);
  EXPECT_EQ(p.stroke_width, 3.0F);
  // Corners (-hx, -hy), (hx, -hy), (hx, hy), (-hx, hy) around (10, 10).
  expect_near(outlined.path_points(p)[0], {10 + 3 * 6, 20 + 3 * 8});
  expect_near(outlined.path_points(p)[2], {10 + 3 * 14, 20 + 3 * 12});
}

TEST(DrawAnnotation, ShipIconOrDiscAndLabel) {
  const MapTransform t = view();  // S = 18 x 3 = 54
  // The icons are looked up by species name. A missing map, an empty map and an unknown species
  // all fall back to a disc of the same size as the icon.
  const ShipIconTextures icons{{"Cruiser", TextureRef{7, 32, 32}}};
  ShipAnnotationConfig named;
  named.ship_name = "Ab";
  ShipAnnotationConfig unnamed;
  struct Case {
    const char* name;
    annotation::Ship ship;
    const ShipIconTextures* icons;
    std::string kinds;
  };
  const ShipIconTextures empty;
  const Case cases[] = {
      {"icon and label", {{10, 10}, 0.5F, "Cruiser", true, named}, &icons, "MTT"},
      {"no textures", {{10, 10}, 0.5F, "Cruiser", false, named}, nullptr, "CTT"},
      {"empty textures", {{10, 10}, 0.5F, "Cruiser", false, std::nullopt}, &empty, "C"},
      {"unknown species", {{10, 10}, 0.5F, "Destroyer", true, unnamed}, &icons, "C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShapeList out;
    draw_annotation(kCtx, c.ship, t, c.icons, std::nullopt, out);
    ASSERT_EQ(kinds(out), c.kinds);
    const Color32 colour = c.ship.friendly ? Color32::opaque(76, 232, 170) : Color32::opaque(254, 77, 42);
    // The first shape is the ship itself; its colour follows friendly, whether it fills a disc or
    // tints the icon's vertices.
    if (c.kinds[0] == 'C') {
      const auto disc = all<CircleShape>(out)[0];
      EXPECT_EQ(disc.radius, 27.0F);
      EXPECT_EQ(disc.fill, colour);
      expect_near(disc.center, {40, 50});
    } else {
      const auto mesh = all<MeshShape>(out)[0];
      EXPECT_EQ(mesh.texture.id, 7U);
      EXPECT_EQ(out.vertices(mesh)[0].color, colour);
    }
  }
  ShapeList labelled;
  draw_annotation(kCtx, cases[0].ship, t, &icons, std::nullopt, labelled);
  const auto label = all<TextShape>(labelled);
  // "Ab" at size 30: 30 x 30; top-left (40 - 15, 50 - 27 - 4 - 30); the shadow one pixel down-right first.
  EXPECT_EQ(label[0].font, (FontId{FontFamily::Game, 30}));
  expect_near(label[0].pos, {26, -10});
  EXPECT_EQ(label[0].color, Color32::premultiplied(0, 0, 0, 180));
  expect_near(label[1].pos, {25, -11});
  EXPECT_EQ(label[1].color, kWhite);
}

TEST(ScreenRect, PerVariantAndEmpty) {
  const MapTransform t = view();
  struct Case {
    const char* name;
    Annotation a;
    ScreenRect expected;
  };
  const Case cases[] = {
      {"ship", annotation::Ship{{10, 10}, 0, "x", true, std::nullopt}, {{13, 23}, {67, 77}}},
      {"circle", annotation::Circle{{10, 10}, 5, {}, 1, false}, {{25, 35}, {55, 65}}},
      {"line", annotation::Line{{10, 0}, {0, 10}, {}, 1}, {{10, 20}, {40, 50}}},
      {"stroke", annotation::FreehandStroke{{{0, 5}, {10, 0}, {5, 10}}, {}, 1}, {{10, 20}, {40, 50}}},
      {"empty arrow", annotation::Arrow{{}, {}, 1}, {{10, 20}, {10, 20}}},
      {"rectangle", annotation::Rectangle{{10, 10}, {4, 2}, 0, {}, 1, false}, {{28, 44}, {52, 56}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = annotation_screen_rect(c.a, t);
    expect_near(r.min, c.expected.min);
    expect_near(r.max, c.expected.max);
  }
}

TEST(Selection, BracketsCrossesHandlesAndEndRings) {
  MapTransform t;
  t.header_height = 0.0F;
  // A line of no length: bounds are one point, brackets at +-8 with arms of 16 / 3.
  ShapeList point;
  draw_annotation_selection(annotation::Line{{50, 50}, {50, 50}, {}, 1}, t, point);
  // Four corners with two arms each. The bounds grow by 8 on every side, so even a point gets a
  // box of 16 with arms a third of that.
  ASSERT_EQ(kinds(point), "SSSSSSSS");
  const auto arms = all<SegmentShape>(point);
  expect_near(arms[0].a, {42, 42});
  expect_near(arms[0].b, {42 + 16.0F / 3, 42});
  // Arm 5 belongs to the bottom right corner, (58, 58), and runs upwards.
  expect_near(arms[5].b, {58, 58 - 16.0F / 3});
  EXPECT_EQ(arms[0].width, 1.5F);
  EXPECT_EQ(arms[0].color, Color32::opaque(255, 255, 100));

  struct Case {
    const char* name;
    Annotation a;
    std::string kinds;
  };
  const std::string brackets(8, 'S');
  const Case cases[] = {
      {"circle: cross", annotation::Circle{{50, 50}, 20, {}, 1, false}, brackets + "SS"},
      {"rectangle: cross and handle", annotation::Rectangle{{50, 50}, {20, 10}, 0, {}, 1, false}, brackets + "SSSC"},
      {"ship: handle", annotation::Ship{{50, 50}, 0, "x", true, std::nullopt}, brackets + "SC"},
      {"measurement: end rings", annotation::Measurement{{10, 10}, {50, 50}, {}, 1}, brackets + "CC"},
      {"stroke: brackets only", annotation::FreehandStroke{{{10, 10}, {50, 50}}, {}, 1}, brackets},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShapeList out;
    draw_annotation_selection(c.a, t, out);
    EXPECT_EQ(kinds(out), c.kinds);
  }
  ShapeList rect;
  draw_annotation_selection(annotation::Rectangle{{50, 50}, {20, 10}, 0, {}, 1, false}, t, rect);
  const auto segs = all<SegmentShape>(rect);
  // Segments 0 to 7 are the brackets, 8 and 9 the cross, and 10 the stem of the rotation handle.
  expect_near(segs[8].a, {45, 50});  // the cross
  expect_near(segs[8].b, {55, 50});
  expect_near(segs[10].a, {50, 40});  // the handle from the unexpanded top
  // The rectangle's top is at 50 - 10 = 40, and the stem rises 25 pixels from there to the knob.
  expect_near(segs[10].b, {50, 15});
  const auto knob = all<CircleShape>(rect)[0];
  expect_near(knob.center, {50, 15});
  EXPECT_EQ(knob.radius, 5.0F);
  ShapeList measure;
  draw_annotation_selection(annotation::Measurement{{10, 10}, {50, 50}, {}, 1}, t, measure);
  // Ring 0 marks the start of the measurement and ring 1 its end.
  const auto ring = all<CircleShape>(measure)[1];
  expect_near(ring.center, {50, 50});
  EXPECT_EQ(ring.radius, 6.0F);
  EXPECT_EQ(ring.stroke_width, 1.5F);
  EXPECT_EQ(ring.fill.a, 0);
}

TEST(ToolPreview, EachTool) {
  const MapTransform t = view();
  const AnnotationColor c{200, 100, 50, 255};
  const Color32 h128 = Color32::from_rgba_unmultiplied(200, 100, 50, 128);
  const ShipIconTextures icons{{"Cruiser", TextureRef{3, 8, 8}}};
  const std::string marks = "CC" + std::string(9, 'T');  // measurement of 5 units without space size
  struct Case {
    const char* name;
    AnnotationTool tool;
    std::string kinds;
  };
  // The pointer is at map (10, 10) in all cases. Select draws nothing and ship placement shows the
  // ship in place of the pointer ring. Freehand and arrow previews put the ring last, on top; the
  // others draw it first.
  const Case cases[] = {
      {"select", tool::Select{}, ""},
      {"ship with icon", tool::PlaceShip{"Cruiser", 0.2F, true}, "M"},
      {"ship without icon", tool::PlaceShip{"Submarine", 0.2F, false}, "C"},
      {"freehand idle", tool::Freehand{}, "C"},
      {"freehand one point", tool::Freehand{std::vector<MapPoint>{{1, 1}}}, "C"},
      {"freehand stroke", tool::Freehand{std::vector<MapPoint>{{1, 1}, {2, 2}, {3, 1}}}, "SSC"},
      {"eraser", tool::Eraser{}, "C"},
      {"line idle", tool::Line{}, "C"},
      {"line", tool::Line{MapPoint{5, 5}}, "CS"},
      {"measurement", tool::Measurement{MapPoint{5, 10}}, "CS" + marks},
      {"circle outlined", tool::Circle{MapPoint{10, 10}, false}, "CC"},
      {"rectangle filled", tool::Rectangle{MapPoint{20, 20}, true}, "CP"},
      {"triangle", tool::Triangle{MapPoint{10, 10}, false}, "CP"},
      {"arrow idle", tool::Arrow{}, "C"},
      {"arrow one placed", tool::Arrow{std::vector<MapPoint>{{0, 10}}}, "SPC"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ShapeList out;
    draw_tool_preview(kCtx, k.tool, {10, 10}, c, 4.0F, t, &icons, std::nullopt, out);
    ASSERT_EQ(kinds(out), k.kinds);
  }
  const auto preview = [&](const AnnotationTool& tool) {
    ShapeList out;
    draw_tool_preview(kCtx, tool, {10, 10}, c, 4.0F, t, &icons, std::nullopt, out);
    return out;
  };
  // Pointer ring: radius max(4 x 1.5 / 2, 3), outline 1 in the full colour.
  const auto ring = all<CircleShape>(preview(tool::Line{}))[0];
  expect_near(ring.center, {40, 50});
  EXPECT_EQ(ring.radius, 3.0F);
  EXPECT_EQ(ring.stroke_width, 1.0F);
  EXPECT_EQ(ring.stroke, Color32::opaque(200, 100, 50));
  EXPECT_EQ(all<SegmentShape>(preview(tool::Line{MapPoint{5, 5}}))[0].color, h128);
  // A freehand stroke is previewed in the full colour, unlike the line above, which is half
  // transparent.
  EXPECT_EQ(all<SegmentShape>(preview(tool::Freehand{std::vector<MapPoint>{{1, 1}, {2, 2}}}))[0].color,
            Color32::opaque(200, 100, 50));
  const auto eraser = all<CircleShape>(preview(tool::Eraser{}))[0];
  // The eraser's ring is 15 map units wide on each side of the pointer at 3 pixels each, and does
  // not depend on the line width of 4.
  EXPECT_EQ(eraser.radius, 45.0F);
  EXPECT_EQ(eraser.stroke, Color32::opaque(255, 100, 100));
  const auto ship = all<CircleShape>(preview(tool::PlaceShip{"Submarine", 0, false}))[0];
  EXPECT_EQ(ship.fill, Color32::from_rgba_unmultiplied(254, 77, 42, 128));
  EXPECT_EQ(ship.radius, 27.0F);
  // Circle centred on the start, radius |pointer - start| in map units.
  ShapeList circle;
  draw_tool_preview(kCtx, tool::Circle{MapPoint{13, 14}, true}, {10, 10}, c, 4.0F, t, nullptr, std::nullopt, circle);
  const auto disc = all<CircleShape>(circle)[1];
  // From (13, 14) to (10, 10) is 3 and 4, so the radius is 5 map units or 15 pixels.
  EXPECT_EQ(disc.radius, 15.0F);
  EXPECT_EQ(disc.fill, h128);
  // Rectangle corners from min to max, whichever way it was dragged.
  const auto rect = preview(tool::Rectangle{MapPoint{20, 20}, true});
  const auto pts = rect.path_points(all<PathShape>(rect)[0]);
  // The drag ran from (20, 20) back to the pointer at (10, 10), yet the first corner is the
  // smaller one.
  expect_near(pts[0], {40, 50});
  expect_near(pts[2], {70, 80});
  EXPECT_EQ(all<PathShape>(rect)[0].fill, h128);
}

}  // namespace
}  // namespace qh_collab_ui
