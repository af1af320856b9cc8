/*
 * These tests check the plot code from pure arithmetic up to the ImGui widget: tick choice, view
 * fitting, drawing, mouse input and the per-id memory. The drawing tests need no screen: a
 * recording painter keeps the shapes and texts it is given, and the checks search those records by
 * colour, size or text. Expected screen positions are worked out again in the tests from the view
 * and the plot area, with y flipped because screen y grows downwards. NaN, infinity, empty ranges
 * and overflowing spans recur throughout, since each stage has to cope with them. The widget tests
 * run headless frames and clear the plot memories first, because a view is kept between frames
 * under its plot's id.
 */
#include "quillhaven/ui/stats/plot/plot.hpp"

#include "../../../support/headless_imgui.hpp"
#include "recording_painter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillhaven::ui::stats::plot {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Each row takes one of three paths: a row marked none must give no ticks, a row with expected
// values must match them, and the rest must give at least one tick and pass the bounds, order and
// kMaxTicks checks.
TEST(PlotTicks, AreRoundBoundedAndInsideTheRange) {
  struct Case {
    double min, max;
    std::size_t target;
    std::vector<double> expected;  // empty: only the bounds are checked
    bool none = false;
  };
  // The target is a wish, not a limit: 0..100 with target 5 gives six ticks at step 20. Ticks are
  // multiples of the step, so -3..7 with step 2 starts at -2 and ends at 6, and neither end of the
  // range gets a tick.
  const Case cases[] = {
      {0, 100, 5, {0, 20, 40, 60, 80, 100}},
      {-3, 7, 5, {-2, 0, 2, 4, 6}},
      {0.0, 1.0, 4, {0, 0.2, 0.4, 0.6, 0.8, 1.0}},
      {5, 5, 6, {5}},          // zero width: its one value
      {kNaN, 1, 6, {}, true},  // not finite
      {0, kInf, 6, {}, true},
      {-kInf, kInf, 6, {}, true},
      {-1e308, 1e308, 6, {}, true},     // the span itself overflows
      {3, 1, 6, {}, true},              // reversed
      {0, 1, 0, {}, true},              // no ticks asked for
      {-1e300, 1e300, 6, {}},           // vast but finite
      {1e16, 1e16 + 4, 1'000'000, {}},  // steps below the values' precision
      {0, 1e-300, 10'000, {}},          // a huge request over a tiny range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " target " << c.target);
    const std::vector<double> ticks = nice_ticks(c.min, c.max, c.target);
    if (c.none) {
      EXPECT_TRUE(ticks.empty());
      continue;
    }
    ASSERT_FALSE(ticks.empty());
    EXPECT_LE(ticks.size(), kMaxTicks);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      EXPECT_GE(ticks[i], c.min);
      EXPECT_LE(ticks[i], c.max);
      // The order must be strict, which catches steps lost to rounding. Near 1e16 neighbouring
      // doubles are 2 apart, so 1e16..1e16+4 holds only three distinct values, and adding a
      // smaller step could repeat a tick.
      if (i > 0) {
        EXPECT_GT(ticks[i], ticks[i - 1]);
      }
    }
    // The tolerance is there because multiples of steps such as 0.2 are not exact in binary.
    if (!c.expected.empty()) {
      ASSERT_EQ(ticks.size(), c.expected.size());
      for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], c.expected[i], 1e-12);
    }
  }
}

