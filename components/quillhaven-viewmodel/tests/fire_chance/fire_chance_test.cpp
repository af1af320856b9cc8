/*
 * Checks the texts and rows built from a FireChanceAnalysis, from the one-line summary to the full
 * text for copying. Each test fills an analysis by hand and compares whole strings, so spacing,
 * singular forms and row order are part of what is checked. Small callbacks stand in for ship
 * naming and source naming. The last test shows how the summary, formula, tally and per-ship
 * blocks are joined, so a change to one block's text shows up there too.
 */
#include "quillhaven_viewmodel/fire_chance/fire_chance.hpp"

#include <gtest/gtest.h>

// Designated initialisers name only the fields a case needs.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <string>
#include <vector>

namespace quillhaven_viewmodel::fire_chance {
namespace {

// The exclusion list stores its reasons as raw bytes, so the enum value has to be cast before it
// goes into a row.
std::uint8_t code(HitExclusion reason) { return static_cast<std::uint8_t>(reason); }
std::string name_of(const TargetFireTally& target) { return target.label; }
// The angle brackets make it visible in the expected text that the source went through this
// callback and was not printed raw.
std::string source_of(std::string_view source) { return "<" + std::string(source) + ">"; }

// Flattens a row to "label=count@level", so that one comparison covers wording, count, nesting and
// order.
std::vector<std::string> labels(const std::vector<TallyRow>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.label + "=" + std::to_string(row.count) + "@" + std::to_string(row.level));
  return out;
}

TEST(FireChance, SummaryUsesSingularTextsOnlyForExactlyOne) {
  EXPECT_EQ(fire_count_summary(1, 1), "1 fire / 1 hit that could have started one");
  EXPECT_EQ(fire_count_summary(0, 10), "0 fires / 10 hits that could have started one");
  EXPECT_EQ(fire_count_summary(3, 10), "3 fires / 10 hits that could have started one");

  // The ship count covers targets with eligible hits: a and c have 0 and b has 4, which gives "1
  // target ship". The expected value 2.44 is shown with one decimal, as 2.4.
  FireChanceAnalysis analysis;
  analysis.eligible_hits = 4;
  analysis.fires = 2;
  analysis.expected_fires = 2.44F;
  analysis.targets = {{.label = "a", .eligible = 0}, {.label = "b", .eligible = 4}, {.label = "c"}};
  EXPECT_EQ(fire_summary_lines(analysis),
            (std::vector<std::string>{"2 fires / 4 hits that could have started one   across 1 target ship",
                                      "  expected 2.4 fires"}));

  analysis.eligible_hits = 0;  // no eligible hit: no expected line even with a value
  EXPECT_EQ(fire_summary_lines(analysis), std::vector<std::string>{"no hits that could have started a fire"});
}

TEST(FireChance, HitRowsSortExclusionsByCountThenVariant) {
  FireChanceAnalysis analysis;
  analysis.shells_fired = 12;
  analysis.he_hits = 0;
  // The count of 5 comes first. The two reasons with 2 tie, and the enum order puts the
  // observation gap ahead of the unknown fate, although the input has them in that order too.
  // NoGeometry has 0 and gets no row, while the three fixed rows stay even at 0.
  analysis.exclusions = {{code(HitExclusion::ObservationGap), 2},
                         {code(HitExclusion::AlreadyBurning), 5},
                         {code(HitExclusion::VictimFateUnknown), 2},
                         {code(HitExclusion::NoGeometry), 0}};
  EXPECT_EQ(labels(fire_tally_rows(analysis)),
            (std::vector<std::string>{"HE shells fired=12@0", "HE hits on a ship=0@0", "could have started a fire=0@1",
                                      "section already burning=5@1", "observation gap=2@1",
                                      "victim fate unknown=2@1"}));
  // The row for not applicable hits comes after the exclusions whatever its count: it has 1 here
  // and still follows rows with 5 and 2.
  analysis.not_applicable = 1;
  analysis.shells_fired = 1;
  analysis.he_hits = 1;
  const auto rows = labels(fire_tally_rows(analysis));
  EXPECT_EQ(rows.front(), "HE shell fired=1@0");
  EXPECT_EQ(rows[1], "HE hit on a ship=1@0");
  EXPECT_EQ(rows.back(), "victim already dead, not applicable=1@1");
}

TEST(FireChance, TallyLinesAlignCountsPerLevelAndRibbonsSeparately) {
  FireChanceAnalysis analysis;
  analysis.shells_fired = 12;
  analysis.he_hits = 9;
  analysis.eligible_hits = 7;
  analysis.exclusions = {{code(HitExclusion::AlreadyBurning), 2}};
  // Counts are right-aligned within their own level. At level 0 the 9 is padded to the width of
  // 12; at level 1 both counts have one digit, so they get the indent of two and no padding.
  EXPECT_EQ(fire_tally_lines(analysis),
            (std::vector<std::string>{"12 HE shells fired", " 9 HE hits on a ship", "  7 could have started a fire",
                                      "  2 section already burning"}));

  analysis.set_fire_ribbons = 3;
  analysis.fires = 2;
  const auto two_rows = fire_ribbon_rows(analysis);
  EXPECT_EQ(two_rows.size(), 2U);  // nothing uncredited

  // Three ribbons split into two credited and one not credited. The uncredited row brings its
  // reasons one level deeper, and the reason with count 0 is left out.
  analysis.unattributed_fires = 1;
  analysis.unattributed_reasons = {{UnattributedReason::NoHitInWindow, 1},
                                   {UnattributedReason::BurnStateNotObserved, 0}};
  const auto lines = fire_tally_lines(analysis);
  // The first four lines are the tally already checked above. The rest starts with the empty line
  // that separates the ribbon block, whose counts are aligned on their own.
  const std::vector<std::string> tail(lines.begin() + 4, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"", "3 SetFire ribbons", "  2 credited to a shell", "  1 not credited",
                                            "    1 no hit of ours landed in the window"}));
}

