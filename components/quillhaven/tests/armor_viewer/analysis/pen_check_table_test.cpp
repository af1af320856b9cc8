// The penetration check tooltip, headless: each shell's mark and text against a plate, and what the
// table draws (layers, bold rows, the heading only with compared ships, theme colours, tier numerals).
#include "quillhaven/armor_viewer/analysis/pen_check_table.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven::armor_viewer::analysis;
using namespace quillhaven::armor_viewer;
using namespace quillhaven::state::armor_viewer;
using dovuzeruro::ballistics::AmmoType;
using quillhaven_viewmodel::armor::ShellParams;
namespace mx = dovuzeruro::model_export;

// A penetration left out stays empty, which is not the same as 0: the line then reads "n/a pen"
// and its outcome is unknown.
ShellParams shell(AmmoType::Kind kind, float caliber, std::optional<float> he = {}, std::optional<float> sap = {}) {
  ShellParams s;
  s.name = "shell";
  s.ammo_type.kind = kind;
  s.caliber = caliber;
  s.he_penetration = he;
  s.cs_penetration = sap;
  return s;
}

TEST(PenCheckLine, MarksAndTextsPerAmmunitionType) {
  // A kind outside the known ones takes its label from this text, and has no penetration to put
  // between the brackets.
  ShellParams torpedo = shell(AmmoType::Kind::Other, 533);
  torpedo.ammo_type.other = "TORP";
  struct Case {
    ShellParams shell;
    float thickness;
    bool ifhe;
    PenCheckLine expected;
  };
  // HE and SAP penetrate when their value is at least the thickness, so 55 against 55 passes. IFHE
  // raises HE by a quarter, 48 to 60, and leaves SAP alone: 30 against 31 still shatters with it
  // on. The last row pins the rounding of halves: 20.5 is shown as 21, where printf-style
  // formatting would round to the even 20.
  const std::vector<Case> cases = {
      // 14.3 x 32 = 457.6: no overmatch; 14.3 x 31 = 443.3: overmatch.
      {shell(AmmoType::Kind::AP, 457), 32, false, {PenCheck::AngleDependent, "\u2796", "AP 457mm (angle-dependent)"}},
      {shell(AmmoType::Kind::AP, 457), 31, false, {PenCheck::Penetrates, "\u2705", "AP 457mm (overmatch)"}},
      {shell(AmmoType::Kind::HE, 203, 48), 55, false, {PenCheck::Shatters, "\u274C", "HE 203mm (48mm pen)"}},
      {shell(AmmoType::Kind::HE, 203, 48), 55, true, {PenCheck::Penetrates, "\u2705", "HE 203mm (60mm pen)"}},
      {shell(AmmoType::Kind::HE, 152, 55), 55, false, {PenCheck::Penetrates, "\u2705", "HE 152mm (55mm pen)"}},
      {shell(AmmoType::Kind::HE, 203), 10, false, {PenCheck::Unknown, "\u2753", "HE 203mm (n/a pen)"}},
      {shell(AmmoType::Kind::CS, 203, {}, 30), 30, true, {PenCheck::Penetrates, "\u2705", "SAP 203mm (30mm pen)"}},
      {shell(AmmoType::Kind::CS, 203, {}, 30), 31, true, {PenCheck::Shatters, "\u274C", "SAP 203mm (30mm pen)"}},
      {shell(AmmoType::Kind::CS, 127), 5, false, {PenCheck::Unknown, "\u2753", "SAP 127mm (n/a pen)"}},
      {torpedo, 10, false, {PenCheck::Unknown, "\u2753", "TORP 533mm ()"}},
      {shell(AmmoType::Kind::HE, 127.5F, 20.5F), 30, false, {PenCheck::Shatters, "\u274C", "HE 128mm (21mm pen)"}},
  };
  for (const Case& c : cases) EXPECT_EQ(pen_check_line(c.shell, c.thickness, c.ifhe), c.expected) << c.expected.text;
}

// The plate's thickness and its layers are set independently; nothing here makes the layers add up
// to the thickness.
mx::PlateInfo plate(float thickness, std::vector<float> layers) {
  mx::PlateInfo p;
  p.zone = "Citadel";
  p.material_name = "Deck";
  p.thickness = thickness;
  p.layer_thicknesses = std::move(layers);
  p.color = {0.5F, 0.25F, 1.0F, 0.8F};
  return p;
}

PenCheckShip compared(std::string name, std::uint32_t tier, std::vector<ShellParams> shells) {
  PenCheckShip ship;
  // The name has to be read here, before the next line moves it away. The prefix makes the
  // internal name differ from the display name, so drawing the wrong one would not match the
  // expected headings.
  ship.name = "PXXX_" + name;
  ship.display_name = std::move(name);
  ship.tier = tier;
  ship.shells = std::move(shells);
  return ship;
}

// Draws the table for one frame and then searches the text that frame produced, so each check
// refers to the latest draw.
class PenCheckTable : public ::testing::Test {
 protected:
  void draw(const mx::PlateInfo& p, const std::vector<PenCheckShip>& ships, bool ifhe) {
    gui_.frame([&] {
      qh_test::in_plain_window([&] {
        // The name function puts "Armor " before the material, so "Armor Deck" on screen proves
        // that the material went through it.
        show_pen_check_table(p, ships, ifhe, [](std::string_view key) { return "Armor " + std::string(key); });
      });
    });
  }
  // The second argument is the number of matches to pass over, so with a skip of 5 the text must
  // have been drawn at least six times.
  static bool drawn(std::string_view text, std::size_t skip = 0) {
    return qh_test::drawn_text_start(text, skip).has_value();
  }
  // Bold text is drawn twice, so a second match counts as bold. This holds only for a text that
  // appears in one place; the same words in two plain rows would also pass.
  static bool bold(std::string_view text) { return drawn(text, 1); }

