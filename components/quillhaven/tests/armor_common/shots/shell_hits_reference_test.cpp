// A shell's passage through the plates of a shot line and the zone the line ends in, checked case by case
// against an independent Python reference, and the outcomes named for the analysis window.
#include "quillhaven/armor_common/shell_outcomes/shell_outcomes.hpp"
#include "quillhaven/armor_common/shots/shots.hpp"

#include "../../support/run_program.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_paths/paths.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

using namespace quillhaven;
using namespace quillhaven::armor_common::shots;
namespace bl = dovuzeruro::ballistics;

// Builds passage cases by hand, runs them through the simulation and writes input and result side
// by side as JSON, so that a Python script can work each case out anew and compare. The table of
// cases goes through hit and at into the simulation, and passage_json pairs what went in with what
// came out. The other two tests need no script and check fixed texts, colours and plate indices. A
// model's angles are in radians, hence this factor, while plate angles stay in degrees.
constexpr float kDegree = 0.017453292F;

// Normalization 8 degrees, ricochets from 60, a 0.033 s fuse armed by 38 mm, about 300 mm at 500 m/s.
ShellBallistics model(float caliber = 203) {
  ShellBallistics m;
  // Solved backwards, so that the factor times 500^1.38 comes to 300. The table's thicknesses can
  // be read against that figure: 400 mm is too much at 500 m/s, 100 mm is not.
  m.penetration_factor = 300.0 / std::pow(500.0, 1.38);
  m.caliber = caliber;
  m.normalization = 8 * kDegree;
  // passage_json passes on always_ricochet_at but not this angle. The table's plates stand at 30
  // degrees or less, or at 65 and more, so none falls between 45 and 60; a case in that band would
  // turn on a value the script is not given.
  m.ricochet_at = 45 * kDegree;
  m.always_ricochet_at = 60 * kDegree;
  m.detonator = 0.033F;
  // Does not follow the calibre: model(460) arms at the same 38 mm as model(203).
  m.detonator_threshold = 38;
  m.capped = true;
  return m;
}

// Fills in the speed alone. The other fields keep their defaults, and the JSON tells the script of
// no more than the speed.
ShellImpact at(float speed) {
  ShellImpact impact;
  impact.impact_speed = speed;
  return impact;
}

struct Plate {
  float thickness, angle, distance;
};

// The distance counts from the first plate of the line, so a list starts at 0 and its distances
// rise in the order the shell meets the plates.
PlateHit hit(const Plate& plate, std::string zone = "Hull") {
  PlateHit h;
  h.zone = std::move(zone);
  h.material = "Belt";
  h.thickness = plate.thickness;
  h.angle_degrees = plate.angle;
  h.distance_behind_first = plate.distance;
  return h;
}

struct PassageCase {
  std::string name;
  ShellBallistics model;
  float speed;
  std::vector<Plate> plates;
  bool continue_past_ricochet;
};

std::vector<PassageCase> passage_cases() {
  // 300 * 0.9999 = 299.97 mm, a hair less than the shell can pierce at 500 m/s, so it gets through
  // with next to no speed left. With a factor above 1 the plate would be too thick and the case
  // would test something else.
  const float barely = static_cast<float>(model().penetration_factor * std::pow(500.0, 1.38)) * 0.9999F;
  // The two ricochet cases differ in the continue flag alone, so they show what that flag does.
  // Distances are literal because order and gaps decide the fuse cases: a plate moved by a few
  // tenths can change where the shell ends.
  return {
      {"overmatch at any angle", model(460), 500, {{25, 70, 0}, {25, 10, 4}}, false},
      {"ricochet stops", model(), 500, {{25, 65, 0}, {100, 10, 3}}, false},
      {"ricochet continues", model(), 500, {{25, 65, 0}, {100, 10, 3}}, true},
      {"shatter", model(), 500, {{400, 0, 0}}, false},
      {"normalized plate", model(), 500, {{100, 30, 0}, {20, 0, 6}}, false},
      {"arms then detonates in a gap", model(), 500, {{50, 0, 0}, {20, 0, 5}, {20, 0, 6}}, false},
      {"arms late, behind a thin plate", model(), 500, {{20, 0, 0}, {60, 20, 2}, {15, 0, 2.5F}, {10, 0, 9}}, false},
      {"armed and through every plate", model(), 500, {{50, 0, 0}, {20, 0, 0.5F}}, false},
      {"fuse runs past a passed ricochet", model(), 500, {{50, 0, 0}, {25, 70, 0.3F}, {30, 0, 0.6F}}, true},
      {"below 1 m/s", model(), 500, {{barely, 0, 0}, {10, 0, 1}}, false},
      {"overpen without arming", model(), 500, {{10, 0, 0}, {10, 0, 2}}, false},
      {"shatter after arming", model(), 500, {{60, 0, 0}, {250, 0, 0.2F}}, false},
      {"slow shell", model(), 150, {{30, 0, 0}, {30, 0, 1}}, false},
      {"no plates", model(), 500, {}, false},
  };
}

