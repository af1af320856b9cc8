/*
 * Draws the icon strips, consumable rows, skill rows and item rows in a headless ImGui frame and
 * checks their sizes, labels and hover texts. Sizes are read from ImGui's last item inside the
 * frame, often with a group around a whole row, and compared with the layout constants. Hover
 * checks first need a frame that tells where things are drawn, then frames with the pointer placed
 * there. The texture callbacks return a made-up id or nothing, which selects between image and
 * label without a real picture.
 */
#include "quillhaven/ui/inspector/results_rows/strip_cells.hpp"

#include "../../../support/drawn_text.hpp"
#include "../../../support/headless_imgui.hpp"
#include "../../../support/locale_scope.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

namespace quillhaven::ui::inspector::results_rows {
namespace {

// Leaves the display name empty, so texts fall back to the plain name unless a test sets one.
IconStripItem item(std::string name, std::optional<std::string> description = std::nullopt,
                   std::optional<std::uint8_t> cost = std::nullopt, bool highlighted = false) {
  return IconStripItem{std::move(name), std::nullopt, std::move(description), cost, highlighted};
}

TEST(StripCells, HoverTextsAndLabels) {
  // The display name takes the place of "PCM001" in the hover text, and the description follows
  // after a blank line. An empty description counts as none, so the next case is the bare name
  // without trailing line breaks.
  IconStripItem renamed = item("PCM001", "Main battery");
  renamed.display_name = "Main Armaments Modification 1";
  EXPECT_EQ(strip_item_hover(renamed), "Main Armaments Modification 1\n\nMain battery");
  EXPECT_EQ(strip_item_hover(item("PCM001", "")), "PCM001");

  // The cost is a suffix in the hover text, "Gunner (3 pt)", and a prefix in the label, "(3)
  // Gunner". Without a cost neither text has brackets.
  EXPECT_EQ(skill_hover(item("Gunner", std::nullopt, 3)), "Gunner (3 pt)");
  EXPECT_EQ(skill_hover(item("Gunner", "Faster turrets", 3)), "Gunner (3 pt)\n\nFaster turrets");
  EXPECT_EQ(skill_hover(item("Gunner", "")), "Gunner");
  EXPECT_EQ(skill_label(item("Gunner", std::nullopt, 3)), "(3) Gunner");
  EXPECT_EQ(skill_label(item("Gunner")), "Gunner");
}

TEST(StripCells, SkillTintFollowsHighlightAndTheme) {
  // The first argument is the highlight and the second the dark theme. Highlighted skills go near
  // black on light and near white on dark, while the others stay a middle grey in both.
  EXPECT_EQ(skill_tint(true, false), (Rgb{10, 10, 8}));
  EXPECT_EQ(skill_tint(true, true), (Rgb{232, 229, 220}));
  EXPECT_EQ(skill_tint(false, true), (Rgb{124, 124, 110}));
  EXPECT_EQ(skill_tint(false, false), (Rgb{120, 118, 111}));
}

// Items drawn in a window at the top left, recording where each item of the strip ends.
struct Layout {
  std::vector<float> item_right;
  float cursor_after = 0;
};

TEST(StripCells, CellsKeepTheirFixedSizes) {
  qh_test::HeadlessImGui gui;
  const auto icon = std::make_shared<const data::game_data::IconFile>(data::game_data::IconFile{"x.png", {1}});
  const IconTextures textures = [](const data::game_data::IconFile&) {
    return std::optional<ImTextureID>(ImTextureID(1));
  };
  ImVec2 origin, after_strip, after_consumable, skill_first;
  float empty_slot_width = 0, count_cell_width = 0;
  gui.frame([&] {
    qh_test::in_plain_window([&] {
      origin = ImGui::GetCursorScreenPos();
      // The empty middle slot must still take an icon's room, so that later slots keep their
      // place: the strip is three icons and two spacings wide, not two icons and one.
      const std::vector<std::optional<IconStripItem>> items = {item("A"), std::nullopt, item("B")};
      const std::vector<std::optional<data::game_data::SharedIconFile>> icons = {icon, std::nullopt, icon};
      // The group makes the whole strip one item, so GetItemRectSize after EndGroup measures all
      // of it and not just the last icon.
      ImGui::BeginGroup();
      slot_icon_strip(items, icons, textures);
      ImGui::EndGroup();
      after_strip = ImGui::GetItemRectSize();
      ImGui::BeginGroup();
      consumable_row(ConsumableCellRow{nullptr, "A consumable whose name is far longer than its cell", "", "2", "4",
                                       "2 remaining out of 4 charges"},
                     textures);
      // Has to be read before EndGroup: here the last item is still the final count cell, and
      // afterwards it would be the whole row.
      count_cell_width = ImGui::GetItemRectSize().x;
      ImGui::EndGroup();
      after_consumable = ImGui::GetItemRectSize();
      const std::vector<IconStripItem> skills = {item("Gunner", std::nullopt, 3, true)};
      const std::vector<std::optional<data::game_data::SharedIconFile>> skill_icons = {icon};
      std::size_t position = 0;
      const float row_x = ImGui::GetCursorScreenPos().x;
      skill_tier_row(skills, std::nullopt, skill_icons, position, textures, true);
      // The row holds one skill, so the last item is also the first. Its left edge shows that the
      // number cell keeps its width although no row number was given.
      skill_first.x = ImGui::GetItemRectMin().x - row_x;
      EXPECT_EQ(position, 1U);
      std::size_t past_end = 5;  // an icon list that ends early gives labels, never reads past it
      skill_tier_row(skills, 2, skill_icons, past_end, textures, false);
      // The position moves on by one for each skill even where the icon list has no entry, from 5
      // to 6 here with a list of one.
      EXPECT_EQ(past_end, 6U);
      (void)empty_slot_width;
    });
  });
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  EXPECT_FLOAT_EQ(after_strip.x, 3 * kStripIconSize + 2 * spacing);
  EXPECT_FLOAT_EQ(after_strip.y, kStripIconSize);
  // The name cell and the two count cells touch, so no spacing is added, unlike in the icon strip
  // above.
  EXPECT_FLOAT_EQ(after_consumable.x, kConsumableNameCell.x + 2 * kConsumableCountCell.x);
  EXPECT_FLOAT_EQ(count_cell_width, kConsumableCountCell.x);
  EXPECT_FLOAT_EQ(skill_first.x, kSkillRowNumberCell.x + spacing);
}

// The consumables' first cell gives the longest name room where the section has it; where it has not, the name
// ends in "..." and its hover text shows it whole ("Damage Control P" was clipped with no way to read it).
TEST(StripCells, TheConsumableNameCellFitsTheLongestNameOrCutsItVisibly) {
  struct Case {
    const char* locale;
    float room;
    bool whole;
  };
  // In 600 points the name must show whole in each language; 330 points force the cut.
  const Case cases[] = {{"en", 600.0F, true}, {"de", 600.0F, true}, {"ru", 600.0F, true}, {"en", 330.0F, false}};
  const std::string name = "Damage Control Party Mk II";
  const std::string_view names[] = {"Repair Party", name};
  for (const Case& c : cases) {
    qh_test::LocaleScope language(c.locale);
    qh_test::HeadlessImGui gui;
    const IconTextures textures = [](const data::game_data::IconFile&) {
      return std::optional<ImTextureID>(ImTextureID(1));
    };
    const auto icon = std::make_shared<const data::game_data::IconFile>(data::game_data::IconFile{"x.png", {1}});
    float width = 0.0F, header_row = 0.0F, row = 0.0F, needed = 0.0F, header_needed = 0.0F;
    ImVec2 name_at;
    const auto draw = [&] {
      qh_test::in_plain_window([&] {
        const std::string_view header = quillhaven_i18n::text("ui.replay.consumable_header_consumable");
        width = consumable_name_width(header, names, c.room);
        needed = kConsumableIconSize + ImGui::GetStyle().ItemSpacing.x + ImGui::CalcTextSize(name.c_str()).x;
        header_needed = ImGui::CalcTextSize(header.data(), header.data() + header.size()).x;
        ImGui::BeginGroup();
        consumable_header_row(header, "R", "T", width);
        ImGui::EndGroup();
        header_row = ImGui::GetItemRectSize().x;
        ImGui::BeginGroup();
        const ImVec2 start = ImGui::GetCursorScreenPos();
        consumable_row(ConsumableCellRow{icon, name, "Fixes fires", "1", "3", "1 remaining out of 3 charges"}, textures,
                       width);
        // A point near the right end of the name cell, 4 points in and at half height, so the
        // pointer rests on the cell whatever width was chosen.
        name_at = ImVec2(start.x + width - 4.0F, start.y + kConsumableNameCell.y / 2);
        ImGui::EndGroup();
        row = ImGui::GetItemRectSize().x;
      });
    };
    // The pointer is kept outside the window. A tooltip would draw the whole name as well, and the
    // check for a cut name would then find it there.
    gui.frame(draw, ImVec2(-100, -100));
    EXPECT_EQ(header_row, row) << c.locale << ": the header and the rows line up";
    EXPECT_GE(width, kConsumableNameCell.x) << c.locale;
    // The row stays within the room it was given, except that the name cell does not shrink below
    // its minimum; the larger of the two is the bound.
    EXPECT_LE(width + 2 * kConsumableCountCell.x, std::max(c.room, kConsumableNameCell.x + 2 * kConsumableCountCell.x))
        << c.locale;
    EXPECT_GE(width, header_needed) << c.locale << ": the header is cut";
    EXPECT_EQ(qh_test::drawn_text_start(name).has_value(), c.whole) << c.locale << " in " << c.room;
    if (c.whole) {
      EXPECT_GE(width, needed) << c.locale;
      continue;
    }
    EXPECT_TRUE(qh_test::drawn_text_start("Damage Control").has_value());
    EXPECT_TRUE(qh_test::drawn_text_start("...").has_value()) << "a cut name says so";
    // Drawn twice because ImGui uses the first frame of a new tooltip window to measure it and
    // shows it only after that.
    gui.frame(draw, name_at);
    gui.frame(draw, name_at);
    EXPECT_TRUE(qh_test::drawn_text_start(name).has_value()) << "the hover text shows the whole name";
    EXPECT_TRUE(qh_test::drawn_text_start("Fixes fires").has_value()) << "and the description under it";
  }
}

// Icons named "ok" decode; any other icon fails as a picture would.
const IconTextures kSomeDecode = [](const data::game_data::IconFile& icon) -> std::optional<ImTextureID> {
  if (icon.path == "ok") return ImTextureID(1);
  return std::nullopt;
};

data::game_data::SharedIconFile icon_named(std::string name) {
  return std::make_shared<const data::game_data::IconFile>(data::game_data::IconFile{std::move(name), {1}});
}

// The size of the hover text drawn this frame, if any.
std::optional<ImVec2> tooltip_size() {
  // ImGui's own name for its first tooltip window. The window object outlives the frame it was
  // shown in, so Active is what tells whether it was drawn this time.
  ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
  if (tip == nullptr || !tip->Active) return std::nullopt;
  // The content size leaves out the window padding, so it can be compared directly with
  // CalcTextSize. ImGui works it out from the frame before, which is one more reason to hover for
  // two frames.
  return tip->ContentSize;
}

TEST(ItemIconRow, IconOrLabelWithTheSameHoverTextAndTheShorterListEndsTheRow) {
  qh_test::HeadlessImGui gui;
  IconStripItem gamma = item("PCG001", "Gamma's use");
  gamma.display_name = "Gamma";
  const std::vector<IconStripItem> items = {item("A", "Alpha's use"), item("B", ""), gamma, item("D")};
  const std::vector<std::optional<data::game_data::SharedIconFile>> icons = {icon_named("ok"), icon_named("broken"),
                                                                             std::nullopt};
  ImVec2 origin, row;
  std::optional<ImVec2> tip;
  const auto draw = [&] {
    qh_test::in_plain_window([&] {
      origin = ImGui::GetCursorScreenPos();
      ImGui::BeginGroup();
      item_icon_row(items, icons, kSomeDecode);
      ImGui::EndGroup();
      row = ImGui::GetItemRectSize();
    });
    tip = tooltip_size();
  };
  gui.frame(draw, ImVec2(-100, -100));
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float b = ImGui::CalcTextSize("B").x;
  // A as a 28-point image, B's broken icon as its label, Gamma by its translated name; D has no icon slot.
  EXPECT_FLOAT_EQ(row.x, kStripIconSize + spacing + b + spacing + ImGui::CalcTextSize("Gamma").x);
  EXPECT_FLOAT_EQ(row.y, kStripIconSize);

  const auto hover = [&](ImVec2 at) {
    gui.frame(draw, at);
    gui.frame(draw, at);
    return tip;
  };
  const auto a_tip = hover(ImVec2(origin.x + 14, origin.y + 14));
  ASSERT_TRUE(a_tip);
  EXPECT_EQ(a_tip->y, ImGui::CalcTextSize("A\n\nAlpha's use").y);
  // The middle of the letter B: past the first icon and one spacing, then half the label's width.
  const float b_x = origin.x + kStripIconSize + spacing + b * 0.5F;
  const auto b_tip = hover(ImVec2(b_x, origin.y + ImGui::GetTextLineHeight() * 0.5F));
  ASSERT_TRUE(b_tip) << "a label carries the hover text an icon would";
  EXPECT_EQ(b_tip->x, b);
  EXPECT_EQ(b_tip->y, ImGui::CalcTextSize("B").y) << "an empty description adds no lines";
}

TEST(ItemIconRow, WrapsBeforeAnItemThatWouldPassTheRightEdge) {
  qh_test::HeadlessImGui gui;
  const std::vector<IconStripItem> items(3, item("A"));
  const std::vector<std::optional<data::game_data::SharedIconFile>> icons(3, icon_named("ok"));
  ImVec2 row;
  gui.frame([&] {
    qh_test::in_plain_window([&] {
      const float spacing = ImGui::GetStyle().ItemSpacing.x;
      // Room for two icons, the spacing between them and one point more. The third icon must go to
      // a second line, so the group measures two icons across and two icons plus the line spacing
      // down.
      ImGui::BeginChild("narrow", ImVec2(2 * kStripIconSize + spacing + 1, 200));
      ImGui::BeginGroup();
      item_icon_row(items, icons, kSomeDecode);
      ImGui::EndGroup();
      // Read before EndChild, because the child window becomes the last item once it is closed.
      row = ImGui::GetItemRectSize();
      ImGui::EndChild();
    });
  });
  EXPECT_FLOAT_EQ(row.x, 2 * kStripIconSize + ImGui::GetStyle().ItemSpacing.x);
  EXPECT_FLOAT_EQ(row.y, 2 * kStripIconSize + ImGui::GetStyle().ItemSpacing.y);
}

}  // namespace
}  // namespace quillhaven::ui::inspector::results_rows
