/*
 * Checks how polygons are split into triangles and how a ShapeList is written into ImGui draw
 * lists. The polygon tests are plain geometry; the Adapter tests open an ImGui frame with no
 * window or graphics device, submit shapes and then read the vertex, index and command buffers.
 * Shapes are found again by their colour, so a test gives what it looks for a colour of its own.
 * Besides the geometry, the tests check that clip and texture stacks are left as they were found.
 */
#include "qh_collab_ui/draw_commands/imgui_painter.hpp"
#include "qh_collab_ui/rendering/rendering.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qh_collab_ui {
namespace {

// Half the cross product of two sides, so the sign tells which way the corners turn and zero means
// they lie on one line. For (0,0), (4,0), (4,4) it is (4 * 4 - 0 * 4) / 2 = 8.
double triangle_area(Point a, Point b, Point c) {
  return ((static_cast<double>(b.x) - a.x) * (c.y - a.y) - (static_cast<double>(b.y) - a.y) * (c.x - a.x)) / 2.0;
}

// convex and triangulated are separate expectations: an L shape is not convex but can be split,
// while a bow tie is neither.
struct PolygonCase {
  std::string name;
  std::vector<Point> points;
  bool convex;
  bool triangulated;
  double area;  // of the filled region
};

const std::vector<PolygonCase>& polygon_cases() {
  // Areas follow from the outline: the comb is a 5 by 3 block less two gaps of 1 by 2, so 15 - 4 =
  // 11. The L shape comes in both directions because the result must not depend on the winding.
  static const std::vector<PolygonCase> cases = {
      {"square", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true, true, 16},
      {"square with a repeated and a collinear point",
       {{0, 0}, {2, 0}, {4, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}},
       true,
       true,
       16},
      {"L shape", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, false, true, 3},
      {"L shape clockwise", {{0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}, {0, 0}}, false, true, 3},
      {"comb",
       {{0, 0}, {5, 0}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}},
       false,
       true,
       15 - 2 * 2},
      {"arrow head", {{0, 0}, {10, 5}, {0, 10}, {3, 5}}, false, true, 35},
      {"bow tie", {{0, 0}, {4, 4}, {4, 0}, {0, 4}}, false, false, 0},
      {"pentagram in one stroke",
       {{0, -10}, {5.9F, 8.1F}, {-9.5F, -3.1F}, {9.5F, -3.1F}, {-5.9F, 8.1F}},
       false,
       false,
       0},
      {"all on one line", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, false, false, 0},
      {"two points", {{0, 0}, {1, 1}}, false, false, 0},
      {"not a number", {{0, 0}, {NAN, 1}, {2, 0}}, false, false, 0},
  };
  return cases;
}

TEST(Polygon, ConvexityAndEarClippingCoverTheFilledArea) {
  for (const PolygonCase& c : polygon_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_convex_polygon(c.points), c.convex);
    // Starts with stale entries, so the checks below also show that the output is cleared, on
    // failure as well as on success.
    std::vector<std::uint32_t> triangles{7, 7, 7};
    ASSERT_EQ(triangulate_polygon(c.points, triangles), c.triangulated);
    if (!c.triangulated) {
      EXPECT_TRUE(triangles.empty());
      continue;
    }
    ASSERT_EQ(triangles.size() % 3, 0U);
    double total = 0.0;
    int orientation = 0;
    for (std::size_t i = 0; i < triangles.size(); i += 3) {
      // Range first: the next line uses these indices to read the points.
      for (std::size_t k = 0; k < 3; ++k) ASSERT_LT(triangles[i + k], c.points.size());
      const double a = triangle_area(c.points[triangles[i]], c.points[triangles[i + 1]], c.points[triangles[i + 2]]);
      // A triangle without area would mean that a repeated or collinear point had been used as a
      // corner.
      ASSERT_NE(a, 0.0);
      // Every triangle turns the polygon's way: none folds over another.
      const int s = a > 0 ? 1 : -1;
      // The first triangle sets the direction that the rest must share. Together with the sum
      // below this shows a proper split: overlapping triangles would add up to more than the area.
      if (orientation == 0) orientation = s;
      EXPECT_EQ(s, orientation);
      total += std::abs(a);
    }
    EXPECT_NEAR(total, c.area, 1e-6);
  }
}