// Absence is written as a bare null and not as 0, because 0 is a real plate index.
std::string opt(const std::optional<std::size_t>& value) { return value ? std::to_string(*value) : "null"; }

// Nine significant digits bring a float back unchanged and 17 a double, so printing adds no
// difference of its own. Texts are not escaped: a case name with a quote or a backslash would
// break the JSON.
std::string passage_json(const PassageCase& c, const PenetrationOutcome& outcome) {
  std::string plates;
  for (const Plate& p : c.plates)
    plates += fmt::format("{}[{:.9g}, {:.9g}, {:.9g}]", plates.empty() ? "" : ", ", p.thickness, p.angle, p.distance);
  std::string results;
  for (const auto& p : outcome.plates) {
    // The kind stands without quotes, so it has to print as a number for the JSON to parse.
    results += fmt::format(
        "{}{{\"kind\": {}, \"speed_after\": {:.9g}, \"effective_thickness\": {:.9g}, \"penetration\": {:.9g}, "
        "\"speed_before\": {:.9g}, \"fuse_armed_here\": {}}}",
        results.empty() ? "" : ", ", p.kind, p.speed_after, p.effective_thickness, p.penetration, p.speed_before,
        p.fuse_armed_here ? "true" : "false");
  }
  return fmt::format(
      "{{\"name\": \"{}\", \"model\": {{\"k\": {:.17g}, \"caliber\": {:.9g}, \"normalization\": {:.9g}, "
      "\"ricochet\": {:.9g}, \"fuse_time\": {:.9g}, \"arming\": {:.9g}}}, \"speed\": {:.9g}, \"continue\": {}, "
      "\"plates\": [{}], \"program\": {{\"fuse_armed_at\": {}, \"detonation_distance\": {:.9g}, "
      "\"fuse_travel_m\": {:.9g}, \"stopped_at\": {}, \"detonated_after\": {}, \"plates\": [{}]}}}}",
      c.name, c.model.penetration_factor, c.model.caliber, c.model.normalization, c.model.always_ricochet_at,
      c.model.detonator, c.model.detonator_threshold, c.speed, c.continue_past_ricochet ? "true" : "false", plates,
      opt(outcome.fuse_armed_at), outcome.detonation_distance, outcome.fuse_travel_m, opt(outcome.stopped_at),
      opt(outcome.detonated_after), results);
}

TEST(ShellHitsReference, AgreesWithTheIndependentReference) {
  std::string hits;
  for (const PassageCase& c : passage_cases()) {
    std::vector<PlateHit> plates;
    for (const Plate& p : c.plates) plates.push_back(hit(p));
    const PenetrationOutcome outcome = simulate_shell_hits(c.model, at(c.speed), plates, c.continue_past_ricochet);
    hits += (hits.empty() ? "" : ",\n") + passage_json(c, outcome);
  }
  // The second member is a zero-based plate index. The lists cover an index past the end (9 with
  // three plates), no plates at all, a single zone throughout, zones nested from bow to bow, and
  // two zones taking turns.
  const std::vector<std::pair<std::vector<std::string>, std::size_t>> label_cases = {
      {{"A", "B", "B"}, 0},
      {{"A", "B", "B"}, 1},
      {{"A", "B", "B"}, 2},
      {{"A", "B", "B"}, 9},
      {{"A", "A"}, 1},
      {{}, 0},
      {{"Bow", "Hull", "Citadel", "Citadel", "Hull", "Bow"}, 2},
      {{"Bow", "Hull", "Citadel", "Citadel", "Hull", "Bow"}, 3},
      {{"Bow", "Hull", "Citadel", "Citadel", "Hull", "Bow"}, 4},
      {{"Bow", "Hull", "Citadel", "Citadel", "Hull", "Bow"}, 5},
      {{"Hull", "Engine", "Hull", "Engine", "Engine"}, 4},
  };
  std::string labels;
  for (const auto& [zones, k] : label_cases) {
    std::vector<PlateHit> plates;
    std::string names;
    for (const std::string& zone : zones) {
      // Thickness, angle and distance are the same throughout, so two labels can differ through
      // the zones and k alone.
      plates.push_back(hit({10, 0, 0}, zone));
      names += fmt::format("{}\"{}\"", names.empty() ? "" : ", ", zone);
    }
    labels += fmt::format("{}{{\"zones\": [{}], \"k\": {}, \"program\": \"{}\"}}", labels.empty() ? "" : ",\n", names,
                          k, armor_common::shell_outcomes::shell_stop_label(plates, k));
  }

  const krev_core::TempDir dir("qh-shell-hits");
  // With an empty path, the file name below would be relative and the cases would land in the
  // working directory.
  ASSERT_FALSE(dir.path().empty());
  const auto cases = dir.path() / "cases.json";
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file before Python opens it; a named stream could still hold the last part in its buffer.
  std::ofstream(cases) << "{\"hits\": [" << hits << "],\n\"labels\": [" << labels << "]}\n";
  const auto script = qh_test_paths::source_dir() / "components/quillhaven/tests/armor_common/shots/shell_hits_ref.py";
  qh_test::Program python("/usr/bin/python3", {script.string(), cases.string()}, {{"PATH", "/usr/bin:/bin"}});
  const qh_test::ProgramResult result = python.wait();
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  // Checked besides the exit code, so a script that ends with 0 without reporting a comparison
  // fails too.
  EXPECT_NE(result.out.find("0 disagreements"), std::string::npos) << result.out;
}

