// Expected values come from ballistics_ref.py, an independent Python model of the same equations.
#include "dovuzeruro/ballistics/ballistics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dovuzeruro/game_params/types.hpp"
#include "heavy_shell.hpp"
#include "qh_test_log/capture.hpp"

namespace dovuzeruro::ballistics {
namespace {

// The tolerance is a fraction of the expected value: 1e-6 on 5000.787 allows about 0.005. An
// expected value of 0 would allow no difference at all.
void expect_rel(double actual, double expected, double tolerance) {
  EXPECT_NEAR(actual, expected, std::abs(expected) * tolerance) << "expected " << expected;
}

ShellParams heavy_shell() { return dovuzeruro_test::heavy_shell("PAPA203"); }

// The result is dereferenced unchecked, so the shared shell must keep its normalization angle and
// fuse threshold.
ShellBallistics heavy() { return *shell_ballistics(heavy_shell()); }

TEST(AmmoType, OnlyTheExactUpperCaseNamesAreKnown) {
  using K = AmmoType::Kind;
  // Matching is on the whole text and is case-sensitive. Known kinds carry no text, while Other
  // keeps the input, even when it is empty.
  const std::vector<std::pair<std::string, AmmoType>> cases = {{"AP", {K::AP, ""}},  {"HE", {K::HE, ""}},
                                                               {"CS", {K::CS, ""}},  {"ap", {K::Other, "ap"}},
                                                               {"", {K::Other, ""}}, {"APX", {K::Other, "APX"}}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(AmmoType::from_name(text), expected) << text;
}

TEST(ShellParams, FillsDefaultsAndConvertsTheCaliber) {
  game_params::Projectile p;
  p.ammo_type = "HE";
  // Given in metres, while ShellParams holds millimetres: 0.203 becomes 203.
  p.bullet_diametr = 0.203F;
  p.alpha_piercing_he = 34;
  const auto s = ShellParams::from_projectile(p, "HE203");
  EXPECT_EQ(s.name, "HE203");
  EXPECT_EQ(s.ammo_type.kind, AmmoType::Kind::HE);
  EXPECT_EQ(s.caliber, 203.0F);
  EXPECT_EQ(s.he_penetration, 34.0F);
  // These stay unset and do not become 0, which is how shell_ballistics can tell a missing angle
  // or threshold from a real value.
  EXPECT_FALSE(s.cs_penetration || s.normalization || s.detonator_threshold);
  EXPECT_EQ(s.ricochet_at, 45.0F);
  EXPECT_EQ(s.always_ricochet_at, 60.0F);
  EXPECT_EQ(s.detonator, 0.033F);
  EXPECT_EQ(s.burn_prob, -0.5F);
  EXPECT_TRUE(s.capped);
  EXPECT_EQ(s.mass, 0.0F);
}

TEST(ShellBallistics, DerivesTheModelConstants) {
  const auto b = heavy();
  expect_rel(b.drag_factor, 4.402252764549862e-05, 1e-12);
  expect_rel(b.penetration_factor, 0.035545864379060516, 1e-12);
  // Angles are stored in radians. The expected value is computed in float like this because the
  // comparison is exact; 6 degrees is about 0.105.
  EXPECT_EQ(b.normalization, 6.0F * 0.017453292F);
  EXPECT_EQ(b.always_ricochet_at, 60.0F * 0.017453292F);
  EXPECT_EQ(b.detonator_threshold, 34.0F);
}

TEST(ShellBallistics, ShellsMissingAnAngleOrThresholdAreSkippedWithTheirWarning) {
  qh_test::LogCapture log({"dovuzeruro::ballistics"});
  auto s = heavy_shell();
  s.normalization.reset();
  EXPECT_FALSE(shell_ballistics(s));
  // Starting again from the full shell restores the angle, so the second warning can come only
  // from the missing threshold.
  s = heavy_shell();
  s.detonator_threshold.reset();
  EXPECT_FALSE(shell_ballistics(s));
  const std::vector<std::string> expected = {"shell 'PAPA203' has no normalization angle; skipping ballistic sim",
                                             "shell 'PAPA203' has no fuse threshold; skipping ballistic sim"};
  EXPECT_EQ(log.messages(), expected);
}

TEST(AirDensity, FollowsTheStandardAtmosphereAndEndsAtZeroKelvin) {
  const std::vector<std::pair<double, double>> cases = {{0, 1.2249770558773228},
                                                        {1000, 1.111714558570767},
                                                        {10000, 0.41308499799948767},
                                                        {44330.0, 6.995448935027545e-21}};
  for (const auto& [h, rho] : cases) expect_rel(air_density(h), rho, 1e-12);
  // Temperature falls from 288.15 K by 0.0065 K per metre, so it reaches zero at about 44330.8 m.
  // The case at 44330 m lies just below that and still has a tiny positive density; from the limit
  // upwards the result must be exactly 0.
  EXPECT_EQ(air_density(288.15 / 0.0065), 0.0);
  EXPECT_EQ(air_density(50000), 0.0);
}

TEST(Rk4Step, MatchesTheReferenceAndFallsFreelyWithoutDrag) {
  // The third and fourth numbers are the velocity components. One step lasts 0.02 s, so 600 m/s
  // would cover 12 m without drag, and the expected 11.9957 is slightly less.
  const auto d = ballistic_rk4_step(heavy().drag_factor, {5, 100, 600, 300, 7});
  expect_rel(d.dx, 11.995703545421227, 1e-12);
  expect_rel(d.dy, 5.99589224046367, 1e-12);
  expect_rel(d.dvx, -0.42949232173984286, 1e-12);
  expect_rel(d.dvy, -0.4106760187252408, 1e-12);

  const auto down = ballistic_rk4_step(0, {0, 0, 0, -100, 0});
  // With no drag only gravity acts: 9.8 * 0.02 = 0.196 m/s is gained downwards in one step.
  EXPECT_NEAR(down.dvy, -0.196, 1e-12);
  EXPECT_EQ(down.dvx, 0.0);
  EXPECT_NEAR(down.dy, -100 * 0.02 - 0.5 * 9.8 * 0.02 * 0.02, 1e-12);
}

TEST(ImpactAtRange, MatchesTheReferenceAtThreeDistances) {
  struct Case {
    float d;
    double distance, speed, theta, time, pen, launch, vertical;
  };
  // The distance reached is close to the one requested but not equal, as with 5000.787 for 5000,
  // so each case lists both.
  const Case cases[] = {
      {5000, 5000.787109375, 652.1710815429688, 0.04861095920205116, 2.4479000568389893, 272.02447509765625,
       0.04066704586148262, 271.703125},
      {10000, 9999.935546875, 504.39990234375, 0.14104019105434418, 5.650948524475098, 190.81765747070312,
       0.09981986880302429, 188.9228973388672},
      {15000, 15000.0185546875, 405.7611083984375, 0.30002662539482117, 9.803603172302246, 141.31954956054688,
       0.18591263890266418, 135.00660705566406},
  };
  const auto shell = heavy();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.d);
    const auto r = impact_at_range(shell, c.d);
    ASSERT_TRUE(r);
    // Compared exactly, unlike the rest, so any change in how the launch angle is searched for
    // shows up here.
    EXPECT_EQ(r->launch_angle, static_cast<float>(c.launch));
    expect_rel(r->distance, c.distance, 1e-6);
    expect_rel(r->impact_speed, c.speed, 1e-6);
    expect_rel(r->impact_angle, c.theta, 1e-5);
    expect_rel(r->flight_time, c.time, 1e-6);
    expect_rel(r->penetration, c.pen, 1e-6);
    // This is the penetration times the cosine of the impact angle: at 15000, 141.32 * cos(0.300)
    // = 135.01.
    expect_rel(r->vertical_plate_penetration, c.vertical, 1e-5);
    // A horizontal plate is met at the complement of the impact angle, hence pi / 2 minus that
    // angle.
    EXPECT_FLOAT_EQ(r->horizontal_plate_incidence, 1.5707964F - r->impact_angle);
    // Normalization turns the shell towards the plate's normal, which can only raise the figure.
    EXPECT_GE(r->vertical_plate_penetration_normalized, r->vertical_plate_penetration);
  }
}

TEST(ImpactAtRange, PointBlankOutOfRangeAndDegenerateShells) {
  const auto shell = heavy();
  // At range 0 there is no flight, so the shell keeps its muzzle speed and hits at angle 0, where
  // the vertical-plate figure equals the full penetration.
  const auto blank = impact_at_range(shell, 0);
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->impact_speed, 853.0F);
  EXPECT_EQ(blank->impact_angle, 0.0F);
  EXPECT_EQ(blank->flight_time, 0.0F);
  EXPECT_EQ(blank->distance, 0.0F);
  EXPECT_EQ(blank->vertical_plate_penetration, blank->penetration);
  // A negative range still yields a result and is not refused.
  EXPECT_TRUE(impact_at_range(shell, -5));

