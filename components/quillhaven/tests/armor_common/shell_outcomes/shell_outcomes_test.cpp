// The analysis window's wording of shell outcomes: summaries, plate rows, detonation lines, the check of an
// unsimulated shell and the zone a line ends in, with their colours in both themes.
#include "quillhaven/armor_common/shell_outcomes/shell_outcomes.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace quillhaven::armor_common::shell_outcomes;
using quillhaven::state::armor_viewer::kBlue;
using quillhaven::state::armor_viewer::kGreen;
using quillhaven::state::armor_viewer::kOutcomeAmber;
using quillhaven::state::armor_viewer::kOutcomeGrey;
using quillhaven::state::armor_viewer::theme_rgb;
using quillhaven::state::armor_viewer::ThemeColor;
namespace bl = dovuzeruro::ballistics;

// Builds one armour hit. The defaulted material is what the expected texts later show as "Belt",
// so changing it breaks the ricochet row of the summary test, whose first hit names only a zone
// and a thickness.
PlateHit hit(std::string zone, float thickness, float angle = 0, std::string material = "Belt") {
  PlateHit h;
  h.zone = std::move(zone);
  h.material = std::move(material);
  h.thickness = thickness;
  h.angle_degrees = angle;
  return h;
}

// Builds one plate result. The kind numbers, as the expected texts below read them, are 0 for
// overmatch, 1 for a plain penetration, 2 for a ricochet and 3 for a shatter.
PlateOutcome plate(std::uint8_t kind, float penetration, float effective, float speed_before, bool armed = false) {
  PlateOutcome p;
  p.kind = kind;
  p.penetration = penetration;
  p.effective_thickness = effective;
  p.speed_before = speed_before;
  p.fuse_armed_here = armed;
  return p;
}

// Leaving out a penetration keeps its optional empty, which is different from zero: the check
// tests rely on the empty value to reach "no penetration data".
bl::ShellParams shell(bl::AmmoType::Kind kind, float caliber, std::optional<float> he = {},
                      std::optional<float> sap = {}) {
  bl::ShellParams s;
  s.ammo_type.kind = kind;
  s.caliber = caliber;
  s.he_penetration = he;
  s.cs_penetration = sap;
  return s;
}

// Two colours count as equal only if they resolve to the same RGB in the dark theme (true) and in
// the light one (false), so a match in one theme alone still fails.
bool same(const ThemeColor& a, const ThemeColor& b) {
  return theme_rgb(a, true) == theme_rgb(b, true) && theme_rgb(a, false) == theme_rgb(b, false);
}

// Each hit on a zone's plate toggles between being inside and outside it, so an odd count up to
// and including the given index means the shell is still inside.
TEST(ShellStopLabel, TheLastZoneCrossedAnOddNumberOfTimes) {
  const std::vector<PlateHit> hits = {hit("A", 10), hit("B", 10), hit("B", 10)};
  // Hits 0 to 2 give A one crossing and B two, so B has been left again and A remains. At index 1
  // both counts are odd, and B wins as the later one.
  EXPECT_EQ(shell_stop_label(hits, 2), "A");
  EXPECT_EQ(shell_stop_label(hits, 1), "B");
  EXPECT_EQ(shell_stop_label(hits, 0), "A");
  // Past the last hit counts every hit; an index at the top of the range does not wrap to nothing.
  EXPECT_EQ(shell_stop_label(hits, 7), "A");
  // Turning this index into a count by adding one would overflow to zero, and the label would then
  // read "past all armor" instead of "A".
  EXPECT_EQ(shell_stop_label(hits, std::numeric_limits<std::size_t>::max()), "A");
  // Entering and leaving A makes its count even, so no zone is left to name. An empty hit list
  // ends in the same label.
  const std::vector<PlateHit> through = {hit("A", 10), hit("A", 10)};
  EXPECT_EQ(shell_stop_label(through, 1), "past all armor");
  EXPECT_EQ(shell_stop_label({}, 0), "past all armor");
}