TEST(Polygon, PeerPolygonsThatCannotBeSplitEndQuickly) {
  // A zig-zag crossing itself hundreds of times, and one over the size limit.
  std::vector<Point> zigzag;
  // The points jump between 7 columns and 11 rows and repeat after 77 steps, so edges cross and
  // positions coincide.
  for (int i = 0; i < 2000; ++i) zigzag.push_back({static_cast<float>(i % 7) * 100.0F, static_cast<float>(i % 11)});
  std::vector<std::uint32_t> triangles;
  EXPECT_FALSE(triangulate_polygon(zigzag, triangles));
  std::vector<Point> big;
  // The loop's <= makes one point more than the limit, spread evenly on a circle. That is refused;
  // with the last point removed the count equals the limit and the polygon, still convex, is
  // accepted.
  for (std::size_t i = 0; i <= kMaxTriangulatedPoints; ++i) {
    const double a = 2.0 * 3.14159265358979 * static_cast<double>(i) / (kMaxTriangulatedPoints + 1);
    big.push_back({static_cast<float>(std::cos(a) * 100.0), static_cast<float>(std::sin(a) * 100.0)});
  }
  EXPECT_FALSE(triangulate_polygon(big, triangles));
  big.pop_back();
  EXPECT_TRUE(triangulate_polygon(big, triangles));
}

class Adapter : public ::testing::Test {
 protected:
  // Prepares the least ImGui needs for a frame. The display size and time step must be set and the
  // font atlas built before NewFrame, which asserts on them.
  void SetUp() override {
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Keeps ImGui from reading or writing a settings file.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0F / 60.0F;
    unsigned char* pixels = nullptr;
    int w = 0;
    int h = 0;
    // Called for its side effect of building the atlas; the pixels are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::NewFrame();
    dl_ = ImGui::GetBackgroundDrawList();
  }
  // The frame is closed before its context goes. dl_ belongs to the context and dangles
  // afterwards.
  void TearDown() override {
    ImGui::EndFrame();
    ImGui::DestroyContext(context_);
  }

  // Counts exact colour matches. ImGui gives the soft edge of an anti-aliased fill the same colour
  // with zero alpha, so such vertices are not counted for an opaque colour.
  int vertices_in(Color32 colour) const {
    int n = 0;
    for (const ImDrawVert& v : dl_->VtxBuffer) n += v.col == to_imgui(colour) ? 1 : 0;
    return n;
  }

  ImGuiContext* context_ = nullptr;
  ImDrawList* dl_ = nullptr;
  FontResolver fonts_;
};

constexpr Color32 kFill = Color32::opaque(10, 200, 30);
constexpr Color32 kStroke = Color32::opaque(250, 20, 40);

TEST_F(Adapter, ConcavePathsAreFilledWithTrianglesAndCrossedOnesAsOutlines) {
  const std::vector<Point> l_shape{{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}};
  ShapeList shapes;
  // Stroke width 0 and a transparent stroke leave the fill as the one source of kFill vertices.
  shapes.path(l_shape, true, kFill, 0.0F, Color32::transparent());
  const int indices_before = dl_->IdxBuffer.Size;
  submit(shapes, dl_, fonts_);
  // One vertex per corner, shared between triangles: six corners give 6 - 2 = 4 triangles and 12
  // indices.
  EXPECT_EQ(vertices_in(kFill), 6);
  EXPECT_EQ(dl_->IdxBuffer.Size - indices_before, 3 * 4);
  for (const ImDrawVert& v : dl_->VtxBuffer) {
    if (v.col == to_imgui(kFill)) {
      // Untextured shapes sample the white texel of the font atlas, so their colour comes through
      // unchanged.
      EXPECT_EQ(v.uv.x, ImGui::GetFontTexUvWhitePixel().x);
    }
  }

  ShapeList crossed;
  crossed.path(std::vector<Point>{{100, 100}, {140, 140}, {140, 100}, {100, 140}}, true, kStroke, 0.0F,
               Color32::transparent());
  const int crossed_before = dl_->IdxBuffer.Size;
  submit(crossed, dl_, fonts_);
  // The outline in the fill colour, not the two triangles a fill of four corners would make.
  EXPECT_GT(vertices_in(kStroke), 0);
  EXPECT_GT(dl_->IdxBuffer.Size - crossed_before, 6);
}