  EXPECT_FALSE(impact_at_range(shell, 100000));
  // Each shell's own reach decides, whatever shell was asked about before.
  auto slow = heavy_shell();
  slow.muzzle_speed = 400;
  // The fast shell is asked before and after the slow one, so a reach remembered from one call to
  // the next would fail one of these checks.
  EXPECT_TRUE(impact_at_range(shell, 20000));
  EXPECT_FALSE(impact_at_range(*shell_ballistics(slow), 20000));
  EXPECT_TRUE(impact_at_range(shell, 20000));

  auto massless = heavy_shell();
  // A zero mass still gets through shell_ballistics, so impact_at_range is what has to return
  // nothing.
  massless.mass = 0;
  EXPECT_FALSE(impact_at_range(*shell_ballistics(massless), 5000));
  auto no_caliber = heavy_shell();
  no_caliber.caliber = 0;
  EXPECT_FALSE(impact_at_range(*shell_ballistics(no_caliber), 0));  // infinite penetration
}

TEST(SimulateTrajectory, NormalisesAndResamplesTheArc) {
  const auto shell = heavy();
  // A count of 2 returns the whole simulated flight without resampling, as the size check below
  // confirms, and serves as the reference for the resampled one.
  const auto all = simulate_trajectory(shell, 0.2F, 2);
  ASSERT_GT(all.points.size(), 60u);
  EXPECT_EQ(all.points.front(), (std::pair{0.0F, 0.0F}));
  // Each axis is scaled on its own, x by the end of the flight and y by its highest point, so both
  // reach 1. The true proportions survive only in apex_ratio.
  EXPECT_FLOAT_EQ(all.points.back().first, 1.0F);
  float top = 0;
  for (const auto& [x, y] : all.points) top = std::max(top, y);
  EXPECT_FLOAT_EQ(top, 1.0F);
  // An arc without drag fired at 0.2 rad peaks at tan(0.2) / 4, or about 0.051 of its range, which
  // lies just inside this band.
  EXPECT_GT(all.apex_ratio, 0.05F);
  EXPECT_LT(all.apex_ratio, 0.2F);

  const auto drawn = simulate_trajectory(shell, 0.2F, 60);
  ASSERT_EQ(drawn.points.size(), 60u);
  // Resampling must not change the ratio, which describes the flight and not the points drawn.
  EXPECT_EQ(drawn.apex_ratio, all.apex_ratio);
  EXPECT_EQ(drawn.points.front(), all.points.front());
  EXPECT_EQ(drawn.points.back(), all.points.back());
  // The end points were compared above, and the first has height 0, so the loop covers only the
  // points between them. Sixty points leave 59 equal gaps, hence k / 59.
  for (std::size_t k = 1; k + 1 < 60; ++k) {
    EXPECT_FLOAT_EQ(drawn.points[k].first, static_cast<float>(k) / 59.0F);
    EXPECT_GT(drawn.points[k].second, 0.0F);
    EXPECT_LE(drawn.points[k].second, 1.0F);
  }

  // Asking for more points than the flight has keeps every point.
  EXPECT_EQ(simulate_trajectory(shell, 0.2F, all.points.size()).points, all.points);
}