TEST(ShellSummary, NamesWhereEachShellEnded) {
  const std::vector<PlateHit> hits = {hit("Bow", 25), hit("Citadel", 12.5F, 0, "Deck"), hit("Citadel", 12.5F)};
  struct Case {
    PenetrationOutcome outcome;
    std::string text;
    ThemeColor color;
    std::string_view glyph;
  };
  PenetrationOutcome detonated;
  // Hits 0 and 1 cross Bow once and Citadel once, so the later zone, Citadel, is the one named.
  detonated.fuse_armed_at = 0;
  detonated.detonated_after = 1;
  detonated.stopped_at = 2;  // a detonation is named before a stop
  PenetrationOutcome ricochet;
  ricochet.stopped_at = 0;
  // The stop index is zero-based but is printed from one, so index 0 reads "#1". The thickness
  // shown comes from the hit (25), not from the effective 400 held here.
  ricochet.plates = {plate(2, 300, 400, 500)};
  PenetrationOutcome shatter;
  shatter.stopped_at = 1;
  // The stopping plate's own kind picks the word: plate 0 was penetrated, and kind 3 at index 1
  // gives "shatter @ #2". The 12.5 mm of that hit prints as 12.
  shatter.plates = {plate(1, 300, 20, 500), plate(3, 10, 20, 400)};
  PenetrationOutcome slowed;  // passed the plate but fell below 1 m/s there
  slowed.stopped_at = 1;
  slowed.plates = {plate(1, 300, 20, 500), plate(1, 20, 19, 3)};
  PenetrationOutcome beyond;  // a stop past the hits names no plate
  // There are only three hits, so index 5 has nothing to look up. The text keeps its trailing
  // space after the "@", and no plate number is printed.
  beyond.stopped_at = 5;
  PenetrationOutcome overpen;
  // An armed fuse with neither a detonation nor a stop is a plain overpen. The default-built
  // outcome below differs only in having no arming index, which adds the words in brackets.
  overpen.fuse_armed_at = 2;
  PenetrationOutcome unarmed;
  const std::vector<Case> cases = {
      {detonated, "detonation inside Citadel", kGreen, "\uEE0A"},
      {ricochet, "ricochet @ #1 25mm Belt", kBlue, "\uE3DE"},
      {shatter, "shatter @ #2 12mm Deck", kOutcomeGrey, "\uE4F8"},
      {slowed, "stopped @ #2 12mm Deck", kOutcomeGrey, "\uE4F8"},
      {beyond, "stopped @ ", kOutcomeGrey, "\uE4F8"},
      {overpen, "overpen", kOutcomeAmber, "\uE0A6"},
      {unarmed, "overpen (fuse never armed)", kOutcomeAmber, "\uE0A6"},
  };
  for (const Case& c : cases) {
    // With an empty name function the material key is printed as it stands. The check after the
    // loop passes a real function and expects its result in the text instead.
    const ShellSummary summary = shell_summary(c.outcome, hits, {});
    EXPECT_EQ(summary.text, c.text);
    EXPECT_TRUE(same(summary.color, c.color)) << c.text;
    EXPECT_EQ(summary.glyph, c.glyph) << c.text;
  }
  EXPECT_EQ(shell_summary(ricochet, hits, [](std::string_view key) { return "Armor " + std::string(key); }).text,
            "ricochet @ #1 25mm Armor Belt");
}

// The raw RGB values are pinned here because same() resolves both of its sides through theme_rgb,
// so a changed palette entry would go unnoticed in the tests that use it.
TEST(ShellSummary, OutcomeColoursPerTheme) {
  EXPECT_EQ(theme_rgb(kGreen, true), (std::array<std::uint8_t, 3>{111, 217, 138}));
  EXPECT_EQ(theme_rgb(kGreen, false), (std::array<std::uint8_t, 3>{16, 108, 52}));
  EXPECT_EQ(theme_rgb(kBlue, true), (std::array<std::uint8_t, 3>{127, 180, 232}));
  EXPECT_EQ(theme_rgb(kBlue, false), (std::array<std::uint8_t, 3>{27, 95, 168}));
  EXPECT_EQ(theme_rgb(kOutcomeGrey, true), (std::array<std::uint8_t, 3>{169, 164, 154}));
  EXPECT_EQ(theme_rgb(kOutcomeGrey, false), (std::array<std::uint8_t, 3>{95, 92, 82}));
  EXPECT_EQ(theme_rgb(kOutcomeAmber, true), (std::array<std::uint8_t, 3>{224, 190, 100}));
  EXPECT_EQ(theme_rgb(kOutcomeAmber, false), (std::array<std::uint8_t, 3>{120, 88, 8}));
}