TEST_F(Adapter, ShapesWithBrokenNumbersDrawNothing) {
  // Each shape has one bad value, a NaN, an infinity or an index past the end, and all are drawn
  // in kFill, so a single count covers them.
  ShapeList shapes;
  shapes.circle_filled({NAN, 4}, 5, kFill);
  shapes.circle_filled({4, 4}, INFINITY, kFill);
  shapes.segment({0, 0}, {NAN, 1}, 2, kFill);
  shapes.path(std::vector<Point>{{0, 0}, {INFINITY, 0}, {4, 4}}, true, kFill, 1, kFill);
  shapes.rect_filled({{0, 0}, {NAN, 5}}, kFill);
  const std::array<MeshVertex, 3> v{MeshVertex{{0, 0}, {}, kFill}, MeshVertex{{1, 0}, {}, kFill},
                                    MeshVertex{{0, 1}, {}, kFill}};
  // Three vertices allow the indices 0 to 2, so 3 is the first one out of range.
  const std::array<std::uint32_t, 3> out_of_range{0, 1, 3};
  shapes.mesh({}, v, out_of_range);
  submit(shapes, dl_, fonts_);
  EXPECT_EQ(vertices_in(kFill), 0);
}

TEST_F(Adapter, MeshesUseTheirTextureOrTheWhitePixel) {
  const std::array<MeshVertex, 3> v{MeshVertex{{0, 0}, {0.25F, 0.5F}, kFill}, MeshVertex{{10, 0}, {1, 0}, kFill},
                                    MeshVertex{{0, 10}, {0, 1}, kFill}};
  const std::array<std::uint32_t, 3> idx{0, 1, 2};
  ShapeList shapes;
  // The same vertices go in twice, first with texture 42 and then with no texture. Drawn vertices
  // keep that order: 0 to 2 keep their own UVs, and 3 to 5 have theirs replaced by the white
  // pixel.
  shapes.mesh({42, 16, 16}, v, idx);
  shapes.mesh({}, v, idx);
  submit(shapes, dl_, fonts_);
  std::vector<ImDrawVert> drawn;
  for (const ImDrawVert& vert : dl_->VtxBuffer) {
    if (vert.col == to_imgui(kFill)) drawn.push_back(vert);
  }
  ASSERT_EQ(drawn.size(), 6U);
  EXPECT_EQ(drawn[0].uv.x, 0.25F);
  EXPECT_EQ(drawn[0].uv.y, 0.5F);
  for (std::size_t i = 3; i < 6; ++i) EXPECT_EQ(drawn[i].uv.x, ImGui::GetFontTexUvWhitePixel().x);
  bool textured = false;
  for (const ImDrawCmd& cmd : dl_->CmdBuffer) {
    // Exactly three indices: the untextured mesh must not end up in the same command, or it would
    // be drawn with the wrong texture.
    textured |= cmd.TextureId == reinterpret_cast<ImTextureID>(std::uintptr_t{42}) && cmd.ElemCount == 3;
  }
  EXPECT_TRUE(textured);
  // What is drawn next, ImGui's text included, expects the font atlas to be bound again.
  EXPECT_EQ(dl_->_TextureIdStack.back(), ImGui::GetIO().Fonts->TexID);
}

