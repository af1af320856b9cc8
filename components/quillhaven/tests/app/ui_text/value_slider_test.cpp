// A slider with its value beside it, drawn headless: the grab never covers the value wherever it stands, the
// label follows the value, and a moved value keeps the precision it is shown in.
#include "quillhaven/app/ui_text/value_slider.hpp"

#include "../../support/headless_imgui.hpp"
#include "../../support/slider_grabs.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <string>

namespace {

using quillhaven::app::ui_text::value_slider;

TEST(ValueSlider, TheGrabNeverCoversTheValueAndTheLabelFollowsIt) {
  qh_test::HeadlessImGui gui;
  qh_test::mark_slider_grabs();
  struct Case {
    const char* format;
    float min, max, value;
    std::string shown;
  };
  const Case cases[] = {
      {"%.1f\xC2\xB0", -25.0F, 25.0F, 0.0F, "0.0\xC2\xB0"},  // a roll, grab in the middle
      {"%.1f\xC2\xB0", -25.0F, 25.0F, -25.0F, "-25.0\xC2\xB0"},
      {"%.1f km", 0.0F, 30.0F, 19.0F, "19.0 km"},  // a range, grab past the middle
      {"%.1f km", 0.0F, 30.0F, 30.0F, "30.0 km"},
      {"%.2f", 0.5F, 2.0F, 1.15F, "1.15"},  // a zoom factor, grab before the middle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    float value = c.value;
    ImVec2 start, end;
    gui.frame([&] {
      qh_test::in_plain_window([&] {
        ImGui::SetNextItemWidth(120.0F);
        start = ImGui::GetCursorScreenPos();
        value_slider("Zoom Factor###zoom", value, c.min, c.max, c.format);
        end = ImGui::GetItemRectMax();
      });
    });
    ASSERT_EQ(qh_test::marked_grabs().size(), 1U);
    const auto covered = qh_test::grab_covers(c.shown);
    ASSERT_TRUE(covered) << "the value is drawn";
    EXPECT_FALSE(*covered);
    const auto value_box = qh_test::drawn_text_bounds(c.shown);
    const auto label_box = qh_test::drawn_text_bounds("Zoom Factor");
    ASSERT_TRUE(label_box);
    EXPECT_GT(label_box->min.x, value_box->max.x) << "the label comes after the value";
    EXPECT_FALSE(qh_test::drawn_text_start("zoom")) << "the id part is not shown";
    EXPECT_LE(value_box->max.x, start.x + 120.0F) << "frame and value keep to the item width";
    EXPECT_GE(end.x, label_box->max.x - 1.0F) << "the last item spans the label too";
  }
}

TEST(ValueSlider, AMovedValueKeepsThePrecisionItIsShownIn) {
  qh_test::HeadlessImGui gui;
  float value = 1.0F;
  bool moved = false;
  ImVec2 start;
  const auto draw = [&] {
    qh_test::in_plain_window([&] {
      ImGui::SetNextItemWidth(200.0F);
      start = ImGui::GetCursorScreenPos();
      moved = value_slider("##zoom", value, 0.5F, 2.0F, "%.2f", ImGuiSliderFlags_AlwaysClamp);
    });
  };
  gui.frame(draw);
  EXPECT_FALSE(moved);
  // A press a third of the way along the frame, at no round value.
  gui.frame(draw, ImVec2(start.x + 53.0F, start.y + 6.0F), true);
  EXPECT_TRUE(moved);
  EXPECT_GT(value, 0.5F);
  EXPECT_LT(value, 1.0F);
  EXPECT_FLOAT_EQ(value * 100.0F, std::round(value * 100.0F)) << value;
  // The frame's far end, before the value's room, gives the largest value, no more.
  const float frame = 200.0F - ImGui::CalcTextSize("2.00").x - ImGui::GetStyle().ItemInnerSpacing.x;
  gui.frame(draw, ImVec2(start.x + frame - 2.0F, start.y + 6.0F), true);
  EXPECT_FLOAT_EQ(value, 2.0F);
}

}  // namespace