TEST(PlateOutcomeText, MarksColoursAndNumbersPerKind) {
  struct Case {
    PlateOutcome plate;
    // The angle belongs to the hit, not to the plate result, and only the ricochet text prints it:
    // the overmatch row passes 80 and its text shows no angle.
    float angle;
    std::string_view mark;
    ThemeColor color;
    std::string text;
  };
  // Numbers round half to even: 12.5 gives 12, 13.5 gives 14, 44.25 gives 44.2.
  const std::vector<Case> cases = {
      {plate(1, 312.5F, 13.5F, 480.4F), 0, "\u2705", kGreen, "312/14mm eff \u2014 v=480 m/s"},
      {plate(2, 300, 400, 500), 44.25F, "\u274C", kBlue, "ricochet @ 44.2\u00B0"},
      {plate(3, 12.5F, 40.6F, 500), 0, "\u274C", kOutcomeGrey, "shatter \u2014 12 < 41mm eff"},
      {plate(0, 618.2F, 25, 701.5F), 80, "\u2705", kGreen, "overmatch \u2014 618mm pen, v=702 m/s"},
  };
  for (const Case& c : cases) {
    const PlateOutcomeText text = plate_outcome_text(c.plate, hit("Bow", 25, c.angle));
    EXPECT_EQ(text.text, c.text);
    EXPECT_EQ(text.mark, c.mark) << c.text;
    EXPECT_TRUE(same(text.color, c.color)) << c.text;
  }
}

TEST(ShellLabels, AmmoLabelsAndTheFuseMarkOnTheArmingRow) {
  bl::ShellParams torpedo = shell(bl::AmmoType::Kind::Other, 533);
  // Kind Other has no fixed label, so the text stored here is what ammo_label returns. CS is the
  // kind whose label differs from its enum name: it reads "SAP".
  torpedo.ammo_type.other = "TORP";
  EXPECT_EQ(ammo_label(shell(bl::AmmoType::Kind::AP, 1).ammo_type), "AP");
  EXPECT_EQ(ammo_label(shell(bl::AmmoType::Kind::HE, 1).ammo_type), "HE");
  EXPECT_EQ(ammo_label(shell(bl::AmmoType::Kind::CS, 1).ammo_type), "SAP");
  EXPECT_EQ(ammo_label(torpedo.ammo_type), "TORP");
  EXPECT_EQ(shell_label("Yamato", shell(bl::AmmoType::Kind::AP, 460)), "Yamato AP 460mm");

  ShotShellResult result;
  result.ship_name = "Yamato";
  result.params = shell(bl::AmmoType::Kind::AP, 460);
  // The fuse mark follows the flag on the plate being drawn, not the shell's outcome, which is
  // never set in this test. The other plate numbers are fillers.
  EXPECT_EQ(plate_row_label(result, plate(1, 1, 1, 1, true)), "Yamato AP 460mm \u23F1");
  EXPECT_EQ(plate_row_label(result, plate(1, 1, 1, 1, false)), "Yamato AP 460mm");
}

// Armed at plate 2, fired between plates 4 and 5: the line stands under plate 4 only, names the zone after
// five crossings and the arming plate by its number.
TEST(DetonationLine, StandsUnderThePlateBeforeTheDetonation) {
  // Up to index 4, Hull and Engine are each crossed twice and Citadel once, which leaves Citadel.
  // Counting the sixth hit as well would make Citadel even and change the label to "past all
  // armor".
  const std::vector<PlateHit> hits = {hit("Hull", 20),   hit("Hull", 20),   hit("Citadel", 50),
                                      hit("Engine", 10), hit("Engine", 10), hit("Citadel", 50)};
  ShotShellResult result;
  result.ship_name = "Iowa";
  result.params = shell(bl::AmmoType::Kind::AP, 406);
  // The outcome is optional and must be created before its fields are written through the arrow;
  // dereferencing it while empty is undefined.
  result.outcome.emplace();
  result.outcome->fuse_armed_at = 2;
  result.outcome->detonated_after = 4;
  // This value is exact in binary, so it is a true tie and rounds to the even digit: 10.25 prints
  // as 10.2.
  result.outcome->fuse_travel_m = 10.25F;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const auto line = detonation_line(result, hits, i);
    EXPECT_EQ(line.has_value(), i == 4) << i;
  }
  const auto line = detonation_line(result, hits, 4);
  // An ASSERT rather than an EXPECT, because the lines after it dereference the optional and must
  // not run when it is empty.
  ASSERT_TRUE(line);
  EXPECT_EQ(line->text, "Iowa AP detonates inside Citadel \u2014 10.2m after plate #3");
  EXPECT_TRUE(same(line->color, kGreen));
  EXPECT_EQ(line->glyph, "\uEE0A");
  // No armed fuse, or no outcome at all, gives no line.
  result.outcome->fuse_armed_at.reset();
  // The detonation index is still 4 here, so it is the missing arming index alone that suppresses
  // the line.
  EXPECT_FALSE(detonation_line(result, hits, 4));
  result.outcome.reset();
  EXPECT_FALSE(detonation_line(result, hits, 4));
}