TEST_F(Adapter, ClipRunsBecomeClipRectanglesWithinThePainters) {
  dl_->PushClipRect({0, 0}, {100, 100});
  ShapeList shapes;
  shapes.rect_filled({{0, 0}, {5, 5}}, kFill);
  shapes.set_clip(ScreenRect{{50, 50}, {300, 300}});
  shapes.rect_filled({{60, 60}, {70, 70}}, kStroke);
  shapes.set_clip(std::nullopt);
  shapes.rect_filled({{0, 0}, {6, 6}}, kFill);
  const int commands_before = dl_->CmdBuffer.Size;
  submit(shapes, dl_, fonts_);
  dl_->AddDrawCmd();
  std::vector<ImVec4> clips;
  // Starts at the command that was open before submit, because the first rectangle can be added to
  // it. Commands without indices, like the one just added, are skipped.
  for (int i = commands_before - 1; i < dl_->CmdBuffer.Size; ++i) {
    if (dl_->CmdBuffer[i].ElemCount > 0) clips.push_back(dl_->CmdBuffer[i].ClipRect);
  }
  ASSERT_EQ(clips.size(), 3U);
  EXPECT_EQ(clips[0].z, 100.0F);
  // Intersected with the painter's clip.
  EXPECT_EQ(clips[1].x, 50.0F);
  // The shapes' clip reaches to 300, but the painter's stops at 100 and must win.
  EXPECT_EQ(clips[1].z, 100.0F);
  EXPECT_EQ(clips[2].x, 0.0F);
  // The frame's full-screen rectangle and the one pushed above: submit has taken its own off
  // again.
  EXPECT_EQ(dl_->_ClipRectStack.Size, 2);
  dl_->PopClipRect();
}

// A draw list of the frame's shared data with the given line flags, empty.
struct LineList {
  // Uses the current context's shared data, so it must be made inside a frame. The reset comes
  // first because it opens the first command and puts back the default flags, which would
  // overwrite the given ones.
  explicit LineList(ImDrawListFlags flags) : list(ImGui::GetDrawListSharedData()) {
    list._ResetForNewFrame();
    list.Flags = flags;
    list.PushClipRectFullScreen();
    list.PushTextureID(ImGui::GetIO().Fonts->TexID);
  }
  ImDrawList list;
};

// Segments are written straight into the draw list: the vertices, colours, UVs and triangles are those of
// ImGui's own line, at every width and for each way of drawing lines.
TEST_F(Adapter, SegmentsMakeTheGeometryOfImGuisLines) {
  const std::pair<const char*, ImDrawListFlags> ways[] = {
      {"textured anti-aliasing", ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedLinesUseTex},
      {"anti-aliasing", ImDrawListFlags_AntiAliasedLines},
      {"none", ImDrawListFlags_None},
  };
  // A slanted line, a vertical one, one of zero length and a long one running from right to left.
  const std::pair<Point, Point> segments[] = {
      {{10.2F, 20.7F}, {83.9F, 41.3F}}, {{50, 50}, {50, 10}}, {{7, 7}, {7, 7}}, {{300.5F, 2}, {1.25F, 599}}};
  // ImGui takes its textured path just for whole widths below a limit, so fractional and large
  // widths are needed to reach the others.
  const float widths[] = {0.3F, 1.0F, 1.5F, 2.0F, 2.6F, 3.0F, 62.0F, 63.0F, 90.5F};
  const Color32 colour = Color32::from_rgba_unmultiplied(200, 120, 40, 150);
  for (const auto& [way, flags] : ways) {
    for (const auto& [a, b] : segments) {
      for (const float width : widths) {
        SCOPED_TRACE(::testing::Message() << way << " from " << a.x << "," << a.y << " width " << width);
        // Fresh lists for each combination: both start with no vertices, so the buffers can be
        // compared entry by entry.
        LineList ours(flags);
        LineList imgui(flags);
        ShapeList shapes;
        shapes.segment(a, b, width, colour);
        submit(shapes, &ours.list, fonts_);
        // The reference. AddLine shifts both ends by half a pixel to hit pixel centres, which
        // submit has to reproduce.
        imgui.list.AddLine({a.x, a.y}, {b.x, b.y}, to_imgui(colour), width);
        ASSERT_EQ(ours.list.VtxBuffer.Size, imgui.list.VtxBuffer.Size);
        ASSERT_EQ(ours.list.IdxBuffer.Size, imgui.list.IdxBuffer.Size);
        for (int i = 0; i < ours.list.VtxBuffer.Size; ++i) {
          const ImDrawVert& o = ours.list.VtxBuffer[i];
          const ImDrawVert& g = imgui.list.VtxBuffer[i];
          EXPECT_FLOAT_EQ(o.pos.x, g.pos.x) << i;
          EXPECT_FLOAT_EQ(o.pos.y, g.pos.y) << i;
          EXPECT_EQ(o.uv.x, g.uv.x) << i;
          EXPECT_EQ(o.uv.y, g.uv.y) << i;
          EXPECT_EQ(o.col, g.col) << i;
        }
        for (int i = 0; i < ours.list.IdxBuffer.Size; ++i) EXPECT_EQ(ours.list.IdxBuffer[i], imgui.list.IdxBuffer[i]);
        // Writing into the buffers directly means keeping ImGui's counters too. A wrong current
        // index would make the next shape refer to other vertices, and a wrong element count would
        // drop or repeat triangles.
        EXPECT_EQ(ours.list._VtxCurrentIdx, imgui.list._VtxCurrentIdx);
        EXPECT_EQ(ours.list.CmdBuffer.back().ElemCount, imgui.list.CmdBuffer.back().ElemCount);
      }
    }
  }
}

