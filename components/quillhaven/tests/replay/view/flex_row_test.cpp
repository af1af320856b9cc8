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

}  // namespace
