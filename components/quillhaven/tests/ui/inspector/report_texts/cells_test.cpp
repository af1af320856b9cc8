/*
 * Checks report cell helpers by their returned texts and colours, and draws the cells and the
 * folder tree inside headless ImGui frames. The tree tests click at pixel positions worked out
 * from padding, line height and item spacing, so the order and height of the rows matter. They
 * then read the outcome from the `selected` optional that the tree writes, or from the bottom edge
 * of the last drawn item.
 */
#include "quillhaven/ui/inspector/report_texts/cells.hpp"
#include "quillhaven/app/main_tabs/unpacker_body.hpp"

#include "../../../support/headless_imgui.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven::ui::inspector::report_texts;
using dovuzeruro::ballistics::AmmoType;

TEST(PenCheckTexts, AmmoNamesThicknessAndShells) {
  EXPECT_EQ(ammo_display_name(AmmoType::from_name("CS")), "SAP");
  EXPECT_EQ(ammo_display_name({AmmoType::Kind::Other, "Plasma"}), "Plasma");
  EXPECT_EQ(thickness_text(24.6), "25 mm");
  EXPECT_EQ(thickness_text(24.4), "24 mm");
  EXPECT_EQ(shell_text({AmmoType::Kind::HE, {}}, 152.4, "overmatch"), "HE 152mm (overmatch)");
}

TEST(PenCheckTexts, FloatColoursClampAndTruncate) {
  // Channels are clamped to 0..1 before scaling, so 1.2 gives 255 and -0.5 gives 0. 0.5 * 255 =
  // 127.5 must come out as 127; a rounding conversion would give 128.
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

using quillhaven::app::main_tabs::FolderNode;

TEST(ResourceFolderTree, ClickingAFolderSelectsItsPath) {
  qh_test::HeadlessImGui gui;
  // "gui" holds files only: a leaf, still shown and chosen.
  const std::vector<FolderNode> tree = {
      {"gui", "gui", {}},
      {"%s###x", "%s###x", {{"b", "%s###x/b", {}}}},
  };
  // Clicks write paths with a leading slash here, while the nodes hold theirs without one: node
  // "gui" becomes "/gui", and the root row becomes "/".
  std::optional<std::string> selected;
  const auto draw = [&] {
    qh_test::in_plain_window([&] {
      // Applies to the next item alone, the root row. It is forced open on every frame so that the
      // rows below it stay at the positions clicked later.
      ImGui::SetNextItemOpen(true, ImGuiCond_Always);
      resource_folder_tree(selected, &tree, "main", true);
    });
  };
  gui.frame(draw);
  const float line = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
  // Rows: "res", "gui", "%s###x".
  gui.click(draw, ImVec2(120, 8 + line + line / 2));
  EXPECT_EQ(selected, "/gui");
  // Printed as a format, `%s` would read an argument that isn't there, and ImGui hides label text
  // from `##` onwards, so a folder with this name shows whether names reach the tree row as plain
  // text.
  gui.click(draw, ImVec2(120, 8 + 2 * line + line / 2));
  EXPECT_EQ(selected, "/%s###x") << "shown and selected as it is";
  gui.click(draw, ImVec2(120, 8 + line / 2));
  EXPECT_EQ(selected, "/");

  std::optional<std::string> untouched;
  gui.frame([&] { qh_test::in_plain_window([&] { resource_folder_tree(untouched, nullptr, "main", true); }); });
  EXPECT_EQ(untouched, std::nullopt);
}

TEST(ResourceFolderTree, TheRootStartsOpenAndClosingItKeepsTheFoldersOpenState) {
  qh_test::HeadlessImGui gui;
  const std::vector<FolderNode> tree = {{"gui", "gui", {{"maps", "gui/maps", {}}}}};
  std::optional<std::string> selected;
  std::vector<std::string> shown;
  const auto draw = [&](const std::vector<FolderNode>& folders) {
    // The vector's address is captured by value, so the returned closure doesn't rely on the
    // parameter `folders` after the outer lambda has returned.
    return [&, list = &folders] {
      qh_test::in_plain_window([&] {
        resource_folder_tree(selected, list, "main", true);
        shown.clear();
        // The last item's rectangle tells how many rows were drawn.
        shown.push_back(std::to_string(static_cast<int>(ImGui::GetItemRectMax().y)));
      });
    };
  };
  const std::vector<FolderNode> none;
  gui.frame(draw(none));
  const std::string root_only = shown.front();
  const float line = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
  gui.frame(draw(tree));
  EXPECT_NE(shown.front(), root_only) << "the root is open at first and shows its folder";
  const std::string shown_with_gui_closed = shown.front();

  // Open "gui" by its arrow, then close and open the root: "gui" is still open.
  gui.click(draw(tree), ImVec2(12 + ImGui::GetStyle().IndentSpacing, 8 + line + line / 2));
  // Draws once more after the click, so `shown` describes the layout with the new open state.
  gui.frame(draw(tree));
  const std::string with_maps = shown.front();
  EXPECT_NE(with_maps, shown_with_gui_closed) << "the arrow opened the folder";
  // x = 12 hits the root's arrow; one IndentSpacing further right was the arrow of "gui". The
  // selection test clicks at x = 120 instead, on the row itself.
  gui.click(draw(tree), ImVec2(12, 8 + line / 2));
  gui.frame(draw(tree));
  EXPECT_EQ(shown.front(), root_only) << "a closed root hides every folder";
  gui.click(draw(tree), ImVec2(12, 8 + line / 2));
  gui.frame(draw(tree));
  EXPECT_EQ(shown.front(), with_maps);
  EXPECT_EQ(selected, std::nullopt) << "the arrows open and close without selecting";
}

}  // namespace