TEST_F(Adapter, SegmentsWhollyOutsideTheClipAddNoVertices) {
  dl_->PushClipRect({100, 100}, {200, 200});
  struct Case {
    const char* name;
    SegmentShape segment;
    bool drawn;
  };
  // A test of the end points alone would lose the second case. In the third the line lies at y =
  // 96, but half its width of 10 brings it to 101, just inside the clip that starts at 100.
  const Case cases[] = {
      {"inside", {{120, 120}, {180, 150}, 2, kStroke}, true},
      {"across with both ends outside", {{50, 150}, {250, 150}, 2, kStroke}, true},
      {"outside but its width reaches in", {{120, 96}, {180, 96}, 10, kStroke}, true},
      {"right of the clip", {{210, 120}, {260, 180}, 2, kStroke}, false},
      {"above the clip", {{120, 20}, {180, 90}, 2, kStroke}, false},
      {"left and below", {{10, 300}, {90, 250}, 2, kStroke}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = dl_->VtxBuffer.Size;
    ShapeList shapes;
    shapes.segment(c.segment.a, c.segment.b, c.segment.width, c.segment.color);
    submit(shapes, dl_, fonts_);
    EXPECT_EQ(dl_->VtxBuffer.Size > before, c.drawn);
  }
  dl_->PopClipRect();
}

// 10,000 points across the 800-pixel display: one segment per pixel of the line, where every point used to
// add a segment of four vertices.
TEST_F(Adapter, AStrokeOfTenThousandPointsPaintsAFewThousandVertices) {
  std::vector<MapPoint> points;
  for (int i = 0; i < 10'000; ++i) {
    const float f = static_cast<float>(i);
    // Steps of 0.078 over 10,000 points cover about 780 pixels, so many points fall on the same
    // pixel.
    points.push_back({10.0F + f * 0.078F, 300.0F + 30.0F * std::sin(f * 0.003F)});
  }
  MapTransform t;
  t.header_height = 0.0F;
  const FakeTextMeasurer measurer;
  ShapeList shapes;
  // The stroke has the same colour as kStroke, which is how vertices_in finds it.
  draw_annotation(PaintContext{&measurer}, annotation::FreehandStroke{points, {250, 20, 40, 255}, 3.0F}, t, nullptr,
                  std::nullopt, shapes);
  submit(shapes, dl_, fonts_);
  EXPECT_GT(vertices_in(kStroke), 0);
  // Roughly 780 segments of four vertices are about 3,100; one segment for each point would give
  // nearly 40,000.
  EXPECT_LE(vertices_in(kStroke), 4000);
}

template <std::size_t... I>
std::vector<DrawCommand> one_of_each(std::index_sequence<I...>) {
  // Expands to one default-made command per alternative in the variant's order, so a newly added
  // kind joins the test without a change here.
  return {DrawCommand(std::variant_alternative_t<I, DrawCommand::Variant>{})...};
}

// A frame with every kind, textured icons among them, painted by the program's painters and submitted:
// textures and clip rectangles come back balanced and every index names a vertex.
TEST_F(Adapter, AWholeFrameOfEveryKindSubmitsCleanly) {
  auto commands = one_of_each(std::make_index_sequence<std::variant_size_v<DrawCommand::Variant>>{});
  // 6, 10, 33 and 34 are positions in the variant. If its order changes, std::get throws and these
  // numbers must be updated.
  auto& ship = std::get<DrawCommand::ShipIcon>(commands[6].value);
  ship.icon_key = "Destroyer";
  ship.player_name = "Rook";
  ship.pos = {300, 300};
  auto& zone = std::get<DrawCommand::CapturePointCircle>(commands[10].value);
  zone.label = "A";
  zone.centre = {400, 400};
  zone.radius = 40;
  zone.progress = 0.4F;
  auto& roster = std::get<DrawCommand::TeamRoster>(commands[33].value);
  roster.width = 280;
  roster.height = 768;
  roster.y = 32;
  roster.rows.resize(3);
  roster.rows[0].player_name = "Rook";
  roster.rows[0].consumables.resize(2);
  auto& shape = std::get<DrawCommand::Shape>(commands[34].value);
  shape.shape.value =
      krev_minimap_renderer::ShapeKind::Polygon{{{0, 0}, {200, 0}, {200, 100}, {100, 100}, {100, 200}, {0, 200}}, true};
  shape.colour = {{200, 50, 50}, 180};

  const IconMap ships{{"Destroyer", TextureRef{42, 24, 24}}};
  DisplayOptions options;
  options.show_stats_panel = false;
  FrameView view;
  view.commands = commands;
  view.options = &options;
  view.icons.ship_icons = &ships;
  view.icons.ship_outlines = &ships;
  view.zoom = 2.0F;
  view.pan = {100, 50};
  view.grid_style = renderer_grid_style;
  const ImGuiTextMeasurer measurer(fonts_);
  // The repaint flag is null, so commands that would ask for another frame are painted here
  // without one to set.
  const PaintContext ctx{&measurer, 1.5, nullptr};
  const CanvasPlacement placement = fitted_placement({0, 0}, 800, 600, options);
  ShapeList shapes;
  draw_frame(view, ctx, placement.canvas, placement, shapes);
  // Guards against an empty frame, for which the checks below would pass without showing anything.
  ASSERT_GT(shapes.size(), 50U);

  const int clips = dl_->_ClipRectStack.Size;
  const int textures = dl_->_TextureIdStack.Size;
  submit(shapes, dl_, fonts_);
  EXPECT_EQ(dl_->_ClipRectStack.Size, clips);
  EXPECT_EQ(dl_->_TextureIdStack.Size, textures);
  // An index beyond the vertex buffer would make the renderer read foreign memory.
  for (const ImDrawIdx i : dl_->IdxBuffer) ASSERT_LT(i, dl_->VtxBuffer.Size);
  bool icon = false;
  for (const ImDrawCmd& cmd : dl_->CmdBuffer) {
    icon |= cmd.TextureId == reinterpret_cast<ImTextureID>(std::uintptr_t{42}) && cmd.ElemCount > 0;
  }
  EXPECT_TRUE(icon) << "the ship icon's mesh carries its texture";
}

TEST_F(Adapter, MeasurerWrapsAndScalesWithTheResolvedFont) {
  const ImGuiTextMeasurer measurer(fonts_);
  const Point one = measurer.measure("abcd", {FontFamily::Game, 13.0F});
  ASSERT_GT(one.x, 0.0F);
  const Point twice = measurer.measure("abcd", {FontFamily::Proportional, 26.0F});
  // With no fonts loaded both families resolve to ImGui's default font, so doubling the size
  // doubles the width, give or take half a pixel.
  EXPECT_NEAR(twice.x, 2.0F * one.x, 0.5F);
  // The limit has room for one word but not for two, so the text breaks into two lines.
  const Point wrapped = measurer.measure("abcd abcd", {FontFamily::Game, 13.0F}, one.x + 4.0F);
  EXPECT_NEAR(wrapped.y, 2.0F * one.y, 0.5F);
  EXPECT_LE(wrapped.x, one.x + 4.0F);
  // Sizes are made usable before a font is picked: NaN becomes 12 and a huge value is cut to 1024.
  EXPECT_EQ(fonts_.resolve({FontFamily::Game, NAN}).size, 12.0F);
  EXPECT_EQ(fonts_.resolve({FontFamily::Game, 1e9F}).size, 1024.0F);
}

}  // namespace
}  // namespace qh_collab_ui