  // Creates the ImGui context before the test body runs, which the style calls at the start of the
  // tests depend on.
  qh_test::HeadlessImGui gui_;
};

TEST_F(PenCheckTable, WithoutComparedShipsOnlyThePlateAndItsLayers) {
  ImGui::StyleColorsDark();
  // Of the layers, 25 and 25.09 lie 0.04 and 0.05 mm from the plate's 25.04 and count as the same
  // thickness. All three are written as "25 mm".
  draw(plate(25.04F, {19, 25, 25.09F, 40}), {}, false);
  EXPECT_TRUE(bold("25 mm")) << "the plate line";
  EXPECT_TRUE(drawn("Citadel / Armor Deck"));
  EXPECT_TRUE(drawn("4 layers for this part:"));
  EXPECT_EQ(qh_test::drawn_text_colour("4 layers for this part:"), theme_color(kGrey, true));
  EXPECT_TRUE(drawn("19 mm") && !bold("19 mm"));
  EXPECT_TRUE(drawn("40 mm") && !bold("40 mm"));
  // Both layers within 0.1 mm of the plate are bold: each "25 mm" drawn twice, after the plate line's two.
  EXPECT_TRUE(drawn("25 mm", 5));
  EXPECT_FALSE(drawn("Penetration Check"));

  // The plate line is drawn at 14 points, larger than the interface text.
  const auto plate_line = qh_test::drawn_text_start("25 mm");
  const auto zone_line = qh_test::drawn_text_start("Citadel");
  // ImGui stores a glyph as four corners, the first at the top left and the third at the bottom
  // right, so their difference in y is the glyph's height. The ratio of two such heights gives the
  // ratio of the font sizes.
  const auto height = [](const auto& at) {
    const auto& v = at->first->VtxBuffer;
    return v[at->second + 2].pos.y - v[at->second].pos.y;
  };
  EXPECT_NEAR(height(plate_line) / height(zone_line), 14.0F / ImGui::GetFontSize(), 0.01F);

  draw(plate(25, {25}), {}, false);
  EXPECT_FALSE(drawn("layers for this part:")) << "a single layer is not listed";
}

TEST_F(PenCheckTable, EveryComparedShipsShellsInOrderInTheirOutcomeColours) {
  // Beta has no shells but still gets its heading. Tier 12 and tier 0 both fall outside the
  // numerals and are shown as "?".
  const std::vector<PenCheckShip> ships = {
      compared("Alpha", 8, {shell(AmmoType::Kind::AP, 457), shell(AmmoType::Kind::HE, 203, 48)}),
      compared("Beta", 12, {}), compared("Gamma", 0, {shell(AmmoType::Kind::AP, 1000)})};
  // The outcome colours depend on the theme, so the same table is checked against light and dark.
  for (const bool dark : {false, true}) {
    if (dark) {
      ImGui::StyleColorsDark();
    } else {
      ImGui::StyleColorsLight();
    }
    draw(plate(55, {}), ships, false);
    EXPECT_TRUE(bold("Penetration Check"));
    EXPECT_FALSE(drawn("IFHE active (+25% HE pen)"));
    EXPECT_TRUE(bold("VIII Alpha"));
    EXPECT_TRUE(bold("? Beta"));
    EXPECT_TRUE(bold("? Gamma"));
    EXPECT_EQ(qh_test::drawn_text_colour("AP 457mm (angle-dependent)"), theme_color(kGrey, dark));
    EXPECT_EQ(qh_test::drawn_text_colour("HE 203mm (48mm pen)"), theme_color(kBlue, dark));
    // Against 55 mm the limit for overmatch is 14.3 x 55 = 786.5, which 1000 mm exceeds and 457 mm
    // does not.
    EXPECT_EQ(qh_test::drawn_text_colour("AP 1000mm (overmatch)"), theme_color(kGreen, dark));
    const auto alpha = qh_test::drawn_text_centre("VIII Alpha");
    const auto he = qh_test::drawn_text_centre("HE 203mm (48mm pen)");
    const auto beta = qh_test::drawn_text_centre("? Beta");
    ASSERT_TRUE(alpha && he && beta);
    // Screen y grows downwards, so a smaller value means higher up: a ship's shells stand below
    // its heading and above the next ship.
    EXPECT_LT(alpha->y, he->y);
    EXPECT_LT(he->y, beta->y);
  }

  ImGui::StyleColorsLight();
  draw(plate(55, {}), ships, true);
  EXPECT_EQ(qh_test::drawn_text_colour("IFHE active (+25% HE pen)"), theme_color(kAmber, false));
  // With IFHE the 48 mm become 60 mm, enough for the 55 mm plate, so the row changes its text and
  // also turns from the blue of a shattering shell to green.
  EXPECT_EQ(qh_test::drawn_text_colour("HE 203mm (60mm pen)"), theme_color(kGreen, false));
}

}  // namespace