TEST(FireChance, TargetLineComputesPercentagesInFloat) {
  // Both percentages are shares of the 3 eligible hits: 1 / 3 gives 33.3%, and 0.738 / 3 gives
  // 24.6%.
  const TargetFireTally target{.label = "Ship A", .expected_fires = 0.738F, .eligible = 3, .fires = 1};
  EXPECT_EQ(fire_target_line(target, name_of),
            "Ship A   33.3%  1 fire / 3 hits that could have started one   expected 24.6%");
  // With no eligible hits there is nothing to divide by, so the line carries a text in place of
  // percentages.
  EXPECT_EQ(fire_target_line({.label = "B"}, name_of), "B   no hits that could have started a fire");
}

TEST(FireChance, PerShipLinesOrderTargetsAndReportUnattributedHits) {
  FireChanceAnalysis analysis;
  analysis.he_hits = 6;
  // High leads in hits, eligible hits and fires. Low and Tie have equal figures and keep their
  // input order. The targets account for 1 + 3 + 1 = 5 of the 6 hits, which leaves the one
  // reported as not attributable.
  analysis.targets = {{.label = "Low", .he_hits = 1, .eligible = 1},
                      {.label = "High", .he_hits = 3, .eligible = 2, .fires = 1},
                      {.label = "Tie", .he_hits = 1, .eligible = 1}};
  EXPECT_EQ(fire_per_ship_lines(analysis, name_of),
            (std::vector<std::string>{"Per Target Ship",
                                      "  High   50.0%  1 fire / 2 hits that could have started one",
                                      "    3 HE hits on a ship", "      2 could have started a fire",
                                      "  Low   0.0%  0 fires / 1 hit that could have started one",
                                      "    1 HE hit on a ship", "      1 could have started a fire",
                                      "  Tie   0.0%  0 fires / 1 hit that could have started one",
                                      "    1 HE hit on a ship", "      1 could have started a fire",
                                      "  1 HE hit not attributable to a target ship"}));
  analysis.he_hits = 4;  // the targets add up to more: inconsistent, no line
  EXPECT_FALSE(fire_no_target_text(analysis));
}