TEST(SimulateTrajectory, FlightsThatNeverRiseOrAreNotNumbersGiveTheFlatProfile) {
  // The flat profile has two points whatever count is requested.
  const std::vector<std::pair<float, float>> flat = {{0, 0}, {1, 0}};
  // A shot fired downwards has its highest point at 0, so scaling heights by it would divide by
  // zero.
  const auto down = simulate_trajectory(heavy(), -0.1F, 60);
  EXPECT_EQ(down.points, flat);
  EXPECT_EQ(down.apex_ratio, 0.0F);
  auto massless = heavy_shell();
  massless.mass = 0;
  EXPECT_EQ(simulate_trajectory(*shell_ballistics(massless), 0.2F, 60).points, flat);
}

TEST(SimulatePenetration, MatchesTheReferenceAndFiresInTheGap) {
  const auto shell = heavy();
  const auto impact = *impact_at_range(shell, 10000);
  // Each plate is a thickness in mm, an angle in degrees and a position along the path. The third
  // stands far behind the others, so the fuse runs out before the shell gets there.
  const ArmorPlateHit plates[] = {{25, 20, 0}, {40, 30, 2}, {30, 10, 60}};
  const auto out = simulate_penetration(shell, impact, plates, false);
  // Plates behind the detonation get no result.
  ASSERT_EQ(out.plates.size(), 2u);
  EXPECT_EQ(out.plates[0].kind, PlateResult::kNormalized);
  // The 6 degrees of normalization come off the angle first: 25 / cos(14 degrees) = 25.77, and for
  // the second plate 40 / cos(24 degrees) = 43.79.
  expect_rel(out.plates[0].effective_thickness, 25.76534080505371, 1e-6);
  expect_rel(out.plates[0].speed_after, 503.5668029785156, 1e-6);
  EXPECT_FALSE(out.plates[0].fuse_armed_here);  // 25.8 mm is below the 34 mm threshold
  expect_rel(out.plates[1].effective_thickness, 43.78545379638672, 1e-6);
  expect_rel(out.plates[1].speed_after, 485.8656311035156, 1e-6);
  EXPECT_EQ(out.plates[1].speed_before, out.plates[0].speed_after);
  EXPECT_TRUE(out.plates[1].fuse_armed_here);
  ASSERT_TRUE(out.detonation);
  EXPECT_EQ(out.detonation->arming_plate, 1u);
  // The fuse reach is 0.033 s * 485.87 = 16.03. Divided by 15 it becomes 1.069 in units of plate
  // position, which added to the arming plate at 2 gives 3.069.
  expect_rel(out.detonation->position, 3.068904399871826, 1e-6);
  expect_rel(out.detonation->fuse_reach, 16.033565521240234, 1e-6);
  EXPECT_EQ(out.last_plate_before_detonation, 1u);
  EXPECT_FALSE(out.stopped_at);
}

