// The selected shell's details: the lines above the plates with their colours, and the plate rows with
// what the simulation made of each plate.
#include "quillhaven/replay/realtime_armor_viewer/shell_details.hpp"

#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quillhaven::replay::realtime_armor_viewer {
namespace {

namespace sav = state::armor_viewer;
namespace va = quillhaven_viewmodel::armor;
using armor_common::armor_viewer_state::PlateHit;
using armor_common::armor_viewer_state::PlateOutcome;
using armor_common::armor_viewer_state::ShotTrajectory;
using dovuzeruro::ballistics::AmmoType;

// Expected colour for angles below 30 degrees.
constexpr ThemeColor kAngleLow{{0x11, 0x6B, 0x34}, {0x64, 0xD9, 0x8A}};
// Expected colour for angles from 45 degrees up.
constexpr ThemeColor kAngleHigh{{0xAE, 0x22, 0x30}, {0xE8, 0x73, 0x7B}};
// The palette's orange and muted roles.
constexpr ThemeColor kOrange = sav::kAmber;
constexpr ThemeColor kMuted = sav::kGrey;

// Both the light and the dark variant must agree in their three channels. A missing colour matches
// nothing, so a line without a colour fails the check instead of being dereferenced.
bool same(const std::optional<ThemeColor>& a, const ThemeColor& b) {
  return a && std::equal(a->light, a->light + 3, b.light) && std::equal(a->dark, a->dark + 3, b.dark);
}

// The material is fixed, so each plate's label ends in "/ Steel". Plates share the origin unless a
// test gives positions.
PlateHit plate(float thickness, float angle, const char* zone, Vec3 at = {0, 0, 0}) {
  PlateHit hit;
  hit.thickness = thickness;
  hit.angle_degrees = angle;
  hit.zone = zone;
  hit.material = "Steel";
  hit.position = at;
  return hit;
}

// A plate the shell got through. The first three numbers appear in this order in the row's result
// text; fuse adds the "[fuse armed]" mark to that row. The flag is separate from the outcome's
// fuse_armed_at index, so a test that wants both sets both.
PlateOutcome passed(float penetration, float effective, float speed_after, bool fuse = false) {
  PlateOutcome result;
  result.outcome = PlateOutcome::Outcome::Penetrated;
  result.kind = PlateOutcome::kNormalized;
  result.penetration = penetration;
  result.effective_thickness = effective;
  result.speed_after = speed_after;
  result.fuse_armed_here = fuse;
  return result;
}

// Leaving out the exit check means there is no exit event, which yields no exit line at all.
ShellAnalysis analysis_of(HitOutcome server, va::SimVerdict verdict, ExitCheck exit = NoExitEvent{}) {
  ShellAnalysis analysis;
  analysis.outcome = std::move(server);
  analysis.verdict = verdict;
  analysis.exit_check = exit;
  return analysis;
}

// Only the ammunition kind and the two penetration values vary. An empty value means the
// penetration is unknown, not zero.
SalvoGroup group_with(AmmoType::Kind kind, std::optional<float> he, std::optional<float> sap) {
  SalvoGroup group;
  group.shell_label = "Shell Label";
  group.shell.ammo_type.kind = kind;
  group.shell.he_penetration = he;
  group.shell.cs_penetration = sap;
  return group;
}

// Gives each test an overlay with one 50 mm plate and one arc, and a shell that has no analysis
// until the test assigns one.
class ShellDetails : public ::testing::Test {
 protected:
  void SetUp() override {
    quillhaven_i18n::set_current_locale("en");
    overlay.plates = {plate(50, 10, "Hull")};
    overlay.arcs.push_back({});
    overlay.arcs.back().impact.impact_speed = 512.4F;
    overlay.arcs.back().impact.flight_time = 12.34F;
    // In radians: 0.2 is 11.46 degrees, which the ballistic line shows as 11.5.
    overlay.arcs.back().impact.impact_angle = 0.2F;
  }
  ShotTrajectory overlay;
  SalvoShell shell;
};

// Each bound belongs to the band above it: 29.99 is still low, 30 is amber, 45 is high. NaN lies
// below neither bound and gets the high colour.
TEST(ShellDetailColours, AnglesAndOutcomes) {
  struct Case {
    float angle;
    ThemeColor expected;
  };
  for (const auto& c :
       {Case{0, kAngleLow}, Case{29.99F, kAngleLow}, Case{30, sav::kOutcomeAmber}, Case{44.99F, sav::kOutcomeAmber},
        Case{45, kAngleHigh}, Case{80, kAngleHigh}, Case{std::numeric_limits<float>::quiet_NaN(), kAngleHigh}}) {
    EXPECT_TRUE(same(angle_color(c.angle), c.expected)) << c.angle;
  }
  EXPECT_TRUE(same(outcome_color({HitOutcome::Kind::Citadel, {}}), sav::kGreen));
  EXPECT_TRUE(same(outcome_color({HitOutcome::Kind::Underwater, {}}), sav::kBlue));
  EXPECT_TRUE(same(outcome_color({HitOutcome::Kind::Shatter, {}}), sav::kOutcomeGrey));
  EXPECT_TRUE(same(outcome_color({HitOutcome::Kind::Overpenetration, {}}), sav::kOutcomeAmber));
  // The text carried by an Other outcome does not affect its colour.
  EXPECT_TRUE(same(outcome_color({HitOutcome::Kind::Other, "x"}), kMuted));
}

// The shell does have an analysis, yet without an overlay neither the label nor the verdict is
// shown, just this one line.
TEST_F(ShellDetails, DroppedOverlayShowsOnlyThatTheDataIsGone) {
  shell.analysis = analysis_of({HitOutcome::Kind::Penetration, {}}, va::Agrees{});
  const auto lines = shell_detail_lines(group_with(AmmoType::Kind::AP, {}, {}), shell, nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "Shell data no longer available");
}

// With no analysis on the shell, the third line compares its penetration with the first plate's 50
// mm, for HE and for CS, which is displayed as SAP. AP, or a missing penetration value, gives no
// such line.
TEST_F(ShellDetails, UnsimulatedShellsAgainstTheFirstPlate) {
  struct Case {
    AmmoType::Kind kind;
    std::optional<float> he, sap;
    std::optional<std::string> text;
    ThemeColor color;
  };
  // Equal values count as enough: 50 against 50 detonates. The comparison uses the unrounded
  // figures, so 49.6 fails although it is printed as 50, and the line reads "50mm pen < 50mm".
  const Case cases[] = {
      {AmmoType::Kind::HE, 50.0F, {}, "HE detonates \u2014 50mm pen vs 50mm", sav::kGreen},
      {AmmoType::Kind::HE, 49.6F, {}, "HE shatter \u2014 50mm pen < 50mm", sav::kOutcomeGrey},
      {AmmoType::Kind::CS, {}, 75.0F, "SAP pen \u2014 75mm vs 50mm", sav::kGreen},
      {AmmoType::Kind::CS, {}, 30.0F, "SAP shatter \u2014 30mm pen < 50mm", sav::kOutcomeGrey},
      {AmmoType::Kind::HE, {}, {}, std::nullopt, {}},
      {AmmoType::Kind::AP, {}, {}, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    const auto lines = shell_detail_lines(group_with(c.kind, c.he, c.sap), shell, &overlay);
    // Stops the test before the two lines below are indexed.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "Shell Label");
    EXPECT_EQ(lines[1].text, "v=512 m/s  t=12.3s  fall=11.5\u00B0");
    if (!c.text) {
      EXPECT_EQ(lines.size(), 2u) << lines.back().text;
      continue;
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].text, *c.text);
    EXPECT_TRUE(same(lines[2].color, c.color)) << *c.text;
  }
  // The ballistic line takes its values from the arc's impact, so without arcs just the shell
  // label is left.
  overlay.arcs.clear();
  EXPECT_EQ(shell_detail_lines(group_with(AmmoType::Kind::AP, {}, {}), shell, &overlay).size(), 1u)
      << "without impact data no ballistic line";
}

// Once a shell has an analysis, the server's outcome, the simulation's verdict and, when there is
// an exit event, the distance between the exits follow the ballistic line.
TEST_F(ShellDetails, VerdictAndExitLines) {
  const HitOutcome ricochet{HitOutcome::Kind::Ricochet, {}};
  struct Case {
    va::SimVerdict verdict;
    ExitCheck exit;
    std::string verdict_text;
    ThemeColor verdict_color;
    std::optional<std::string> exit_text;
    ThemeColor exit_color;
  };
  // The exit colours change at 0.5 and 2 units, each bound belonging to the worse band: 0.49 is
  // green, 0.5 and 1.99 are orange, 2 is red. A simulation without an exit is reported in the
  // muted colour, having no distance to judge.
  const Case cases[] = {
      {va::Agrees{}, NoExitEvent{}, "Sim agrees", sav::kGreen, std::nullopt, {}},
      {va::RngZone{52.3F, 45, 60}, ExitDivergence{0.49F, {}}, "RNG zone (52.3\u00B0 in [45.0\u00B0\u201360.0\u00B0])",
       kOrange, "Exit divergence: 0.49 units", sav::kGreen},
      {va::Disagrees{{va::ShellOutcome::Kind::Ricochet, {}}, va::SimOutcome::OvermatchNoRicochet},
       ExitDivergence{0.5F, {}}, "Sim: Overmatch (can't ricochet) / Server: Ricochet", sav::kRed,
       "Exit divergence: 0.50 units", kOrange},
      {va::Disagrees{{va::ShellOutcome::Kind::Ricochet, {}}, va::SimOutcome::RicochetAngleTooLow},
       ExitDivergence{1.99F, {}}, "Sim: No ricochet possible (angle too low) / Server: Ricochet", sav::kRed,
       "Exit divergence: 1.99 units", kOrange},
      {va::Disagrees{{va::ShellOutcome::Kind::Ricochet, {}}, va::SimOutcome::AlwaysRicochet}, ExitDivergence{2, {}},
       "Sim: Ricochet (always-ricochet zone) / Server: Ricochet", sav::kRed, "Exit divergence: 2.00 units", sav::kRed},
      {va::Agrees{}, SimHasNoExit{}, "Sim agrees", sav::kGreen, "Exit divergence: sim has no exit", kMuted},
  };
  for (const Case& c : cases) {
    shell.analysis = analysis_of(ricochet, c.verdict, c.exit);
    const auto lines = shell_detail_lines(group_with(AmmoType::Kind::AP, {}, {}), shell, &overlay);
    // Label, ballistic line, server and verdict make four lines; an exit text makes the fifth.
    ASSERT_EQ(lines.size(), c.exit_text ? 5u : 4u) << c.verdict_text;
    EXPECT_EQ(lines[2].text, "Server: Ricochet");
    // The server line takes its outcome's colour, which is blue for a ricochet, whatever the
    // verdict is.
    EXPECT_TRUE(same(lines[2].color, sav::kBlue));
    EXPECT_EQ(lines[3].text, c.verdict_text);
    EXPECT_TRUE(same(lines[3].color, c.verdict_color)) << c.verdict_text;
    if (c.exit_text) {
      EXPECT_EQ(lines[4].text, *c.exit_text);
      EXPECT_TRUE(same(lines[4].color, c.exit_color)) << *c.exit_text;
    }
  }
}

TEST(PlateRows, ServerAngleResultsAndDetonation) {
  // Three plates in path order, with angles on both colour bounds, 30 and 45. The citadel is
  // crossed twice and the hull once, which decides the zone named at the detonation.
  const std::vector<PlateHit> plates = {plate(50, 30, "Hull", {0, 0, 0}), plate(25, 45, "Citadel", {1, 0, 0}),
                                        plate(50, 12.5F, "Citadel", {2, 0, 0})};
  SalvoShell shell;
  // In radians: 0.5 is 28.65 degrees, shown as 28.6 beside the simulated 30.0.
  shell.server_angle = 0.5F;
  ShellAnalysis analysis;
  analysis.sim.outcome.plates = {passed(400, 58, 480), passed(390, 35, 470, true), passed(380, 51, 460)};
  // Plate indexes count from 0 while the rows count from 1: index 1 is plate #2, and
  // detonated_after 2 is the row of plate #3.
  analysis.sim.outcome.fuse_armed_at = 1;
  analysis.sim.outcome.detonated_after = 2;
  // Printed with one decimal, as 15.8m.
  analysis.sim.outcome.fuse_travel_m = 15.84F;
  const auto rows = plate_list(plates, analysis, shell);
  ASSERT_EQ(rows.size(), 3u);
  // The fourth part of the head is the server's angle; the other rows have three.
  ASSERT_EQ(rows[0].head.size(), 4u);
  EXPECT_EQ(rows[0].head[0].text, "#1");
  EXPECT_TRUE(same(rows[0].head[0].color, kMuted));
  EXPECT_EQ(rows[0].head[1].text, "50mm");
  EXPECT_EQ(rows[0].head[2].text, "30.0\u00B0");
  EXPECT_TRUE(same(rows[0].head[2].color, sav::kOutcomeAmber)) << "30 degrees is amber";
  EXPECT_EQ(rows[0].head[3].text, "(Server: 28.6\u00B0)");
  EXPECT_EQ(rows[1].head.size(), 3u) << "the server's angle on the first plate only";
  EXPECT_TRUE(same(rows[1].head[2].color, kAngleHigh)) << "45 degrees is red";
  EXPECT_EQ(rows[0].label.text, "  Hull / Steel");
  // Marker and result are optional, so both are checked before they are read.
  ASSERT_TRUE(rows[0].marker && rows[0].result);
  EXPECT_EQ(rows[0].marker->text, ">>");
  EXPECT_EQ(rows[0].result->text, "400/58mm eff \u2014 v=480 m/s");
  EXPECT_EQ(rows[1].result->text, "390/35mm eff \u2014 v=470 m/s [fuse armed]");
  // The detonation line belongs to the row that detonated_after names, not to the one where the
  // fuse armed.
  EXPECT_FALSE(rows[0].detonation);
  ASSERT_TRUE(rows[2].detonation);
  // After plate 3 the path has left the citadel it entered and re-crossed: "Citadel" twice is outside.
  EXPECT_EQ(rows[2].detonation->text, "** detonates inside Hull \u2014 15.8m after plate #3");
  EXPECT_TRUE(same(rows[2].detonation->color, sav::kGreen));

  // Detonating behind the last plate outside every zone.
  const std::vector<PlateHit> pair = {plate(50, 10, "Bow"), plate(50, 10, "Bow")};
  // The same zone is entered by the first plate and left by the second, so no zone is open at the
  // detonation and the text falls back to "past all armor".
  ShellAnalysis through;
  through.sim.outcome.plates = {passed(400, 50, 480, true), passed(390, 50, 470)};
  through.sim.outcome.fuse_armed_at = 0;
  through.sim.outcome.detonated_after = 1;
  through.sim.outcome.fuse_travel_m = 3;
  EXPECT_EQ(plate_list(pair, through, shell)[1].detonation->text,
            "** detonates inside past all armor \u2014 3.0m after plate #2");

  // Rows come from the plates, not from the results: with no plates the three results in the
  // analysis give nothing.
  EXPECT_TRUE(plate_list({}, analysis, shell).empty());
}

TEST(PlateRows, PlatesPastTheStopAreLeftOutExceptWhereTheShellDetonates) {
  const std::vector<PlateHit> plates = {plate(50, 70, "Hull"), plate(25, 20, "Citadel"), plate(50, 20, "Citadel"),
                                        plate(25, 20, "Hull")};
  SalvoShell shell;
  ShellAnalysis analysis;
  // A ricochet needs no penetration figures, since its text takes the angle from the plate, here
  // 70.0 degrees.
  PlateOutcome ricochet;
  ricochet.kind = PlateOutcome::kRicochet;
  PlateOutcome shatter;
  shatter.kind = PlateOutcome::kNotPenetrated;
  shatter.penetration = 20;
  shatter.effective_thickness = 26;
  // There is one result for four plates, so rows past the stop have no result to look up.
  analysis.sim.outcome.plates = {ricochet};
  analysis.sim.outcome.stopped_at = 0;
  analysis.sim.outcome.fuse_armed_at = 0;
  // The shell stops at plate #1 but detonates after plate #3. That keeps row 3, while plates #2
  // and #4 are left out.
  analysis.sim.outcome.detonated_after = 2;
  const auto rows = plate_list(plates, analysis, shell);
  ASSERT_EQ(rows.size(), 2u) << "plate 1 and the detonation plate 3";
  EXPECT_EQ(rows[0].marker->text, "X");
  EXPECT_EQ(rows[0].result->text, "ricochet @ 70.0\u00B0");
  EXPECT_TRUE(same(rows[0].result->color, sav::kBlue));
  EXPECT_EQ(rows[1].head[0].text, "#3");
  // At 20 degrees this plate would otherwise show its normal colours; lying past the stop
  // overrides them.
  EXPECT_TRUE(same(rows[1].head[1].color, kMuted)) << "past the stop everything is muted";
  EXPECT_TRUE(same(rows[1].detonation->color, kMuted));
  EXPECT_FALSE(rows[1].result) << "no result past the stop";

  // Resets the whole outcome, so the fuse and detonation indexes of the first half do not carry
  // over.
  analysis.sim.outcome = {};
  analysis.sim.outcome.plates = {passed(90, 55, 400), shatter};
  // The stopping plate itself still gets a row with its result. Index 1 therefore leaves two rows,
  // and plates #3 and #4 are gone.
  analysis.sim.outcome.stopped_at = 1;
  const auto stopped = plate_list(plates, analysis, shell);
  ASSERT_EQ(stopped.size(), 2u);
  // The result names both sides of the comparison: a penetration of 20 against an effective
  // thickness of 26.
  EXPECT_EQ(stopped[1].result->text, "shatter \u2014 20 < 26mm eff");
  EXPECT_TRUE(same(stopped[1].result->color, sav::kOutcomeGrey));

  // Without an analysis the plates are listed with their angles only.
  const auto bare = plate_list(plates, std::nullopt, shell);
  // No analysis means no stop either, so all four plates are listed.
  ASSERT_EQ(bare.size(), 4u);
  EXPECT_FALSE(bare[0].result);
  // The angle colour comes from the plate alone, so plate #2 at 20 degrees has the low colour even
  // without a simulation.
  EXPECT_TRUE(same(bare[1].head[2].color, kAngleLow));
}

}  // namespace
}  // namespace quillhaven::replay::realtime_armor_viewer
