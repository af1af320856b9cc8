// The Splash pop-up as a user meets it: All and None, groups with mixed boxes and counted labels, rows
// with the boxes' labels, the splash-box switch following the ticks, the row under the pointer, and the
// marker opacity row.
#include "quillhaven/armor_viewer/armor_lists/armor_lists.hpp"

#include "quillhaven_i18n/translations.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven;
using namespace quillhaven::armor_viewer::armor_lists;
using namespace quillhaven::state::armor_viewer;
namespace av = quillhaven::armor_common::armor_viewer_state;
namespace sp = quillhaven::armor_common::splash;

// Each test draws the panel, finds rows by the text drawn in the last frame and clicks there. The
// pane and groups live across frames, so a test may change them directly, but must draw again
// before it looks at the screen.
class SplashLists : public ::testing::Test {
 protected:
  void SetUp() override { quillhaven_i18n::set_current_locale("en"); }

  // The default pointer lies outside the window, so no row is under it. Each frame overwrites
  // result, which therefore tells only of the last one.
  void draw(ImVec2 mouse = {-100, -100}, bool down = false) {
    imgui.frame(
        [&] {
          ImGui::SetNextWindowPos(ImVec2(0, 0));
          ImGui::SetNextWindowSize(ImVec2(500, 600));
          ImGui::Begin("splash", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
          result = splash_box_panel(pane, groups);
          ImGui::End();
        },
        mouse, down);
  }
  // The pointer arrives, presses and releases in separate frames, as ImGui compares the button
  // with the frame before. The two closing frames show the new state with the pointer away, so
  // result no longer holds what the click returned.
  void click(ImVec2 at) {
    draw(at);
    draw(at, true);
    draw(at);
    draw();
    draw();
  }
  ImVec2 text_at(std::string_view text) {
    const auto at = qh_test::drawn_text_centre(text);
    EXPECT_TRUE(at) << text;
    return at.value_or(ImVec2(-100, -100));
  }
  // Steps left from the text's first vertex over the item spacing and half a box. With a spacing
  // of 8 and a frame height of 19, text starting at x 100 gives 82.5.
  ImVec2 box_before(std::string_view text) {
    const auto start = qh_test::drawn_text_start(text);
    EXPECT_TRUE(start) << text;
    if (!start) return {-100, -100};
    const float x = start->first->VtxBuffer[start->second].pos.x;
    return ImVec2(x - ImGui::GetStyle().ItemSpacing.x - ImGui::GetFrameHeight() / 2, text_at(text).y);
  }
  void open(std::string_view text) {
    draw();
    const ImVec2 box = box_before(text);
    // From the box's centre it goes left over half the box, the spacing and half the arrow, which
    // is one font size wide. The click must miss the box, or it would tick the group instead of
    // opening it.
    click(ImVec2(box.x - ImGui::GetFrameHeight() / 2 - ImGui::GetStyle().ItemSpacing.x - ImGui::GetFontSize() / 2,
                 box.y));
  }
  static bool mixed_mark_at(ImVec2 box) {
    const ImDrawData* data = ImGui::GetDrawData();
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
    for (int l = 0; l < data->CmdListsCount; ++l) {
      for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
        // The bar's left edge is sought 3.5 left of the box's centre: for a box at x 50, a vertex
        // between 45.9 and 47.1 counts, if it is less than 3 above or below the centre.
        if (v.col == text && std::abs(v.pos.x - (box.x - 3.5F)) < 0.6F && std::abs(v.pos.y - box.y) < 3) return true;
      }
    }
    return false;
  }

  qh_test::HeadlessImGui imgui{800, 900};
  av::ArmorPane pane = av::ArmorPane::create(0, {});
  std::vector<sp::SplashBoxGroup> groups = {
      {"Bow", {"Hull_SB_bow_1"}},
      {"Citadel", {"Hull_SB_cit_1", "Hull_SB_cit_2", "Hull_SB_cit_3"}},
  };
  ListChange result;
};

TEST_F(SplashLists, AllAndNoneSetEveryBoxAndTheSwitch) {
  draw();
  click(text_at("All"));
  EXPECT_TRUE(pane.show_splash_boxes);
  EXPECT_EQ(pane.splash_box_visibility.size(), 4U);
  for (const auto& [name, on] : pane.splash_box_visibility) EXPECT_TRUE(on) << name;
  click(text_at("None"));
  EXPECT_FALSE(pane.show_splash_boxes);
  for (const auto& [name, on] : pane.splash_box_visibility) EXPECT_FALSE(on) << name;
  EXPECT_TRUE(pane.undo_stack.empty()) << "splash boxes keep no undo steps";

  groups.clear();
  pane.show_splash_boxes = true;
  draw();
  // These frames are drawn by hand because click() would go on to overwrite result, and changed is
  // read from the frame of the release.
  draw(text_at("None"));
  draw(text_at("None"), true);
  draw(text_at("None"));
  EXPECT_TRUE(result.changed);
  EXPECT_FALSE(pane.show_splash_boxes) << "None turns the boxes off without any box";
}