TEST(SimulatePenetration, PlateOutcomes) {
  const auto shell = heavy();
  ImpactResult impact;
  // Speed is the only field set, so the outcomes below follow from it, the shell and the plates.
  impact.impact_speed = 500;
  const float always = 60.0F;  // degrees, the shell's always_ricochet_at

  // Overmatch: 203 mm > 14.3 x 14 mm, so even a steep angle neither ricochets nor normalizes.
  const ArmorPlateHit thin[] = {{14, 80, 0}};
  auto out = simulate_penetration(shell, impact, thin, false);
  ASSERT_EQ(out.plates.size(), 1u);
  EXPECT_EQ(out.plates[0].outcome, PlateResult::Outcome::Penetrated);
  EXPECT_EQ(out.plates[0].kind, PlateResult::kOvermatch);
  EXPECT_EQ(out.plates[0].effective_thickness, 14.0F);
  EXPECT_FALSE(out.detonation);  // 14 mm does not arm a 34 mm fuse

  // The first plate lies exactly on the ricochet limit, which therefore counts as a ricochet. The
  // second shows that nothing behind a stopping plate is evaluated.
  const ArmorPlateHit steep[] = {{20, always, 0}, {20, 0, 1}};
  out = simulate_penetration(shell, impact, steep, false);
  ASSERT_EQ(out.plates.size(), 1u);
  EXPECT_EQ(out.plates[0].outcome, PlateResult::Outcome::Stopped);
  EXPECT_EQ(out.plates[0].kind, PlateResult::kRicochet);
  EXPECT_EQ(out.stopped_at, 0u);

  // With the last argument true the shell carries on after a ricochet. The kind still records the
  // ricochet, the outcome becomes Penetrated, and no speed is lost.
  out = simulate_penetration(shell, impact, steep, true);
  ASSERT_EQ(out.plates.size(), 2u);
  EXPECT_EQ(out.plates[0].outcome, PlateResult::Outcome::Penetrated);
  EXPECT_EQ(out.plates[0].kind, PlateResult::kRicochet);
  EXPECT_EQ(out.plates[0].speed_after, 500.0F);
  EXPECT_EQ(out.plates[1].speed_before, 500.0F);
  EXPECT_FALSE(out.stopped_at);

  const ArmorPlateHit thick[] = {{400, 0, 0}};
  out = simulate_penetration(shell, impact, thick, false);
  ASSERT_EQ(out.plates.size(), 1u);
  EXPECT_EQ(out.plates[0].kind, PlateResult::kNotPenetrated);
  EXPECT_EQ(out.stopped_at, 0u);
  // At 400 mm the plate is far above the 34 mm threshold, yet no fuse is armed, because the shell
  // did not get through.
  EXPECT_FALSE(out.detonation);

  // Capped shells turn 6 degrees towards the normal; uncapped ones do not.
  const ArmorPlateHit angled[] = {{50, 40, 0}};
  out = simulate_penetration(shell, impact, angled, false);
  // Copied now, because out is overwritten by the run with the uncapped shell.
  const float capped = out.plates[0].effective_thickness;
  auto bare = shell;
  bare.capped = false;
  out = simulate_penetration(bare, impact, angled, false);
  // The uncapped shell meets 50 / cos(40 degrees), about 65.3 mm, and the capped one 50 / cos(34
  // degrees), about 60.3 mm.
  EXPECT_FLOAT_EQ(out.plates[0].effective_thickness, 50.0F / std::cos(40.0F * 0.017453292F));
  EXPECT_FLOAT_EQ(capped, 50.0F / std::cos(34.0F * 0.017453292F));

  EXPECT_TRUE(simulate_penetration(shell, impact, {}, false).plates.empty());
}