TEST(PenCheckCell, StatedPenetrationAgainstThePlate) {
  struct Case {
    bool dark;
    bl::ShellParams shell;
    float thickness;
    bool ifhe;
    std::string_view mark;
    std::string text;
    // A resolved RGB triple rather than a ThemeColor, since the cell is built for one theme chosen
    // by the dark flag. Missing data uses a different grey from a failed penetration.
    std::array<std::uint8_t, 3> color;
  };
  // Penetration equal to the thickness is enough: a stated 50 detonates against 50 mm. With IFHE
  // the stated 40 is raised to 50 and passes the same plate, while without it 40 fails. The last
  // row states 400 and still reads "unknown", because the kind is decided before the number is
  // looked at.
  const std::vector<Case> cases = {
      {true, shell(bl::AmmoType::Kind::HE, 203, 40), 50, true, "\uE242", "50mm pen \u2014 detonates", {111, 217, 138}},
      {true, shell(bl::AmmoType::Kind::HE, 203, 40), 50, false, "\u274C", "40mm pen < 50mm", {169, 164, 154}},
      {false, shell(bl::AmmoType::Kind::HE, 203, 40), 50, false, "\u274C", "40mm pen < 50mm", {95, 92, 82}},
      {false, shell(bl::AmmoType::Kind::HE, 203, 50), 50, false, "\uE242", "50mm pen \u2014 detonates", {16, 108, 52}},
      // IFHE never raises SAP.
      {true, shell(bl::AmmoType::Kind::CS, 203, {}, 40), 50, true, "\u274C", "40mm pen < 50mm", {169, 164, 154}},
      {true,
       shell(bl::AmmoType::Kind::CS, 203, {}, 60),
       50,
       true,
       "\uEC34",
       "60mm pen \u2014 detonates",
       {111, 217, 138}},
      {true, shell(bl::AmmoType::Kind::HE, 203), 50, true, "\u2796", "no penetration data", {124, 124, 110}},
      {false, shell(bl::AmmoType::Kind::CS, 203), 50, false, "\u2796", "no penetration data", {120, 118, 111}},
      // An AP shell that was not simulated (out of range) and any other kind are unknown.
      {true, shell(bl::AmmoType::Kind::AP, 406), 50, false, "\u2796", "unknown", {124, 124, 110}},
      {false, shell(bl::AmmoType::Kind::Other, 533, 400), 50, false, "\u2796", "unknown", {120, 118, 111}},
  };
  for (const Case& c : cases) {
    const PenCheckCell cell = unsimulated_shell_cell(c.dark, c.shell, c.thickness, c.ifhe);
    EXPECT_EQ(cell.text, c.text);
    EXPECT_EQ(cell.mark, c.mark) << c.text;
    EXPECT_EQ(cell.color, c.color) << c.text;
  }
}

}  // namespace

namespace {

using namespace quillhaven::armor_common::shell_outcomes;

// An AP shell without an outcome says why, not "unknown".
TEST(UnsimulatedApShells, SayWhyTheyHaveNoOutcome) {
  // The reasons have an order: the row at -1 km also lacks ballistics, yet it reports NoRange, so
  // the range is tested first. Its text shows 0 km, not the negative value. Out of reach prints
  // one decimal even for a whole number, as in 30.0.
  const struct {
    float range_km;
    bool has_ballistics;
    ApMiss miss;
    const char* text;
  } cases[] = {
      {0.0F, true, ApMiss::NoRange, "not fired at 0 km"},
      {-1.0F, false, ApMiss::NoRange, "not fired at 0 km"},
      {27.5F, true, ApMiss::OutOfReach, "out of range at 27.5 km"},
      {30.0F, true, ApMiss::OutOfReach, "out of range at 30.0 km"},
      {10.0F, false, ApMiss::NoBallistics, "no ballistic data"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ap_miss(c.range_km, c.has_ballistics), c.miss) << c.text;
    for (const bool dark : {true, false}) {
      // The expected reason is passed in, not the one ap_miss returned, so the wording is checked
      // even when the classification above fails.
      const PenCheckCell cell = unsimulated_ap_cell(dark, c.miss, c.range_km);
      EXPECT_EQ(cell.text, c.text);
      EXPECT_EQ(cell.mark, "\u2796");
      EXPECT_EQ(cell.color,
                dark ? (std::array<std::uint8_t, 3>{124, 124, 110}) : (std::array<std::uint8_t, 3>{120, 118, 111}));
    }
  }
}

}  // namespace