TEST(PlotTicks, GameNumbersHaveWholeSteps) {
  // The fourth argument is a lower limit for the step. Without it the same range gets step 0.5 and
  // nine ticks; with 1.0 only the whole numbers remain. Exact comparison works here because halves
  // are exact in binary.
  EXPECT_EQ(nice_ticks(0.5, 4.5, 8, 1.0), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(nice_ticks(0.5, 4.5, 8), (std::vector<double>{0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5}));
}

TEST(PlotTicks, TextHasTheDecimalsOfItsStep) {
  // 0.1 * 3 is slightly more than 0.3 as a double, so the text must be rounded to the step's one
  // decimal. Negative zero below must lose its sign.
  EXPECT_EQ(tick_text(0.1 * 3, 0.1), "0.3");
  EXPECT_EQ(tick_text(0.25, 0.05), "0.25");
  EXPECT_EQ(tick_text(20000, 5000), "20000");
  EXPECT_EQ(tick_text(-0.0, 1), "0");
  EXPECT_EQ(tick_text(2.5, 0.5), "2.5");
}

TEST(PlotFit, LeavesOutNonFiniteValuesAndKeepsZero) {
  LineSeries line{"a", {{1, 1500}, {2, kNaN}, {kInf, 9e9}, {3, 2500}}, IM_COL32_WHITE};
  PlotContent content;
  // The span refers to line itself, so assigning line.points further down changes what fit_view
  // sees without touching content again.
  content.lines = std::span(&line, 1);
  const PlotView view = fit_view(content);
  EXPECT_EQ(view.y_min, 0.0) << "values all above 1000 still start at 0";
  EXPECT_GT(view.y_max, 2500.0);
  EXPECT_LT(view.y_max, 3000.0) << "the infinite point's 9e9 is left out";
  EXPECT_LT(view.x_min, 1.0);
  EXPECT_GT(view.x_max, 3.0);
  EXPECT_LT(view.x_max, 4.0);

  // Both values are negative, yet the top of the view must still reach 0. The lowest value equals
  // y_minimum, and the view still leaves room below it.
  line.points = {{1, -40}, {2, -10}};
  content.y_minimum = -40;
  const PlotView negative = fit_view(content);
  EXPECT_LT(negative.y_min, -40.0);
  EXPECT_GE(negative.y_max, 0.0);

  // With its only point dropped there is nothing to fit, but the view must still have a width and
  // a height for points to be mapped through it.
  line.points = {{kNaN, kNaN}};
  const PlotView nothing = fit_view(content);
  EXPECT_GT(nothing.x_max, nothing.x_min);
  EXPECT_GT(nothing.y_max, nothing.y_min);

  // A single point has no extent in x, and its value of 0 adds none in y, so both ranges have to
  // be widened around it.
  line.points = {{7, 0}};
  content.y_minimum = 0;
  const PlotView one = fit_view(content);
  EXPECT_LT(one.x_min, 7.0);
  EXPECT_GT(one.x_max, 7.0);
  EXPECT_GT(one.y_max, one.y_min);
}

TEST(PlotFit, BarsSpanTheirWidth) {
  const BarSeries bars[] = {{"a", 0, 10, IM_COL32_WHITE}, {"b", 1, 30, IM_COL32_WHITE}};
  PlotContent content;
  content.bars = bars;
  const PlotView view = fit_view(content);
  // A bar is centred on its position, so the outer bars reach half a bar width past 0 and 1.
  // Fitting the centres alone would cut them in half.
  EXPECT_LT(view.x_min, -kBarWidth / 2);
  EXPECT_GT(view.x_max, 1 + kBarWidth / 2);
  EXPECT_EQ(view.y_min, 0.0);
}

// The alpha is scaled, not replaced: 255 becomes 51 and 100 becomes 20, while red, green and blue
// stay as they are.
TEST(PlotBars, FillIsTheColourAtAFifthOfItsAlpha) {
  EXPECT_EQ(bar_fill_color(IM_COL32(200, 100, 50, 255)), IM_COL32(200, 100, 50, 51));
  EXPECT_EQ(bar_fill_color(IM_COL32(10, 20, 30, 100)), IM_COL32(10, 20, 30, 20));
}

// Keeps the recorded calls together with the layout, since the checks need the plot area to turn
// data values into expected screen positions.
struct Drawn {
  qh_test::RecordingPainter painter;
  PlotLayout layout;
};

// Draws into a fixed frame from (10, 20) to (610, 420) with a distinctive stroke and rounding. The
// literal frame numbers in the tests below come from these values.
Drawn draw(const PlotContent& content, PlotView view) {
  Drawn d;
  PlotTheme theme;
  theme.stroke = IM_COL32(1, 2, 3, 255);
  theme.rounding = 5;
  d.layout = draw_plot(d.painter, theme, ImVec2(10, 20), ImVec2(610, 420), content, view);
  return d;
}

TEST(PlotDraw, LinesSkipNonFinitePointsAndCarryMarkers) {
  const Color red = IM_COL32(220, 40, 40, 255);
  const LineSeries lines[] = {{"Alpha", {{1, 10}, {2, kNaN}, {3, 30}, {kInf, 5}}, red},
                              {"Alpha", {{1, 20}}, red},  // a second series of the same name
                              {"Beta", {{1, 5}, {2, 15}}, IM_COL32(40, 40, 220, 255)}};
  PlotContent content;
  content.title = "Damage";
  content.x_label = "Game #";
  content.y_label = "Dmg";
  content.lines = lines;
  // Chosen for easy fractions: (1, 10) falls a quarter of the way along both axes and (3, 30)
  // three quarters.
  const PlotView view{0, 4, 0, 40};
  const Drawn d = draw(content, view);

  // Alpha's line keeps its two finite points, where the view puts (1, 10) and (3, 30); the legend's
  // swatch of the same colour is only 20 points long.
  const auto alpha_line = std::ranges::find_if(d.painter.polylines, [&](const auto& p) {
    return p.color == red && p.thickness == kLineWidth && p.points.size() == 2 && p.points[1].x - p.points[0].x > 100;
  });
  ASSERT_NE(alpha_line, d.painter.polylines.end());
  const auto& alpha = *alpha_line;
  const ImVec2 a0 = d.layout.area_min;
  const ImVec2 a1 = d.layout.area_max;
  EXPECT_NEAR(alpha.points[0].x, a0.x + (a1.x - a0.x) * 0.25F, 0.01);
  EXPECT_NEAR(alpha.points[0].y, a1.y - (a1.y - a0.y) * 0.25F, 0.01);
  EXPECT_NEAR(alpha.points[1].x, a0.x + (a1.x - a0.x) * 0.75F, 0.01);
  EXPECT_NEAR(alpha.points[1].y, a1.y - (a1.y - a0.y) * 0.75F, 0.01);
  for (const auto& p : d.painter.polylines) {
    for (const ImVec2& v : p.points) {
      EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
    }
  }

  // Markers: every finite point (2 + 1 + 2), plus one per legend entry; all of radius 4.
  for (const auto& c : d.painter.circles) {
    EXPECT_EQ(c.radius, kMarkerRadius);
    EXPECT_TRUE(std::isfinite(c.centre.x) && std::isfinite(c.centre.y));
  }
  EXPECT_EQ(d.painter.circles.size(), 5u + 2u);

  // One legend entry per name.
  EXPECT_EQ(d.painter.texts_equal("Alpha").size(), 1u);
  EXPECT_EQ(d.painter.texts_equal("Beta").size(), 1u);
  // The title is centred on the frame and larger than the other texts.
  const auto title = d.painter.texts_equal("Damage");
  ASSERT_EQ(title.size(), 1u);
  // The recorded position is the text's left edge. The painter counts each character as half the
  // font size wide, so the six letters of the title have a half width of 0.25 * size * 6, and the
  // frame's centre is (10 + 610) / 2 = 310.
  EXPECT_NEAR(title[0]->at.x + 0.25F * title[0]->font_size * 6, 310.0F, 1.0F);
  EXPECT_GT(title[0]->font_size, PlotTheme{}.font_size);
  EXPECT_EQ(d.painter.texts_equal("Game #").size(), 1u);
  EXPECT_EQ(d.painter.texts_equal("Dmg").size(), 1u);
  // The frame: the theme's stroke, rounded, one point wide, not filled; the plot sits 6 points inside it.
  const auto& frame = d.painter.rects.front();
  EXPECT_EQ(frame.min.x, 10.0F);
  EXPECT_EQ(frame.max.y, 420.0F);
  EXPECT_EQ(frame.color, IM_COL32(1, 2, 3, 255));
  EXPECT_EQ(frame.rounding, 5.0F);
  EXPECT_EQ(frame.thickness, 1.0F);
  // The 6 point inset gives 10 + 6 = 16 on the left, 610 - 6 = 604 on the right, 420 - 6 = 414 at
  // the bottom and 20 + 6 = 26 at the top.
  EXPECT_GE(a0.x, 16.0F);
  EXPECT_LE(a1.x, 604.0F);
  EXPECT_LE(a1.y, 414.0F);
  EXPECT_GE(title[0]->at.y, 26.0F);
  EXPECT_EQ(d.painter.clip_depth, 0);
}

TEST(PlotDraw, BarsAndLabelsWithTheXAxisHidden) {
  const Color green = IM_COL32(40, 200, 40, 255);
  const BarSeries bars[] = {{"Ship A", 0, 20, green}, {"Ship B", 1, 10, IM_COL32(200, 40, 40, 255)}};
  const ValueLabel labels[] = {{{0, 20}, "20.0", green}, {{1, kNaN}, "nan", green}};
  PlotContent content;
  content.title = "Avg Damage";
  // Set on purpose although the axis is hidden: hiding the axis must drop its label too.
  content.x_label = "never shown";
  content.show_x_axis = false;
  content.bars = bars;
  content.labels = labels;
  const PlotView view{-1, 2, 0, 40};
  const Drawn d = draw(content, view);
  const ImVec2 a0 = d.layout.area_min;
  const ImVec2 a1 = d.layout.area_max;
  // The expected mapping for a view 3 wide and 40 high: x = 0 lands a third of the way across, and
  // y = 20 halfway up.
  const auto sx = [&](double x) { return a0.x + static_cast<float>((x + 1) / 3) * (a1.x - a0.x); };
  const auto sy = [&](double y) { return a1.y - static_cast<float>(y / 40) * (a1.y - a0.y); };

  // Ship A's bar: filled with the faded colour, outlined one point wide, 0.7 wide and 20 high.
  const auto fill =
      std::ranges::find_if(d.painter.rects, [&](const auto& r) { return r.color == bar_fill_color(green); });
  // The height condition keeps a small legend swatch of the same colour from being taken for the
  // bar, which fills half the area's height.
  const auto outline = std::ranges::find_if(d.painter.rects, [&](const auto& r) {
    return r.color == green && r.thickness == kBarOutlineWidth && r.max.y - r.min.y > 20;
  });
  ASSERT_NE(fill, d.painter.rects.end());
  ASSERT_NE(outline, d.painter.rects.end());
  EXPECT_NEAR(outline->min.x, sx(-0.35), 0.01);
  EXPECT_NEAR(outline->max.x, sx(0.35), 0.01);
  EXPECT_NEAR(outline->min.y, sy(20), 0.01);
  EXPECT_NEAR(outline->max.y, sy(0), 0.01);
  EXPECT_EQ(fill->min.x, outline->min.x);
  EXPECT_EQ(fill->max.y, outline->max.y);

  // The label's bottom centre is on (0, 20), at 14 points, in the bar's colour; the NaN label is skipped.
  const auto label = d.painter.texts_equal("20.0");
  ASSERT_EQ(label.size(), 1u);
  EXPECT_EQ(label[0]->font_size, kValueLabelFontSize);
  EXPECT_EQ(label[0]->color, green);
  // "20.0" has four characters of 7 points each, 28 in all, so its left edge lies 14 points left
  // of the bar's centre. Positions are top left corners, so adding the font size of 14 to y gives
  // the bottom edge.
  EXPECT_NEAR(label[0]->at.x + 0.5F * 14 * 4 / 2, sx(0), 0.01);
  EXPECT_NEAR(label[0]->at.y + 14, sy(20), 0.01);
  EXPECT_TRUE(d.painter.texts_equal("nan").empty());
  EXPECT_TRUE(d.painter.texts_equal("never shown").empty());

  // No x ticks: the only texts below the plot area would be x tick labels.
  for (const auto& t : d.painter.texts) EXPECT_LT(t.at.y, a1.y) << t.text;
  EXPECT_EQ(d.painter.texts_equal("Ship A").size(), 1u);
  EXPECT_EQ(d.painter.texts_equal("Ship B").size(), 1u);
  // The y axis has ticks: 0 among them.
  EXPECT_EQ(d.painter.texts_equal("0").size(), 1u);
}

TEST(PlotDraw, AVastOrEmptyViewStillDrawsBoundedTicks) {
  const LineSeries line{"a", {{1, 1e300}, {2, -1e300}}, IM_COL32_WHITE};
  PlotContent content;
  content.lines = std::span(&line, 1);
  // Apart from the fitted one, these views go straight to draw_plot without passing through
  // fit_view, so drawing itself must cope with zero extent, NaN bounds and a span that overflows a
  // double.
  for (const PlotView view : {fit_view(content), PlotView{0, 0, 5, 5}, PlotView{kNaN, kNaN, kNaN, kNaN},
                              PlotView{-1e308, 1e308, -1e308, 1e308}}) {
    const Drawn d = draw(content, view);
    // Each of the two axes may carry up to kMaxTicks labels; the 8 leaves room for the other
    // texts, such as the legend entry.
    EXPECT_LE(d.painter.texts.size(), 2 * kMaxTicks + 8);
    for (const auto& p : d.painter.polylines) {
      for (const ImVec2& v : p.points) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
    }
  }
}

TEST(PlotInputs, ZoomPanAndReset) {
  const ImVec2 a0(0, 0);
  const ImVec2 a1(100, 100);
  // A 10 by 10 view over a 100 by 100 area makes ten points of mouse travel equal to one data
  // unit, and the mouse at (50, 50) points at 5.
  PlotMemory m{{0, 10, 0, 10}, false};

  PlotInput wheel;
  wheel.hovered = true;
  wheel.wheel = 1;
  wheel.mouse = ImVec2(50, 50);
  apply_plot_input(m, wheel, a0, a1);
  EXPECT_TRUE(m.user_changed);
  EXPECT_LT(m.view.x_max - m.view.x_min, 10.0);
  EXPECT_NEAR((m.view.x_min + m.view.x_max) / 2, 5.0, 1e-9) << "zoomed about the mouse";

  PlotInput off = wheel;
  off.hovered = false;
  const PlotView before = m.view;
  apply_plot_input(m, off, a0, a1);
  EXPECT_EQ(m.view, before) << "the wheel away from the plot does nothing";

  PlotMemory pan{{0, 10, 0, 10}, false};
  PlotInput drag;
  // The data follows the mouse: 10 points right is one unit, so x_min goes from 0 to -1. Up is
  // negative on screen, and 20 points up is two units, so y_min goes to -2.
  drag.drag_delta = ImVec2(10, -20);  // right and up by a tenth and a fifth of the area
  apply_plot_input(pan, drag, a0, a1);
  EXPECT_NEAR(pan.view.x_min, -1.0, 1e-9);
  EXPECT_NEAR(pan.view.y_min, -2.0, 1e-9);
  EXPECT_TRUE(pan.user_changed);

  PlotInput twice;
  twice.hovered = true;
  twice.double_clicked = true;
  // Only the flag is checked, as this call receives no content from which a view could be fitted
  // again. The widget test below checks that a reset brings the fitted view back.
  apply_plot_input(pan, twice, a0, a1);
  EXPECT_FALSE(pan.user_changed);

  // Zooming in without end stops before the view loses its width.
  PlotMemory deep{{1e6, 1e6 + 1, 0, 1}, false};
  for (int i = 0; i < 2000; ++i) apply_plot_input(deep, wheel, a0, a1);
  EXPECT_GT(deep.view.x_max, deep.view.x_min);
  EXPECT_GT(deep.view.y_max, deep.view.y_min);
}

TEST(PlotWidget, EachIdKeepsItsOwnViewUntilReset) {
  qh_test::HeadlessImGui gui;
  // The memories are reached by id through free functions and belong to no object of this test, so
  // they are cleared to start without views left from earlier.
  forget_plot_memories();
  const LineSeries line{"a", {{1, 10}, {2, 20}}, IM_COL32_WHITE};
  PlotContent content;
  content.lines = std::span(&line, 1);
  ImGuiID first = 0;
  ImGuiID second = 0;
  ImGuiID bar = 0;
  // The lambda below captures this by reference, so setting it later takes effect on the next
  // frame. Only the first plot receives it; the second is always passed false.
  bool reset = false;
  ShownPlot shown{};
  PlotView fit{};
  const auto draw_both = [&] {
    qh_test::in_plain_window([&] {
      first = plot_id("line_chart", 1);
      second = plot_id("line_chart", 2);
      bar = plot_id("bar_chart", 1);
      qh_test::RecordingPainter painter;
      shown = show_plot(first, content, reset, ImVec2(380, 130), painter);
      show_plot(second, content, false, ImVec2(380, 130), painter);
      // Rebuilds the expected view from its two steps, the plain fit and then the room made for
      // the legend, using the rectangle the widget actually took.
      fit = clear_of_legend(painter, current_plot_theme(), shown.min, shown.max, content, fit_view(content));
    });
  };
  gui.frame(draw_both);
  EXPECT_NE(first, second);
  EXPECT_NE(bar, first);
  EXPECT_EQ(shown.max.x - shown.min.x, 380.0F);
  EXPECT_EQ(shown.max.y - shown.min.y, 130.0F);
  const PlotView fitted = plot_memory(first).view;
  EXPECT_EQ(fitted, fit);

  // The wheel over the first plot zooms it alone.
  ImGui::GetIO().MouseWheel = 2;
  gui.frame(draw_both, ImVec2(200, 70));
  gui.frame(draw_both, ImVec2(200, 70));
  EXPECT_TRUE(plot_memory(first).user_changed);
  EXPECT_NE(plot_memory(first).view, fitted);
  EXPECT_FALSE(plot_memory(second).user_changed);
  // Both plots share content and size, so they start from the same fitted view, and a difference
  // can only come from the input each one received.
  EXPECT_EQ(plot_memory(second).view, fitted);

  reset = true;
  // The mouse is moved away so that hovering plays no part in this frame and the reset alone
  // decides the result.
  gui.frame(draw_both, ImVec2(500, 500));
  EXPECT_FALSE(plot_memory(first).user_changed);
  EXPECT_EQ(plot_memory(first).view, fitted);
}

}  // namespace
}  // namespace quillhaven::ui::stats::plot

