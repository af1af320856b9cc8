// Column headers cut to their cell: the cut text itself, and a narrow header drawn headless with its tooltip.
#include "quillhaven/app/ui_text/table_header.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

namespace {

using quillhaven::app::ui_text::fitted_header_text;
using quillhaven::app::ui_text::table_cell;
using quillhaven::app::ui_text::table_header;

// One unit per character, whatever its byte length.
float characters(std::string_view text) {
  float count = 0;
  // A UTF-8 continuation byte has 10 as its top two bits, so just the first byte of a character
  // adds to the count: the two bytes of "Л" give 1, and so do the three of "個".
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1.0F : 0.0F;
  return count;
}

// The measure is passed in, so the widths here count characters and no font is needed. At width 15
// the ellipsis takes 3 and leaves 12, "Total Encoun"; at 9 it leaves 6, "Total " with a blank that
// is dropped. At 3 and at 0 the ellipsis stands alone, even where it is wider than the cell, while
// an empty text stays empty.
TEST(FittedHeaderText, CutsWholeCharactersBeforeTheEllipsis) {
  struct Case {
    std::string_view text;
    float width;
    std::string_view shown;
  };
  const Case cases[] = {
      {"Total Encounters", 16, "Total Encounters"},  // fits exactly
      {"Total Encounters", 15, "Total Encoun..."},
      {"Total Encounters", 9, "Total..."},  // no blank before the ellipsis
      {"Total Encounters", 3, "..."},
      {"Total Encounters", 0, "..."},
      {"Личный рейтинг", 10, "Личный..."},
      {"個人レーティング", 6, "個人レ..."},
      {"", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(fitted_header_text(c.text, c.width, characters), c.shown) << c.width;
}

// Every tooltip window of the last frame.
bool tooltip_shown() {
  // ImGui keeps a window in this list after it is no longer submitted, so a tooltip of an earlier
  // frame is still found here. Active tells the ones submitted in the latest frame.
  for (ImGuiWindow* window : GImGui->Windows) {
    if (window->Active && (window->Flags & ImGuiWindowFlags_Tooltip) != 0) return true;
  }
  return false;
}

TEST(TableHeader, ANarrowHeaderEndsInAnEllipsisAndShowsWholeOnHover) {
  qh_test::HeadlessImGui gui;
  const std::string_view long_text = "Last Encountered";
  ImVec2 header_centre;
  bool clicked = false;
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 200));
    ImGui::Begin("table", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    if (ImGui::BeginTable("headers", 2, ImGuiTableFlags_SizingFixedFit)) {
      ImGui::TableSetupColumn("##narrow", ImGuiTableColumnFlags_WidthFixed, 60.0F);
      ImGui::TableSetupColumn("##wide", ImGuiTableColumnFlags_WidthFixed, 300.0F);
      ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
      ImGui::TableSetColumnIndex(0);
      ImGui::PushID(0);
      // The call stands left of the || so that the header is drawn in every frame; with the
      // operands swapped it would no longer be drawn once clicked is true. The || keeps a click
      // that one frame reports through the frames after it.
      clicked = table_header(long_text, true) || clicked;
      // The item rectangle belongs to the last item submitted, so it is read before the second
      // header replaces it.
      header_centre = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                             (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
      ImGui::PopID();
      ImGui::TableSetColumnIndex(1);
      table_header("Total Encounters", false);
      ImGui::EndTable();
    }
    ImGui::End();
  };
  // The point 390, 190 is inside the 400 by 200 window but well below the single header row, so no
  // header is hovered.
  gui.frame(draw, ImVec2(390, 190));
  gui.frame(draw, ImVec2(390, 190));
  // The width must stay equal to the fixed width of the narrow column in draw, or the text looked
  // for is not the one drawn.
  const std::string shown = fitted_header_text(long_text, 60.0F);
  // These two stop the test if the font lets the whole text fit, since the checks below would then
  // say nothing about cutting.
  ASSERT_TRUE(shown.ends_with("...")) << shown;
  ASSERT_LT(shown.size(), long_text.size());
  EXPECT_TRUE(qh_test::drawn_text_start(shown));
  EXPECT_FALSE(qh_test::drawn_text_start(long_text)) << "the narrow header is cut";
  EXPECT_TRUE(qh_test::drawn_text_start("Total Encounters")) << "a header that fits stays whole";
  EXPECT_FALSE(tooltip_shown());

  // A tooltip that has just appeared is measured in a hidden frame first, so its text is looked
  // for after a second one.
  gui.frame(draw, header_centre);
  gui.frame(draw, header_centre);
  EXPECT_TRUE(tooltip_shown());
  EXPECT_TRUE(qh_test::drawn_text_start(long_text)) << "the tooltip holds the whole text";

  gui.click(draw, header_centre);
  EXPECT_TRUE(clicked) << "the cut header still sorts";
}

// A body cell too narrow for its text ends in the ellipsis, the whole text and the cell's own hover text in its
// tooltip; a text that fits is drawn whole and hovers without one.
TEST(TableCell, ANarrowCellEndsInAnEllipsisAndShowsWholeOnHover) {
  qh_test::HeadlessImGui gui;
  const std::string_view mode = "RandomBattle";
  std::string shown;
  ImVec2 narrow_centre, wide_centre;
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 200));
    ImGui::Begin("table", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    if (ImGui::BeginTable("cells", 2, ImGuiTableFlags_SizingFixedFit)) {
      ImGui::TableSetupColumn("##narrow", ImGuiTableColumnFlags_WidthFixed, 60.0F);
      ImGui::TableSetupColumn("##wide", ImGuiTableColumnFlags_WidthFixed, 300.0F);
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      shown = table_cell(mode, "a remark");
      narrow_centre = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                             (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
      ImGui::TableSetColumnIndex(1);
      table_cell("Ocean");
      // Two units in from the corner is on the item whether its rectangle spans the text or the
      // whole column.
      wide_centre = ImVec2(ImGui::GetItemRectMin().x + 2, ImGui::GetItemRectMin().y + 2);
      ImGui::EndTable();
    }
    ImGui::End();
  };
  gui.frame(draw, ImVec2(390, 190));
  gui.frame(draw, ImVec2(390, 190));
  EXPECT_TRUE(shown.ends_with("...")) << shown;
  // The ellipsis counts towards the 60 units of the column, so the cut text as a whole must fit.
  EXPECT_LE(ImGui::CalcTextSize(shown.c_str()).x, 60.0F);
  EXPECT_TRUE(qh_test::drawn_text_start(shown));
  EXPECT_FALSE(qh_test::drawn_text_start(mode));
  EXPECT_TRUE(qh_test::drawn_text_start("Ocean"));

  // The fitting cell is hovered before the narrow one, so finding no tooltip does not depend on an
  // earlier one having closed.
  gui.frame(draw, wide_centre);
  gui.frame(draw, wide_centre);
  EXPECT_FALSE(tooltip_shown()) << "a whole text needs no tooltip";

  gui.frame(draw, narrow_centre);
  gui.frame(draw, narrow_centre);
  EXPECT_TRUE(tooltip_shown());
  EXPECT_TRUE(qh_test::drawn_text_start(mode)) << "the tooltip holds the whole text";
  EXPECT_TRUE(qh_test::drawn_text_start("a remark"));
}

}  // namespace