TEST_F(SplashLists, GroupBoxesAreTickedMixedOrEmptyAndTickTheirBoxes) {
  draw();
  EXPECT_TRUE(qh_test::drawn_text_centre("Citadel (3)"));
  EXPECT_FALSE(mixed_mark_at(box_before("Citadel (3)"))) << "boxes never toggled are hidden";
  // One box of three is on and the other two have no entry, which counts as off, so the group is
  // mixed.
  pane.splash_box_visibility["Hull_SB_cit_2"] = true;
  draw();
  EXPECT_TRUE(mixed_mark_at(box_before("Citadel (3)")));
  EXPECT_FALSE(mixed_mark_at(box_before("Bow (1)")));

  // Clicking a mixed group turns all its boxes on; the next click, on a full group, turns them
  // off. Neither writes an entry for the other group.
  click(box_before("Citadel (3)"));
  EXPECT_TRUE(pane.splash_box_visibility.at("Hull_SB_cit_1"));
  EXPECT_TRUE(pane.splash_box_visibility.at("Hull_SB_cit_3"));
  EXPECT_TRUE(pane.show_splash_boxes);
  EXPECT_FALSE(mixed_mark_at(box_before("Citadel (3)")));
  EXPECT_FALSE(pane.splash_box_visibility.contains("Hull_SB_bow_1"));

  click(box_before("Citadel (3)"));
  EXPECT_FALSE(pane.splash_box_visibility.at("Hull_SB_cit_2"));
  EXPECT_FALSE(pane.show_splash_boxes) << "no box of the ship is on";
}

TEST_F(SplashLists, RowsCarryTheNumberedLabelAndDriveTheSwitch) {
  open("Citadel (3)");
  EXPECT_TRUE(qh_test::drawn_text_centre("Citadel 1"));
  EXPECT_TRUE(qh_test::drawn_text_centre("Citadel 3"));
  EXPECT_FALSE(qh_test::drawn_text_centre("splash")) << "sections show no text of their own";
  EXPECT_FALSE(qh_test::drawn_text_centre("Bow 1")) << "a closed group shows no rows";
  click(text_at("Citadel 2"));
  EXPECT_TRUE(pane.splash_box_visibility.at("Hull_SB_cit_2"));
  EXPECT_TRUE(pane.show_splash_boxes);
  EXPECT_TRUE(mixed_mark_at(box_before("Citadel (3)")));
  click(box_before("Citadel 2"));
  EXPECT_FALSE(pane.splash_box_visibility.at("Hull_SB_cit_2"));
  EXPECT_FALSE(pane.show_splash_boxes) << "the last visible box went";
}

TEST_F(SplashLists, TheRowUnderThePointerNamesItsBoxes) {
  open("Citadel (3)");
  // This point is inside the 500 by 600 window but below the rows, so it tests empty space and not
  // a pointer outside.
  draw({490, 590});
  draw({490, 590});
  EXPECT_FALSE(result.hover);
  const std::pair<ImVec2, HighlightTarget> rows[] = {
      {text_at("Citadel (3)"), SplashBoxesHighlight{{"Hull_SB_cit_1", "Hull_SB_cit_2", "Hull_SB_cit_3"}}},
      {box_before("Bow (1)"), SplashBoxesHighlight{{"Hull_SB_bow_1"}}},
      {text_at("Citadel 2"), SplashBoxesHighlight{{"Hull_SB_cit_2"}}},
  };
  for (const auto& [at, target] : rows) {
    draw(at);
    draw(at);
    EXPECT_EQ(result.hover, std::optional(target)) << at.x << "," << at.y;
  }
  EXPECT_FALSE(result.changed);
}

TEST_F(SplashLists, DuplicateAndMarkupNamesStayApart) {
  // Row labels come from the box names, not the group's, so this group still lists "Citadel 1".
  // The count of 3 includes the repeated name, and both its rows share one visibility entry.
  groups = {{"%s ##g", {"Hull_SB_cit_1", "Hull_SB_bow_1", "Hull_SB_cit_1"}}};
  open("%s ##g (3)");
  // The second row of a repeated name is a widget of its own: a click there reaches it.
  const auto second = qh_test::drawn_text_centre("Citadel 1", 1);
  ASSERT_TRUE(second);
  click(*second);
  EXPECT_TRUE(pane.splash_box_visibility.at("Hull_SB_cit_1"));
  EXPECT_FALSE(pane.splash_box_visibility.contains("Hull_SB_bow_1"));
}

TEST(MarkerOpacityRow, ShowsTheLabelAndTwoDecimals) {
  quillhaven_i18n::set_current_locale("en");
  qh_test::HeadlessImGui imgui{800, 600};
  float opacity = 0.25F;
  const auto body = [&] { qh_test::in_plain_window([&] { show_marker_opacity_row(opacity); }); };
  imgui.frame(body);
  imgui.frame(body);
  EXPECT_TRUE(qh_test::drawn_text_centre("Marker Opacity"));
  EXPECT_TRUE(qh_test::drawn_text_centre("0.25"));
  // A press at the right end of the slider's frame, left of its value, takes it to 1, never past it.
  const auto label = qh_test::drawn_text_centre("0.25");
  ASSERT_TRUE(label);
  // The value stands right of the slider, so its left edge less the inner spacing is the frame's
  // right edge. A centre at 200, a width of 28 and a spacing of 4 give 182, and the press lands at
  // 180.
  const float frame_right = label->x - ImGui::CalcTextSize("0.25").x / 2 - ImGui::GetStyle().ItemInnerSpacing.x;
  imgui.click(body, ImVec2(frame_right - 2, label->y));
  EXPECT_GT(opacity, 0.9F);
  EXPECT_LE(opacity, 1.0F);
}

}  // namespace