namespace quillhaven::ui::stats::plot {
namespace {

// The newest game is often the highest point, at the right edge, where the legend sits: the fitted view keeps
// every marker, value label and bar below the legend's box.
TEST(PlotWidget, NothingOfTheDataLiesUnderTheLegend) {
  qh_test::HeadlessImGui gui;
  const LineSeries two_games{"Osprey", {{1, 600}, {2, 2334}}, IM_COL32(0, 255, 0, 255)};
  const std::vector<LineSeries> two_ships{{"Aster", {{1, 2334}}, IM_COL32(255, 0, 255, 255)},
                                          {"A ship with a very long name indeed", {{1, 600}}, IM_COL32_WHITE}};
  const ValueLabel label{{2, 2334}, "2334", IM_COL32_WHITE};
  const std::vector<BarSeries> bars{{"Aster", 0, 500, IM_COL32_WHITE}, {"Gale", 1, 2334, IM_COL32_WHITE}};
  struct Case {
    const char* name;
    PlotContent content;
  };
  // The contents hold spans into the series, label and bars declared above, not copies, so those
  // must stay alive and unmoved until the loop ends.
  std::vector<Case> cases(4);
  cases[0] = {"two games of one ship", {}};
  cases[0].content.lines = std::span(&two_games, 1);
  cases[1] = {"with its value label", {}};
  cases[1].content.lines = std::span(&two_games, 1);
  cases[1].content.labels = std::span(&label, 1);
  cases[2] = {"one game of two ships", {}};
  cases[2].content.lines = two_ships;
  cases[3] = {"bars", {}};
  cases[3].content.bars = bars;
  cases[3].content.show_x_axis = false;
  for (Case& c : cases) {
    // All cases use id 7, so the memory is cleared to keep one case's view from carrying over into
    // the next.
    forget_plot_memories();
    c.content.title = "Damage";
    c.content.y_label = "Damage";
    qh_test::RecordingPainter painter;
    gui.frame([&] { qh_test::in_plain_window([&] { show_plot(7, c.content, false, ImVec2(600, 300), painter); }); });
    const PlotTheme theme = current_plot_theme();
    // The legend's box is recognised as the rectangle in the theme's legend fill with thickness 0,
    // which marks a filled shape.
    const auto box = std::ranges::find_if(painter.rects, [&](const auto& r) {
      return r.color == theme.legend_fill && r.thickness == 0;
    });
    ASSERT_NE(box, painter.rects.end()) << c.name;
    // Strict comparisons: shapes that merely touch the box's edge do not count as under it.
    const auto under = [&](ImVec2 lo, ImVec2 hi) {
      return lo.x < box->max.x && hi.x > box->min.x && lo.y < box->max.y && hi.y > box->min.y;
    };
    std::size_t markers = 0;
    for (const auto& circle : painter.circles) {
      const ImVec2 r(circle.radius, circle.radius);
      markers += under(ImVec2(circle.centre.x - r.x, circle.centre.y - r.y),
                       ImVec2(circle.centre.x + r.x, circle.centre.y + r.y));
    }
    // Each line series here has its own name and so one legend entry with one marker: one for the
    // two games, two for the two ships. Bars bring no circles, so their count is 0.
    const std::size_t swatches = c.content.bars.empty() ? c.content.lines.size() : 0;
    EXPECT_EQ(markers, swatches) << c.name << ": only the legend's own markers lie in its box";
    for (const auto& text : painter.texts) {
      // Value labels are told from titles, ticks and legend names by their font size; only the
      // second case has one.
      if (text.font_size != kValueLabelFontSize) continue;
      const ImVec2 size = painter.text_size(text.font_size, text.text);
      EXPECT_FALSE(under(text.at, ImVec2(text.at.x + size.x, text.at.y + size.y))) << c.name << ": " << text.text;
    }
    for (const auto& rect : painter.rects) {
      if (rect.color != bar_fill_color(IM_COL32_WHITE)) continue;
      // Legend swatches share the bars' fill colour, so a rectangle lying wholly inside the box is
      // taken as a swatch and passed over.
      const bool swatch = rect.min.x >= box->min.x && rect.min.y >= box->min.y && rect.max.x <= box->max.x &&
                          rect.max.y <= box->max.y;
      if (swatch) continue;
      EXPECT_FALSE(under(rect.min, rect.max)) << c.name << ": a bar";
    }
  }
}

}  // namespace
}  // namespace quillhaven::ui::stats::plot