// A 460 mm shell overmatches 25 mm whatever the angle; a 203 mm one glances off it at 65 degrees and
// says so; one that never armed its fuse passes through.
TEST(ShellHitsReference, OutcomesAsTheAnalysisNamesThem) {
  const std::vector<PlateHit> belt = {hit({25, 65, 0})};
  const PenetrationOutcome overmatch = simulate_shell_hits(model(460), at(500), belt, false);
  ASSERT_EQ(overmatch.plates.size(), 1U);
  EXPECT_EQ(armor_common::armor_viewer_state::outcome_kind(overmatch.plates[0]),
            armor_common::armor_viewer_state::PlateOutcomeKind::Overmatch);
  // Overmatch counts the plain thickness: 25 / cos(65 degrees) would be about 59 mm.
  EXPECT_EQ(overmatch.plates[0].effective_thickness, 25.0F);

  const PenetrationOutcome glance = simulate_shell_hits(model(), at(500), belt, false);
  // An empty optional equals no value, so this also checks that the shell stopped at all.
  EXPECT_EQ(glance.stopped_at, 0U);
  const auto summary = armor_common::shell_outcomes::shell_summary(glance, belt, {});
  // The text counts plates from 1, the outcome from 0: index 0 is "#1".
  EXPECT_EQ(summary.text, "ricochet @ #1 25mm Belt");
  EXPECT_EQ(state::armor_viewer::theme_rgb(summary.color, true), (std::array<std::uint8_t, 3>{127, 180, 232}));
  EXPECT_EQ(summary.glyph, "\uE3DE");

  // Both plates are 10 mm, below the 38 mm that arm the fuse, and thin enough for the shell to
  // pass.
  const std::vector<PlateHit> thin = {hit({10, 0, 0}), hit({10, 0, 2})};
  const PenetrationOutcome through = simulate_shell_hits(model(), at(500), thin, false);
  const auto passed = armor_common::shell_outcomes::shell_summary(through, thin, {});
  EXPECT_EQ(passed.text, "overpen (fuse never armed)");
  EXPECT_EQ(state::armor_viewer::theme_rgb(passed.color, true), (std::array<std::uint8_t, 3>{224, 190, 100}));
}

// Armed by the 60 mm citadel wall (plate #3), the fuse runs out between plates 4 and 5: the shell
// detonates after plate index 4, inside the citadel, and the detonation line stands under that plate.
TEST(ShellHitsReference, ArmedAtTheThirdPlateDetonatesAfterTheFifth) {
  const std::vector<PlateHit> hits = {hit({20, 0, 0}, "Hull"),       hit({20, 0, 0.5F}, "Hull"),
                                      hit({60, 0, 1.0F}, "Citadel"), hit({20, 0, 1.2F}, "Engine"),
                                      hit({20, 0, 1.4F}, "Engine"),  hit({60, 0, 5.0F}, "Citadel")};
  armor_common::armor_viewer_state::ShotShellResult result;
  result.ship_name = "Iowa";
  result.params.ammo_type.kind = bl::AmmoType::Kind::AP;
  result.params.caliber = 203;
  result.outcome = simulate_shell_hits(model(), at(500), hits, false);
  // Refers into result, which detonation_line reads below; result has to outlive it and keep its
  // outcome.
  const PenetrationOutcome& outcome = *result.outcome;
  EXPECT_EQ(outcome.fuse_armed_at, 2U);
  EXPECT_EQ(outcome.detonated_after, 4U);
  EXPECT_FALSE(outcome.stopped_at);
  // 1.4 and 5.0 are the distances of plates 4 and 5, so the detonation lies strictly in the gap
  // between them.
  EXPECT_GT(outcome.detonation_distance, 1.4F);
  EXPECT_LT(outcome.detonation_distance, 5.0F);
  // Plate 4 itself belongs to Engine. The text names the space the shell is in, between the
  // Citadel walls at indices 2 and 5, and not the zone of the last plate passed.
  EXPECT_EQ(armor_common::shell_outcomes::shell_summary(outcome, hits, {}).text, "detonation inside Citadel");
  for (std::size_t i = 0; i < hits.size(); ++i)
    EXPECT_EQ(armor_common::shell_outcomes::detonation_line(result, hits, i).has_value(), i == 4) << i;
  const auto line = armor_common::shell_outcomes::detonation_line(result, hits, 4);
  ASSERT_TRUE(line);
  // The metres count from the arming plate, index 2 or "#3", and not from the first plate as
  // detonation_distance does.
  EXPECT_EQ(line->text,
            fmt::format("Iowa AP detonates inside Citadel \u2014 {:.1f}m after plate #3", outcome.fuse_travel_m));
}

}  // namespace
