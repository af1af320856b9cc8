/*
 * Checks pure functions that turn values into texts and colours, and drawing functions that need a
 * live ImGui context. The drawing tests run in a headless gui, whose frame callback opens a plain
 * window and calls the cells inside it. The folder tree is driven by clicks at computed positions,
 * and the outcome is read back from the selected path that the caller owns.
 */
#include "quillhaven/report_texts/cells.hpp"

#include "../support/headless_imgui.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven::report_texts;
using dovuzeruro::ballistics::AmmoType;

TEST(PenCheckTexts, AmmoNamesThicknessAndShells) {
  EXPECT_EQ(ammo_display_name(AmmoType::from_name("CS")), "SAP");
  EXPECT_EQ(ammo_display_name({AmmoType::Kind::Other, "Plasma"}), "Plasma");
  EXPECT_EQ(thickness_text(24.6), "25 mm");
  EXPECT_EQ(thickness_text(24.4), "24 mm");
  EXPECT_EQ(shell_text({AmmoType::Kind::HE, {}}, 152.4, "overmatch"), "HE 152mm (overmatch)");
}

TEST(PenCheckTexts, FloatColoursClampAndTruncate) {
  // Channels are clamped to 0..1 before scaling, and the product is truncated: 0.5 * 255 = 127.5
  // gives 127, where rounding would give 128.
  EXPECT_EQ(float_rgb_to_color({1.2F, -0.5F, 0.5F}), (Rgba{255, 0, 127, 255}));
  EXPECT_EQ(folder_glyph_color(true), (Rgba{229, 193, 88, 255}));
  EXPECT_EQ(folder_glyph_color(false), (Rgba{119, 88, 0, 255}));
}

TEST(Cells, DrawHeadlessInOneWindow) {
  qh_test::HeadlessImGui gui;
  gui.frame([] {
    qh_test::in_plain_window([] {
      const float start = ImGui::GetCursorPosY();
      unpacker_folder_icon(true);
      armor_heading_row("Yamato", "Battleship");
      pen_check_thickness_cell({0.5F, 0.5F, 0.5F}, 410);
      pen_check_shell_cell("OK", {AmmoType::Kind::AP, {}}, 460, "pen", {255, 0, 0, 255});
      pen_check_legend_cell({1, 0, 0}, 25, true);
      bool drew = false;
      armor_display_window_body([&] { drew = true; });
      EXPECT_TRUE(drew);
      EXPECT_GT(ImGui::GetCursorPosY(), start + 5 * 12);
    });
  });
}

}  // namespace

#include "quillhaven_viewmodel/unpacker/listing.hpp"

namespace {

using quillhaven_viewmodel::unpacker::FileTreeNode;

TEST(ResourceFolderTree, ClickingAFolderSelectsItsPath) {
  qh_test::HeadlessImGui gui;
  // The last folder's name holds a printf conversion and ImGui's ### id marker, so using it as a
  // format string or as a plain label would change the text shown.
  const std::vector<FileTreeNode> tree = {
      {"gui", "/gui", {{"a.png", "/gui/a.png", {}}}},
      {"readme.txt", "/readme.txt", {}},
      {"%s###x", "/%s###x", {{"b", "/%s###x/b", {}}}},
  };
  std::optional<std::string> selected;
  const auto draw = [&] {
    qh_test::in_plain_window([&] {
      ImGui::SetNextItemOpen(true, ImGuiCond_Always);
      resource_folder_tree(selected, &tree, "main", true);
    });
  };
  gui.frame(draw);
  // Height of one row. With the first row starting at 8, row n has its middle at 8 + n * line +
  // line / 2.
  const float line = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
  // Rows: "/", "gui", "%s###x" (the file is not a folder).
  gui.click(draw, ImVec2(120, 8 + line + line / 2));
  EXPECT_EQ(selected, "/gui");
  gui.click(draw, ImVec2(120, 8 + 2 * line + line / 2));
  EXPECT_EQ(selected, "/%s###x") << "shown and selected as it is";
  gui.click(draw, ImVec2(120, 8 + line / 2));
  EXPECT_EQ(selected, "/");

  std::optional<std::string> untouched;
  gui.frame([&] { qh_test::in_plain_window([&] { resource_folder_tree(untouched, nullptr, "main", true); }); });
  EXPECT_EQ(untouched, std::nullopt);
}

}  // namespace
