#include "quillhaven/replay/view/flex_row.hpp"

#include "../../support/headless_imgui.hpp"

#include <gtest/gtest.h>

namespace rv = quillhaven::replay::view;

namespace {

const rv::FlexStyle kFixed{0.0F, 0.0F, 0.0F};
const rv::FlexStyle kSlider{1.0F, 1.0F, 60.0F};

TEST(FlexRow, OnlyTheGrowingCellTakesUpOrGivesBackSpace) {
  const std::vector<rv::FlexItem> items{{kFixed, 30, 20}, {kSlider, 0, 10}, {kFixed, 40, 20}};
  const rv::FlexLayout wide = rv::layout_flex_row(items, 200, 4);
  ASSERT_EQ(wide.cells.size(), 3U);
  EXPECT_FLOAT_EQ(wide.cells[0].x, 0);
  EXPECT_FLOAT_EQ(wide.cells[1].x, 34);
  EXPECT_FLOAT_EQ(wide.cells[1].width, 200 - 30 - 40 - 8);
  EXPECT_FLOAT_EQ(wide.cells[2].x, 200 - 40);
  EXPECT_FLOAT_EQ(wide.used_width, 200);
  // Cells are centred on the cross axis.
  EXPECT_FLOAT_EQ(wide.height, 20);
  EXPECT_FLOAT_EQ(wide.cells[1].y, 5);

  // Narrower than the cells need: the slider stops at its minimum, the buttons keep their size and the row
  // overflows.
  const rv::FlexLayout narrow = rv::layout_flex_row(items, 100, 4);
  EXPECT_FLOAT_EQ(narrow.cells[0].width, 30);
  EXPECT_FLOAT_EQ(narrow.cells[1].width, 60);
  EXPECT_FLOAT_EQ(narrow.cells[2].width, 40);
  EXPECT_FLOAT_EQ(narrow.used_width, 30 + 60 + 40 + 8);
}

TEST(FlexRow, ShrinkingCellsShareTheShortfallDownToTheirMinimum) {
  const rv::FlexStyle shrinks{0.0F, 1.0F, 50.0F};
  const std::vector<rv::FlexItem> items{{shrinks, 100, 10}, {shrinks, 60, 10}, {kFixed, 40, 10}};
  const rv::FlexLayout even = rv::layout_flex_row(items, 184, 0);
  // 16 short, shared by size.
  EXPECT_FLOAT_EQ(even.cells[0].width, 90);
  EXPECT_FLOAT_EQ(even.cells[1].width, 54);
  const rv::FlexLayout layout = rv::layout_flex_row(items, 170, 0);
  // 30 short: the 60-wide cell can give only 10, the other takes the rest.
  EXPECT_FLOAT_EQ(layout.cells[1].width, 50);
  EXPECT_FLOAT_EQ(layout.cells[0].width, 80);
  EXPECT_FLOAT_EQ(layout.cells[2].width, 40);
  EXPECT_TRUE(rv::layout_flex_row({}, 100, 4).cells.empty());
}

TEST(FlexRow, WrappingStartsALineWhereTheLeastWidthsPassTheEdge) {
  const std::vector<rv::FlexItem> items{{kFixed, 30, 20}, {kSlider, 0, 10}, {kFixed, 40, 20}, {kFixed, 50, 10}};
  // Wide enough for all at their least (30 + 60 + 40 + 50 + 3 gaps = 192): one line, the slider takes the rest.
  const rv::FlexLayout one = rv::layout_flex_lines(items, 192, 4, 6);
  ASSERT_EQ(one.cells.size(), 4U);
  EXPECT_FLOAT_EQ(one.height, 20);
  EXPECT_FLOAT_EQ(one.cells[3].x, 192 - 50);
  EXPECT_FLOAT_EQ(one.cells[3].y, 5);
  // One point less: the last cell goes on a second line, and the slider grows into its place.
  const rv::FlexLayout two = rv::layout_flex_lines(items, 191, 4, 6);
  EXPECT_FLOAT_EQ(two.cells[1].width, 191 - 30 - 40 - 8);
  EXPECT_FLOAT_EQ(two.cells[3].x, 0);
  EXPECT_FLOAT_EQ(two.cells[3].y, 20 + 6);
  EXPECT_FLOAT_EQ(two.height, 20 + 6 + 10);
  EXPECT_FLOAT_EQ(two.used_width, 191);
  // Narrower than one cell: each gets a line, and only that cell passes the edge.
  const rv::FlexLayout narrow = rv::layout_flex_lines(items, 35, 4, 6);
  EXPECT_FLOAT_EQ(narrow.cells[3].y, 20 + 6 + 10 + 6 + 20 + 6);
  EXPECT_FLOAT_EQ(narrow.used_width, 60);
  EXPECT_TRUE(rv::layout_flex_lines({}, 100, 4, 6).cells.empty());
}

TEST(FlexRow, ASeparatorAtALinesStartOrEndIsLeftOutAndTakesNoWidth) {
  rv::FlexStyle divider = kFixed;
  divider.separator = true;
  // A | B | C, the separators taller than the controls so that one left out shows in a line's height.
  const std::vector<rv::FlexItem> items{
      {kFixed, 30, 20}, {divider, 1, 30}, {kFixed, 40, 20}, {divider, 1, 30}, {kFixed, 50, 20}};
  struct Case {
    float width;
    std::vector<bool> shown;
    float c_x, c_y, height, used_width;
  };
  const std::vector<Case> cases{
      // All on one line (30 + 1 + 40 + 1 + 50 + 4 gaps = 138): both separators between controls, C centred.
      {138, {true, true, true, true, true}, 88, 5, 30, 138},
      // The second separator fits after B but C does not: it would end the first line.
      {100, {true, true, true, false, true}, 0, 30 + 6, 30 + 6 + 20, 79},
      // The second separator itself passes the edge: it would start the second line.
      {82, {true, true, true, false, true}, 0, 30 + 6, 30 + 6 + 20, 79},
      // A line for each control: no separator is between two of them.
      {45, {true, false, true, false, true}, 0, 20 + 6 + 20 + 6, 20 + 6 + 20 + 6 + 20, 50},
  };
  for (const Case& c : cases) {
    const rv::FlexLayout layout = rv::layout_flex_lines(items, c.width, 4, 6);
    ASSERT_EQ(layout.cells.size(), items.size()) << c.width;
    std::vector<bool> shown;
    for (const rv::FlexPlacement& cell : layout.cells) shown.push_back(cell.shown);
    EXPECT_EQ(shown, c.shown) << c.width;
    EXPECT_FLOAT_EQ(layout.cells[4].x, c.c_x) << c.width;
    EXPECT_FLOAT_EQ(layout.cells[4].y, c.c_y) << c.width;
    EXPECT_FLOAT_EQ(layout.height, c.height) << c.width;
    EXPECT_FLOAT_EQ(layout.used_width, c.used_width) << c.width;
  }
  // A row or a line that would begin with a separator begins with the control after it.
  const std::vector<rv::FlexItem> leading{{divider, 1, 20}, {kFixed, 30, 20}, {divider, 1, 20}};
  for (const rv::FlexLayout& layout :
       {rv::layout_flex_row(leading, 100, 4), rv::layout_flex_lines(leading, 100, 4, 6)}) {
    ASSERT_EQ(layout.cells.size(), 3U);
    EXPECT_FALSE(layout.cells[0].shown);
    EXPECT_TRUE(layout.cells[1].shown);
    EXPECT_FLOAT_EQ(layout.cells[1].x, 0);
    EXPECT_FALSE(layout.cells[2].shown);
    EXPECT_FLOAT_EQ(layout.used_width, 30);
  }
}

// Cells are placed with the sizes of the previous frame, so a new row settles in its second frame and keeps
// its place afterwards.
TEST(FlexRow, PlacesCellsFromTheirMeasuredSizes) {
  qh_test::HeadlessImGui gui;
  std::vector<float> slider_widths;
  std::vector<bool> unsettled;
  ImVec2 last_button;
  for (int i = 0; i < 3; ++i) {
    gui.frame([&] {
      qh_test::in_plain_window([&] {
        rv::FlexRow row("row", 300, 4);
        row.cell(1, kFixed, [](float) { ImGui::Button("first"); });
        row.cell(2, kSlider, [&](float width) {
          slider_widths.push_back(width);
          float value = 0;
          ImGui::SetNextItemWidth(width);
          ImGui::SliderFloat("##s", &value, 0, 1, "");
        });
        row.cell(3, kFixed, [&](float) {
          ImGui::Button("last");
          last_button = ImGui::GetItemRectMax();
        });
        row.end();
        unsettled.push_back(row.unsettled());
      });
    });
  }
  EXPECT_EQ(unsettled, (std::vector<bool>{true, false, false}));
  const float pad = ImGui::GetStyle().WindowPadding.x;
  EXPECT_FLOAT_EQ(last_button.x, pad + 300);
  EXPECT_LT(slider_widths.back(), 300 - 2 * 4);
  EXPECT_GT(slider_widths.back(), 60);
}

// A separator that would end a line is not drawn once the row knows its cells' sizes, and the control after
// it starts the next line at the row's left edge.
TEST(FlexRow, DrawsNoSeparatorAtTheEndOfAWrappedLine) {
  qh_test::HeadlessImGui gui;
  rv::FlexStyle divider = kFixed;
  divider.separator = true;
  std::vector<bool> separator_drawn;
  std::vector<bool> unsettled;
  ImVec2 second;
  for (int i = 0; i < 3; ++i) {
    gui.frame([&] {
      qh_test::in_plain_window([&] {
        bool drawn = false;
        rv::FlexRow row("row", 60, 4, 6);
        row.cell(1, kFixed, [](float) { ImGui::Dummy(ImVec2(40, 20)); });
        row.cell(2, divider, [&](float) {
          drawn = true;
          ImGui::Dummy(ImVec2(1, 20));
        });
        row.cell(3, kFixed, [&](float) {
          ImGui::Dummy(ImVec2(40, 20));
          second = ImGui::GetItemRectMin();
        });
        row.end();
        separator_drawn.push_back(drawn);
        unsettled.push_back(row.unsettled());
      });
    });
  }
  // The first frame knows no sizes and draws all on one line; from the second, 40 + 4 + 1 + 4 + 40 passes 60.
  EXPECT_EQ(separator_drawn, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(unsettled, (std::vector<bool>{true, false, false}));
  EXPECT_FLOAT_EQ(second.x, ImGui::GetStyle().WindowPadding.x);
}

}  // namespace
