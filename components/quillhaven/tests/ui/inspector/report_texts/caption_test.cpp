/*
 * Draws text into a real ImGui draw list in a headless frame, then checks position and colour from
 * the vertices that were added. Each drawing test notes the vertex count first and reads from that
 * index on, since the list may already hold window vertices. The last test needs no frame, as it
 * only converts a style into Visuals.
 */
#include "quillhaven/ui/inspector/report_texts/caption.hpp"

#include "../../../support/headless_imgui.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace quillhaven::ui::inspector::report_texts;

// Starts inside out, with each minimum at the largest float and each maximum at the most negative,
// so the first vertex sets all four sides. The initialisers read min_x, which must therefore stay
// declared first.
struct Box {
  float min_x = std::numeric_limits<float>::max(), min_y = min_x;
  float max_x = -min_x, max_y = -min_x;
};

// Covers everything from first to the end of the list, so call it before anything else is drawn.
Box vertex_box(const ImDrawList& list, int first) {
  Box box;
  for (int i = first; i < list.VtxBuffer.Size; ++i) {
    const ImVec2 p = list.VtxBuffer[i].pos;
    box.min_x = std::min(box.min_x, p.x);
    box.max_x = std::max(box.max_x, p.x);
    box.min_y = std::min(box.min_y, p.y);
    box.max_y = std::max(box.max_y, p.y);
  }
  return box;
}

TEST(VerticalCaption, ReadsBottomToTopFromTheAnchorInTheWeakColour) {
  qh_test::HeadlessImGui gui;
  gui.frame([] {
    qh_test::in_plain_window([] {
      ImDrawList* list = ImGui::GetWindowDrawList();
      Visuals visuals;
      visuals.weak_text_override = Rgba{1, 2, 3, 200};
      const int first = list->VtxBuffer.Size;
      paint_vertical_caption(*list, ImVec2(10, 50), ImVec2(38, 400), 28, "Replays", visuals);
      // Stops here if nothing was drawn, because the reads at index first below would be out of
      // range.
      ASSERT_GT(list->VtxBuffer.Size, first);
      const ImVec2 extent = ImGui::CalcTextSize("Replays");
      const Box box = vertex_box(*list, first);
      // Centred across the rail (x 10..38) and hanging down from 28 below its top.
      EXPECT_NEAR((box.min_x + box.max_x) / 2, 24, 1.5F);
      // The top is 50 + 28 = 78. Turning the text makes its width the height, hence extent.x in
      // the next check.
      EXPECT_NEAR(box.min_y, 78, 1.5F);
      EXPECT_NEAR(box.max_y, 78 + extent.x, 1.5F);
      // Reads bottom to top: the first glyph's quad lies lowest.
      float first_glyph_y = 0;
      // A glyph is a quad of four vertices, so this sums to their mean y. Screen y grows
      // downwards, so a larger value is lower.
      for (int i = first; i < first + 4; ++i) first_glyph_y += list->VtxBuffer[i].pos.y / 4;
      EXPECT_GT(first_glyph_y, (box.min_y + box.max_y) / 2);
      EXPECT_GT(box.max_y - box.min_y, box.max_x - box.min_x) << "taller than wide once turned";
      EXPECT_EQ(list->VtxBuffer[first].col, IM_COL32(1, 2, 3, 200));
    });
  });
}

TEST(LayoutJobDraw, BreaksLinesAndColoursSections) {
  qh_test::HeadlessImGui gui;
  gui.frame([] {
    qh_test::in_plain_window([] {
      ImDrawList* list = ImGui::GetWindowDrawList();
      const auto job = listing_row_label("Map", "Ship", {true, 0}, false, Visuals{}, {});
      const int first = list->VtxBuffer.Size;
      const ImVec2 size = draw_layout_job(*list, ImVec2(5, 5), job);
      // Two lines take exactly two font sizes, with no spacing added between them.
      EXPECT_FLOAT_EQ(size.y, 2 * ImGui::GetFontSize());
      EXPECT_GE(size.x, ImGui::CalcTextSize("Map").x);
      // Vertices are appended in drawing order, so the first and last ones carry the colours of
      // the first and last glyphs drawn.
      EXPECT_EQ(list->VtxBuffer[first].col, IM_COL32(111, 217, 138, 255));
      EXPECT_EQ(list->VtxBuffer.back().col, IM_COL32(124, 124, 110, 255));
    });
  });
}

TEST(VisualsFromStyle, TakesTextDisabledAndWindowColours) {
  ImGuiStyle style;
  // Each colour fills a different channel, so a swapped source would show; 1.0 becomes 255.
  style.Colors[ImGuiCol_Text] = ImVec4(1, 0, 0, 1);
  style.Colors[ImGuiCol_TextDisabled] = ImVec4(0, 1, 0, 1);
  style.Colors[ImGuiCol_WindowBg] = ImVec4(0, 0, 1, 1);
  const Visuals visuals = visuals_from_style(style, false);
  EXPECT_FALSE(visuals.dark_mode);
  EXPECT_EQ(visuals.text_color(), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(visuals.weak_text_color(), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(visuals.panel_fill, (Rgba{0, 0, 255, 255}));
}

}  // namespace