TEST(SimulatePenetration, AnArmedFuseFiresBehindTheLastPlateOrWhereTheShellStops) {
  const auto shell = heavy();
  ImpactResult impact;
  impact.impact_speed = 500;
  // Armed at the second plate; the gap to the third (0.5) is shorter than the fuse distance.
  const ArmorPlateHit plates[] = {{20, 0, 0}, {40, 0, 1}, {20, 0, 1.5F}};
  auto out = simulate_penetration(shell, impact, plates, false);
  ASSERT_EQ(out.plates.size(), 3u);
  ASSERT_TRUE(out.detonation);
  EXPECT_EQ(out.detonation->arming_plate, 1u);
  // The division by 15 brings the fuse distance to the units of plate position. A speed of 480
  // would give 1.056, of which 0.5 is used up before the third plate, so the shell would fire
  // 0.556 behind it.
  const float fuse = 0.033F * out.plates[1].speed_after / 15;
  EXPECT_FLOAT_EQ(out.detonation->position, 1.5F + (fuse - 0.5F));
  EXPECT_FLOAT_EQ(out.detonation->fuse_reach, 0.033F * out.plates[1].speed_after);
  // Empty when the shell has passed the whole list before firing; it is set when a plate remains
  // ahead or stops the shell.
  EXPECT_FALSE(out.last_plate_before_detonation);

  // The second plate is only 0.1 behind the first, so the shell reaches it with the fuse still
  // running. It stops there, and the detonation is still reported.
  const ArmorPlateHit stopping[] = {{40, 0, 0}, {400, 0, 0.1F}};
  out = simulate_penetration(shell, impact, stopping, false);
  EXPECT_EQ(out.stopped_at, 1u);
  EXPECT_EQ(out.last_plate_before_detonation, 1u);
  ASSERT_TRUE(out.detonation);
  // The stopping plate is not a passed plate: the fuse left is counted from the arming plate.
  EXPECT_FLOAT_EQ(out.detonation->position, 0.0F + (0.033F * out.plates[0].speed_after / 15 - 0.1F));
}

}  // namespace
}  // namespace dovuzeruro::ballistics