TEST(FireChance, FormulaLinesPadByCharactersAndShowTheClamp) {
  FireChanceAnalysis analysis;
  analysis.base_burn_prob = 0.12F;
  analysis.formula_known = true;
  // A multiplying step prints its plain factor, 1.00, and an additive one prints percentage
  // points, so 0.01 becomes +1.0pp. The result line comes from the running value of the last step,
  // 0.13. Labels are padded to the longest, burnChanceFactorBig with 19 characters.
  analysis.formula = {{.modifier = "burnChanceFactorBig", .value = 1.0F, .running = 0.12F},
                      {.modifier = "burnChanceBonus", .value = 0.01F, .running = 0.13F, .additive = true}};
  EXPECT_EQ(fire_formula_lines(analysis, source_of),
            (std::vector<std::string>{"Attacker fire chance formula", "    base burnProb       12.0%",
                                      "  x burnChanceFactorBig 1.00", "  + burnChanceBonus     +1.0pp",
                                      "  = 13.0%"}));

  struct Case {
    float raw;
    std::string line;
  };
  // The raw result is printed even outside 0 to 100%, and the clamped value is added when it
  // differs: 1.3 shows 130.0% with 100.0%, -0.1 shows -10.0% with 0.0%, and 0.45 gets no note.
  for (const Case& c : {Case{1.3F, "  = 130.0%   (clamped 100.0%)"}, Case{0.45F, "  = 45.0%"},
                        Case{-0.1F, "  = -10.0%   (clamped 0.0%)"}}) {
    analysis.formula = {{.modifier = "m", .value = 1.0F, .running = c.raw}};
    EXPECT_EQ(fire_formula_lines(analysis, source_of).back(), c.line) << c.raw;
  }

  // Both letters take two bytes in UTF-8, so the label "é (<ß>)" has 9 bytes; padding by bytes
  // would put its value two columns too far left.
  analysis.formula = {{.modifier = "é", .source = std::string("ß"), .value = 2.0F, .running = 0.24F}};
  const auto lines = fire_formula_lines(analysis, source_of);
  EXPECT_EQ(lines[1], "    base burnProb 12.0%");
  EXPECT_EQ(lines[2], "  x é (<ß>)       2.00");  // 7 characters padded to 13, not by bytes
}

TEST(FireChance, BreakdownAndCopyTextJoinTheParts) {
  FireChanceAnalysis analysis;
  analysis.shells_fired = 2;
  analysis.he_hits = 1;
  analysis.eligible_hits = 1;
  analysis.fires = 1;
  // The formula is not known and there are no targets or ribbons, so the breakdown is the tally
  // alone, with no empty lines left for the absent blocks.
  EXPECT_EQ(fire_breakdown_text(analysis, source_of, name_of),
            "2 HE shells fired\n1 HE hit on a ship\n  1 could have started a fire");
  analysis.base_burn_prob = 0.5F;
  // A known formula without steps still gets a result line, which then repeats the base value,
  // 50.0%.
  analysis.formula_known = true;
  analysis.targets = {{.label = "S", .he_hits = 1, .eligible = 1, .fires = 1}};
  EXPECT_EQ(fire_chance_copy_text(analysis, source_of, name_of),
            "Effective Fire Chance\n"
            "1 fire / 1 hit that could have started one   across 1 target ship\n"
            "\n"
            "Attacker fire chance formula\n    base burnProb 50.0%\n  = 50.0%\n"
            "\n"
            "2 HE shells fired\n1 HE hit on a ship\n  1 could have started a fire\n"
            "\n"
            "Per Target Ship\n  S   100.0%  1 fire / 1 hit that could have started one\n"
            "    1 HE hit on a ship\n      1 could have started a fire");
}

}  // namespace
}  // namespace quillhaven_viewmodel::fire_chance
