// The Armor pop-up's zone, material and plate lists as a user meets them: mixed boxes, Ctrl to solo a
// zone, All, None and Reset plates, one undo step per change, the row under the pointer, and the plate
// texts and swatches.
#include "quillhaven/armor_viewer/armor_lists/armor_lists.hpp"

#include "quillhaven_i18n/translations.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"
#include "../../support/run_program.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace {

using namespace quillhaven;
using namespace quillhaven::armor_viewer::armor_lists;
using namespace quillhaven::state::armor_viewer;
namespace av = quillhaven::armor_common::armor_viewer_state;

// Bow: Belt 25.4 and 30 mm, Deck 0 and 12 mm; Cit: Belt 125 and 126 tenths.
ZoneThicknessTable toy_zones() {
  return {
      {"Bow", {{"Belt", {254, 300}}, {"Deck", {0, 120}}}},
      {"Cit", {{"Belt", {125, 126}}}},
  };
}

class ArmorLists : public ::testing::Test {
 protected:
  void SetUp() override { quillhaven_i18n::set_current_locale("en"); }

  void draw(ImVec2 mouse = {-100, -100}, bool down = false, bool ctrl = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = ctrl;
    imgui.frame(
        [&] {
          ImGui::SetNextWindowPos(ImVec2(0, 0));
          ImGui::SetNextWindowSize(ImVec2(600, 700));
          ImGui::Begin("armor", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
          result = armor_popup_contents(pane, zones, label);
          ImGui::End();
        },
        mouse, down);
    io.KeyCtrl = false;
  }
  void click(ImVec2 at, bool ctrl = false) {
    draw(at, false, ctrl);
    draw(at, true, ctrl);
    draw(at, false, ctrl);
    draw();
    draw();
  }
  // Where the last frame drew `text` (the `skip`-th time); fails the test when it did not.
  ImVec2 text_at(std::string_view text, std::size_t skip = 0) {
    const auto at = qh_test::drawn_text_centre(text, skip);
    EXPECT_TRUE(at) << text;
    return at.value_or(ImVec2(-100, -100));
  }
  // The unlabelled box in front of a row's name, and the expand arrow in front of that box.
  ImVec2 box_before(std::string_view text, std::size_t skip = 0) {
    const auto start = qh_test::drawn_text_start(text, skip);
    EXPECT_TRUE(start) << text;
    if (!start) return {-100, -100};
    const ImVec2 first = start->first->VtxBuffer[start->second].pos;
    const ImGuiStyle& style = ImGui::GetStyle();
    return ImVec2(first.x - style.ItemSpacing.x - ImGui::GetFrameHeight() / 2, text_at(text, skip).y);
  }
  ImVec2 arrow_before(std::string_view text, std::size_t skip = 0) {
    const ImVec2 box = box_before(text, skip);
    return ImVec2(box.x - ImGui::GetFrameHeight() / 2 - ImGui::GetStyle().ItemSpacing.x - ImGui::GetFontSize() / 2,
                  box.y);
  }
  void open(std::string_view text, std::size_t skip = 0) {
    draw();
    click(arrow_before(text, skip));
  }
  // Whether a mixed bar was drawn over the box at `box`: an unticked box draws nothing in the text colour.
  static bool mixed_mark_at(ImVec2 box) {
    const ImDrawData* data = ImGui::GetDrawData();
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
    for (int l = 0; l < data->CmdListsCount; ++l) {
      const ImDrawList& list = *data->CmdLists[l];
      for (const ImDrawVert& v : list.VtxBuffer) {
        if (v.col == text && std::abs(v.pos.x - (box.x - 3.5F)) < 0.6F && std::abs(v.pos.y - box.y) < 3) return true;
      }
    }
    return false;
  }

  qh_test::HeadlessImGui imgui{800, 900};
  av::ArmorPane pane = av::ArmorPane::create(0, {});
  ZoneThicknessTable zones = toy_zones();
  MaterialLabelFn label = [](std::string_view key) { return "Mat " + std::string(key); };
  ListChange result;
};

TEST(ArmorListTexts, PlateTextsRoundHalvesToEvenAsPythonDoes) {
  const std::pair<std::int32_t, std::string_view> cases[] = {
      {125, "12 mm"}, {126, "13 mm"}, {254, "25 mm"}, {0, "0 mm"}, {5, "0 mm"}, {15, "2 mm"}, {1235, "124 mm"}};
  for (const auto& [tenths, text] : cases) EXPECT_EQ(plate_thickness_text(tenths), text) << tenths;
  EXPECT_EQ(whole_millimetres_text(std::numeric_limits<float>::quiet_NaN()), "0 mm");
  EXPECT_EQ(whole_millimetres_text(std::numeric_limits<float>::infinity()), "0 mm");

  // Every tenth up to 400 mm, the halves among them, against Python's own formatting of the same float.
  std::ostringstream ours;
  for (std::int32_t t = 0; t <= 4000; ++t) ours << plate_thickness_text(t) << '\n';
  const auto python = qh_test::run_program("/usr/bin/python3",
                                           {"-c",
                                            "import struct\n"
                                            "for t in range(4001):\n"
                                            "    f = struct.unpack('f', struct.pack('f', t / 10))[0]\n"
                                            "    print(format(f, '.0f') + ' mm')\n"},
                                           {});
  ASSERT_EQ(python.exit_code, 0) << python.err;
  EXPECT_EQ(ours.str(), python.out);
}

TEST(ArmorListTexts, SwatchesTakeTheThicknessBandAsSaturatedBytes) {
  using Rgb = std::array<std::uint8_t, 3>;
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  const std::pair<float, Rgb> cases[] = {
      {0.0F, {204, 204, 204}},  {-3.0F, {204, 204, 204}}, {14.0F, {110, 209, 176}}, {14.1F, {149, 210, 127}},
      {16.0F, {149, 210, 127}}, {24.0F, {170, 201, 102}}, {26.0F, {192, 193, 80}},  {28.0F, {226, 195, 62}},
      {33.0F, {225, 171, 54}},  {75.0F, {227, 144, 49}},  {160.0F, {230, 115, 49}}, {399.0F, {220, 78, 48}},
      {399.5F, {185, 47, 48}},  {nan, {185, 47, 48}},     {inf, {185, 47, 48}},     {-inf, {204, 204, 204}},
  };
  for (const auto& [mm, rgb] : cases) EXPECT_EQ(thickness_swatch_rgb(mm), rgb) << mm;
}

// Each level's box stands an arrow's room right of its parent's, whether or not the row has an arrow.
TEST_F(ArmorLists, MaterialsStandRightOfTheirZoneAndPlatesRightOfTheirMaterial) {
  open("Bow");
  open("Mat Belt");
  draw();
  const float step = ImGui::GetStyle().IndentSpacing;
  const auto box_x = [](std::string_view text, float label_gap) {
    const auto start = qh_test::drawn_text_start(text);
    EXPECT_TRUE(start) << text;
    if (!start) return -100.0F;
    return start->first->VtxBuffer[start->second].pos.x - label_gap - ImGui::GetFrameHeight();
  };
  const ImGuiStyle& style = ImGui::GetStyle();
  const float zone = box_x("Bow", style.ItemSpacing.x);
  const float with_plates = box_x("Mat Belt", style.ItemSpacing.x);  // a section with an arrow
  const float single = box_x("Mat Deck", style.ItemInnerSpacing.x);  // one shown thickness: a plain row
  EXPECT_NEAR(with_plates - zone, step, 1.5F);
  EXPECT_NEAR(single - zone, step, 1.5F) << "the plain material row is not at the zone's level";
  // A plate row starts with its 10-point swatch, one level right of its material's box.
  const float swatch = box_x("25 mm", style.ItemInnerSpacing.x) - style.ItemSpacing.x - 10;
  EXPECT_NEAR(swatch - with_plates, step, 1.5F);
}

TEST_F(ArmorLists, ResetPlatesComesWithTheFirstOverrideAndEmptiesThem) {
  draw();
  EXPECT_FALSE(qh_test::drawn_text_centre("Reset plates")) << "no plate overrides yet";
  open("Bow");
  open("Mat Belt");
  EXPECT_FALSE(qh_test::drawn_text_centre("armor")) << "sections show no text of their own";
  click(text_at("25 mm"));
  ASSERT_EQ(pane.plate_visibility.size(), 1U);
  EXPECT_EQ(pane.plate_visibility.at(PlateKey{"Bow", "Belt", 254}), false);
  ASSERT_EQ(pane.undo_stack.size(), 1U);
  EXPECT_TRUE(pane.undo_stack.back().plate_visibility.empty()) << "the step holds the maps before the click";

  click(text_at("Reset plates"));
  EXPECT_TRUE(pane.plate_visibility.empty());
  EXPECT_EQ(pane.undo_stack.size(), 2U);
  EXPECT_EQ(pane.undo_stack.back().plate_visibility.size(), 1U);
  EXPECT_FALSE(qh_test::drawn_text_centre("Reset plates"));
}

TEST_F(ArmorLists, NoneThenAPlateThenAllOrAZone) {
  draw();
  click(text_at("None"));
  for (const auto& zone : zones) {
    for (const auto& material : zone.materials) {
      EXPECT_EQ(pane.group_visibility.at({zone.zone, material.material}), false) << zone.zone << material.material;
    }
  }
  EXPECT_EQ(pane.undo_stack.size(), 1U);
  open("Bow");
  open("Mat Belt");
  open("Cit");
  open("Mat Belt", 1);
  // The Cit plate's own override flips to hidden; its material stays hidden, so does the row.
  click(text_at("12 mm"));
  EXPECT_EQ(pane.plate_visibility.at(PlateKey{"Cit", "Belt", 125}), false);
  click(text_at("25 mm"));
  EXPECT_EQ(pane.plate_visibility.at(PlateKey{"Bow", "Belt", 254}), false);
  EXPECT_EQ(pane.undo_stack.size(), 3U);

  // Ticking the Bow zone shows it and drops its overrides only.
  click(box_before("Bow"));
  EXPECT_EQ(pane.group_visibility.at({"Bow", "Belt"}), true);
  EXPECT_EQ(pane.group_visibility.at({"Bow", "Deck"}), true);
  EXPECT_EQ(pane.group_visibility.at({"Cit", "Belt"}), false);
  EXPECT_FALSE(pane.plate_visibility.contains(PlateKey{"Bow", "Belt", 254}));
  EXPECT_EQ(pane.plate_visibility.at(PlateKey{"Cit", "Belt", 125}), false);

  click(text_at("All"));
  EXPECT_TRUE(pane.plate_visibility.empty());
  EXPECT_EQ(pane.group_visibility.at({"Cit", "Belt"}), true);
  EXPECT_EQ(pane.undo_stack.size(), 5U);
}

TEST_F(ArmorLists, AZoneWithOneHiddenPlateIsMixedAndTickingItShowsThePlate) {
  draw();
  EXPECT_FALSE(mixed_mark_at(box_before("Bow")));
  pane.plate_visibility[PlateKey{"Bow", "Belt", 300}] = false;
  draw();
  EXPECT_TRUE(mixed_mark_at(box_before("Bow")));
  EXPECT_FALSE(mixed_mark_at(box_before("Cit")));
  open("Bow");
  EXPECT_TRUE(mixed_mark_at(box_before("Mat Belt"))) << "the material header is mixed too";
  click(box_before("Bow"));
  EXPECT_TRUE(pane.plate_visibility.empty());
  EXPECT_EQ(pane.undo_stack.size(), 1U);
  EXPECT_FALSE(mixed_mark_at(box_before("Bow")));

  // A hidden material hides the zone's box, but another visible one makes it mixed.
  pane.group_visibility[{"Bow", "Deck"}] = false;
  draw();
  EXPECT_TRUE(mixed_mark_at(box_before("Bow")));
  pane.group_visibility[{"Bow", "Belt"}] = false;
  draw();
  EXPECT_FALSE(mixed_mark_at(box_before("Bow"))) << "nothing of the zone shows";
}

TEST_F(ArmorLists, CtrlClickSolosAZoneEvenWhenTicked) {
  pane.plate_visibility[PlateKey{"Bow", "Belt", 254}] = false;
  pane.plate_visibility[PlateKey{"Cit", "Belt", 126}] = false;
  draw();
  click(box_before("Cit"), true);
  EXPECT_EQ(pane.group_visibility.at({"Cit", "Belt"}), true);
  EXPECT_EQ(pane.group_visibility.at({"Bow", "Belt"}), false);
  EXPECT_EQ(pane.group_visibility.at({"Bow", "Deck"}), false);
  EXPECT_TRUE(pane.plate_visibility.empty()) << "every zone's overrides go";
  ASSERT_EQ(pane.undo_stack.size(), 1U);
  EXPECT_EQ(pane.undo_stack.back().plate_visibility.size(), 2U);

  // Ctrl-click on the now only ticked zone solos it again; a plain click on it hides it.
  click(box_before("Cit"), true);
  EXPECT_EQ(pane.group_visibility.at({"Cit", "Belt"}), true);
  click(box_before("Cit"));
  EXPECT_EQ(pane.group_visibility.at({"Cit", "Belt"}), false);
  EXPECT_EQ(pane.undo_stack.size(), 3U);
  EXPECT_TRUE(pane.undo());
  EXPECT_EQ(pane.group_visibility.at({"Cit", "Belt"}), true) << "one step back undoes the last click";
}

TEST_F(ArmorLists, ZeroMillimetrePlatesJoinTheListsOnlyWhenShown) {
  pane.plate_visibility[PlateKey{"Bow", "Deck", 0}] = false;
  draw();
  open("Bow");
  EXPECT_FALSE(mixed_mark_at(box_before("Bow"))) << "the hidden 0 mm plate is not listed";
  EXPECT_TRUE(qh_test::drawn_text_centre("Mat Deck"));
  // One shown thickness: a plain row whose text ticks it too, with no plate rows under it.
  click(text_at("Mat Deck"));
  EXPECT_EQ(pane.group_visibility.at({"Bow", "Deck"}), false);
  EXPECT_EQ(pane.plate_visibility.at(PlateKey{"Bow", "Deck", 0}), false) << "only shown plates are reset";
  click(text_at("Mat Deck"));
  EXPECT_EQ(pane.group_visibility.at({"Bow", "Deck"}), true);

  pane.show_zero_mm = true;
  draw();
  EXPECT_TRUE(mixed_mark_at(box_before("Bow")));
  open("Mat Deck");
  EXPECT_TRUE(qh_test::drawn_text_centre("0 mm"));
  EXPECT_TRUE(qh_test::drawn_text_centre("12 mm"));
}

TEST_F(ArmorLists, TheRowUnderThePointerIsTheHoverTarget) {
  draw();
  open("Bow");
  open("Mat Belt");
  const ImVec2 nowhere{590, 690};
  draw(nowhere);
  draw(nowhere);
  EXPECT_FALSE(result.hover);
  EXPECT_FALSE(result.changed);

  const std::pair<ImVec2, HighlightTarget> rows[] = {
      {text_at("Bow"), ZoneHighlight{"Bow"}},
      {box_before("Bow"), ZoneHighlight{"Bow"}},
      {text_at("Mat Belt"), ZoneMaterialHighlight{"Bow", "Belt"}},
      {box_before("Mat Deck"), ZoneMaterialHighlight{"Bow", "Deck"}},
      {text_at("30 mm"), PlateKey{"Bow", "Belt", 300}},
  };
  for (const auto& [at, target] : rows) {
    draw(at);
    draw(at);
    EXPECT_EQ(result.hover, std::optional(target)) << at.x << "," << at.y;
  }
  EXPECT_TRUE(pane.undo_stack.empty()) << "hovering changes nothing";
}

TEST_F(ArmorLists, NamesAreShownAsTheyAreAndRowsKeepApart) {
  // Names from game files are neither formats nor ids: two materials with one label stay two rows.
  zones = {{"%s %n ##Z", {{"A", {100}}, {"B", {100}}}}};
  label = [](std::string_view) { return std::string("%d ###same"); };
  draw();
  EXPECT_TRUE(qh_test::drawn_text_centre("%s %n ##Z"));
  open("%s %n ##Z");
  EXPECT_TRUE(qh_test::drawn_text_centre("%d ###same", 1));
  click(text_at("%d ###same", 1));
  EXPECT_EQ(pane.group_visibility.at({"%s %n ##Z", "B"}), false);
  EXPECT_FALSE(pane.group_visibility.contains({"%s %n ##Z", "A"}));
}

TEST_F(ArmorLists, AnEmptyShipShowsTheButtonsAndStillRecordsThem) {
  zones.clear();
  pane.plate_visibility[PlateKey{"Gone", "Belt", 10}] = false;
  draw();
  click(text_at("None"));
  EXPECT_TRUE(pane.group_visibility.empty());
  EXPECT_EQ(pane.plate_visibility.size(), 1U);
  click(text_at("All"));
  EXPECT_TRUE(pane.plate_visibility.empty()) << "All still empties the overrides";
  EXPECT_EQ(pane.undo_stack.size(), 2U);
}

}  // namespace
