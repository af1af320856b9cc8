// One hit on the synthetic ship run through the analysis: where it lands in the model, which plates it
// crosses for a ship at any yaw, the verdict against the server's outcome, the exit check, the overlay
// it leaves and its style, and the salvo analysed on demand from the history.
#include "quillhaven/replay/realtime_armor_viewer/analysis.hpp"

#include "quillhaven/replay/realtime_armor_viewer/overlay_style.hpp"
#include "synthetic_ship.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quillhaven::replay::realtime_armor_viewer {
namespace {

using namespace qh_test::realtime;
namespace va = quillhaven_viewmodel::armor;
// 90 degrees in radians. The helper hit_from takes the ship's yaw in radians but the shot's
// heading in degrees.
constexpr float kQuarter = std::numbers::pi_v<float> / 2;

HitOutcome outcome(HitOutcome::Kind kind) { return {kind, {}}; }

class Analysis : public ::testing::Test {
 protected:
  // Every test starts with the six walls in the pane and a recorder in place of real drawing,
  // which lets the tests read back the style and the space of each path drawn.
  void SetUp() override {
    add_walls(viewer.pane);
    draws.install(viewer);
  }
  RealtimeArmorViewer viewer;
  DrawRecorder draws;
};

TEST(HitPointInModel, TurnsShiftsAndClampsIntoTheBox) {
  const Mat3 identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
  const Mat3 yaw90 = {0, 0, -1, 0, 1, 0, 1, 0, 0};  // columns of Ry(90 degrees)
  const ModelBounds box{{-30, -5, -15}, {30, 5, 15}};
  struct Case {
    const char* what;
    Vec3 point;
    Mat3 rotation;
    Vec3 centre;
    std::optional<ModelBounds> box;
    Vec3 expected;
  };
  // With no rotation the model point is (-z, y, -x) of the offset from the ship, plus the centre.
  // The third row turns (1, 1, 1) into (-1, 1, -1), and adding (5, 6, 7) gives (4, 7, 6). In the
  // clamped row z -90 becomes x 90, which the box cuts to 30, while y 50 stays although the box
  // ends at 5.
  const Case cases[] = {
      {"world +x is model -z", {11, 0, 0}, identity, {0, 0, 0}, std::nullopt, {0, 0, -11}},
      {"world +z is model -x, y kept", {0, 2, 3}, identity, {0, 0, 0}, std::nullopt, {-3, 2, 0}},
      {"around the centre", {1, 1, 1}, identity, {5, 6, 7}, std::nullopt, {4, 7, 6}},
      {"yawed ship: world +x is model +x", {4, 0, 0}, yaw90, {0, 0, 0}, std::nullopt, {4, 0, 0}},
      {"clamped in x and z, never y", {0, 50, -90}, identity, {0, 0, 0}, box, {30, 50, 0}},
      {"inside the box unchanged", {1, 1, 1}, identity, {0, 0, 0}, box, {-1, 1, -1}},
  };
  for (const Case& c : cases) {
    const Vec3 got = hit_point_in_model(c.point, {0, 0, 0}, c.rotation, c.centre, c.box);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-5F) << c.what << " axis " << i;
  }
  // Relative to the ship's position.
  const Vec3 shifted = hit_point_in_model({111, 0, 200}, {100, 0, 200}, identity, {0, 0, 0}, std::nullopt);
  // The offset is 111 - 100 = 11 along world x, which gives the same model z of -11 as the first
  // row.
  EXPECT_NEAR(shifted[2], -11, 1e-5F);
}

TEST_F(Analysis, CrossesTheSixPlatesInPathOrderWhateverTheShipsYaw) {
  // Plates are kept in model coordinates, so the same walls, zones and thicknesses must come out
  // for both yaws.
  for (const float yaw : {0.0F, kQuarter}) {
    const auto analysed =
        analyze_hit(viewer, hit_from(0, yaw), std::nullopt, big_ap_shell(), outcome(HitOutcome::Kind::Overpenetration));
    ASSERT_TRUE(analysed) << "yaw " << yaw;
    // Looked up again after each analysis instead of kept, because the next analysis adds to the
    // list the pointer leads into.
    const ShotTrajectory* overlay = find_overlay(viewer, analysed->trajectory);
    ASSERT_NE(overlay, nullptr);
    ASSERT_EQ(overlay->plates.size(), 6u) << "yaw " << yaw;
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(overlay->plates[i].thickness, kThickness[i]);
      EXPECT_EQ(overlay->plates[i].zone, kZones[i]);
      // The walls stand across the model's x axis, so this one coordinate tells which wall was
      // crossed.
      EXPECT_NEAR(overlay->plates[i].position[0], kWalls[i], 1e-3F);
    }
    // The result gives the range in metres and the overlay in kilometres, so 9000 and 9 are the
    // same distance.
    EXPECT_NEAR(analysed->range_m, 9000, 1);
    EXPECT_NEAR(overlay->range_km, 9, 1e-3F);
    // The shell falls: the ray runs down through the plates, and the overlay keeps the impact data.
    ASSERT_EQ(overlay->arcs.size(), 1u);
    EXPECT_GT(overlay->arcs.front().impact.impact_angle, 0.0F);
    EXPECT_LT(overlay->direction[1], 0.0F);
    // At heading 0 the shell meets an upright plate off its normal only by its angle of fall. The
    // impact angle is in radians and the plate's in degrees, hence the factor 180 / pi.
    EXPECT_NEAR(overlay->plates.front().angle_degrees, overlay->arcs.front().impact.impact_angle * 57.29578F, 0.05F);
  }
  EXPECT_EQ(viewer.pane.trajectories.size(), 2u);
  // Numbers are handed out one after the other, in the order of analysis.
  EXPECT_EQ(viewer.pane.trajectories[0].number + 1, viewer.pane.trajectories[1].number);
  EXPECT_EQ(draws.world_space, (std::vector<bool>{false, false})) << "paths turn with the model";
}

TEST_F(Analysis, JudgesTheServersOutcomeFromTheFirstPlate) {
  struct Case {
    const char* what;
    float heading;
    HitOutcome::Kind server;
    std::optional<va::SimVerdict> expected;  // none: no analysis
  };
  // This shell may ricochet from 45 degrees and always does from 60. Heading 10 is thus too flat
  // for the server's ricochet, 70 confirms it, and 65 contradicts a penetration. At heading 0 the
  // plates are thin enough to be passed, which agrees with an over-penetration but not with a
  // penetration.
  const Case cases[] = {
      {"ricochet below 45 degrees", 10, HitOutcome::Kind::Ricochet,
       va::Disagrees{{va::ShellOutcome::Kind::Ricochet, {}}, va::SimOutcome::RicochetAngleTooLow}},
      {"ricochet from 60 degrees on", 70, HitOutcome::Kind::Ricochet, va::Agrees{}},
      {"penetration where the shell always ricochets", 65, HitOutcome::Kind::Penetration,
       va::Disagrees{{va::ShellOutcome::Kind::Penetration, {}}, va::SimOutcome::AlwaysRicochet}},
      {"over-penetration of thin plates", 0, HitOutcome::Kind::Overpenetration, va::Agrees{}},
      {"penetration where the simulation passes everything", 0, HitOutcome::Kind::Penetration,
       va::Disagrees{{va::ShellOutcome::Kind::Penetration, {}}, va::SimOutcome::Overpenetration}},
      {"underwater is not judged", 0, HitOutcome::Kind::Underwater, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto analysed = analyze_hit(viewer, hit_from(c.heading), std::nullopt, big_ap_shell(), outcome(c.server));
    ASSERT_TRUE(analysed) << c.what << ": an overlay is drawn whatever the verdict";
    // Whether there is an analysis at all is settled first, since the verdict below is read only
    // where one is expected.
    ASSERT_EQ(analysed->analysis.has_value(), c.expected.has_value()) << c.what;
    if (c.expected) {
      EXPECT_EQ(analysed->analysis->verdict, *c.expected) << c.what;
    }
  }
  // In the random band the verdict carries the angle and both ricochet angles.
  const auto band =
      analyze_hit(viewer, hit_from(52), std::nullopt, big_ap_shell(), outcome(HitOutcome::Kind::Ricochet));
  // 52 lies between 45 and 60, where chance decides, so the server's ricochet is neither confirmed
  // nor contradicted.
  ASSERT_TRUE(band && band->analysis);
  const auto* rng = std::get_if<va::RngZone>(&band->analysis->verdict);
  ASSERT_NE(rng, nullptr);
  // The angle of fall adds to the heading, so the true impact angle is a little above 52 but still
  // inside the band.
  EXPECT_GT(rng->impact_angle, 52.0F);
  EXPECT_LT(rng->impact_angle, 60.0F);
  EXPECT_NEAR(rng->ricochet_start, 45, 1e-3F);
  EXPECT_NEAR(rng->ricochet_always, 60, 1e-3F);
}

TEST_F(Analysis, HighExplosiveAndSemiArmorPiercingShellsGetAPathButNoVerdict) {
  for (const auto kind : {dovuzeruro::ballistics::AmmoType::Kind::HE, dovuzeruro::ballistics::AmmoType::Kind::CS}) {
    ShellParams shell = big_ap_shell();
    // Only the kind differs from the shell that is judged elsewhere, so the missing verdict comes
    // from the kind and not from the ballistics.
    shell.ammo_type.kind = kind;
    const auto analysed = analyze_hit(viewer, hit_from(0), std::nullopt, shell, outcome(HitOutcome::Kind::Penetration));
    ASSERT_TRUE(analysed);
    EXPECT_FALSE(analysed->analysis);
    ASSERT_NE(find_overlay(viewer, analysed->trajectory), nullptr);
    EXPECT_EQ(find_overlay(viewer, analysed->trajectory)->plates.size(), 6u);
  }
}

TEST_F(Analysis, HitsThatCannotBePlacedLeaveNothing) {
  // Each of these differs from a hit that can be placed in one respect only, so each refusal has
  // one cause.
  win::ArmorEvent no_pose = hit_from(0);
  no_pose.target_pose.reset();
  win::ArmorEvent unknown_shot = hit_from(0);
  // The salvo stays, but no shot in it has this number, so there is no origin to draw the path
  // from.
  unknown_shot.shot_id = 99;
  win::ArmorEvent straight_down = hit_from(0);
  // The origin is right above the ship, with the same x and z, which leaves no horizontal
  // direction to fly in.
  straight_down.salvo->shots.front().origin = {kShip[0], 500, kShip[2]};
  win::ArmorEvent no_salvo = hit_from(0);
  no_salvo.salvo.reset();
  win::ArmorEvent broken = hit_from(0);
  // A NaN makes ordinary comparisons false, so it could slip past a plain range check and spoil
  // every value computed from it.
  broken.salvo->shots.front().origin[0] = std::numeric_limits<float>::quiet_NaN();
  win::ArmorEvent past_the_armor = hit_from(90);  // along the walls
  ShellParams no_ballistics = big_ap_shell();
  // The shell is still armour-piercing, but without this value its flight and impact are not
  // simulated.
  no_ballistics.normalization.reset();

  for (const auto& [what, hit, shell] :
       {std::tuple{"no pose", no_pose, big_ap_shell()}, std::tuple{"unknown shot", unknown_shot, big_ap_shell()},
        std::tuple{"straight down", straight_down, big_ap_shell()}, std::tuple{"no salvo", no_salvo, big_ap_shell()},
        std::tuple{"broken origin", broken, big_ap_shell()}, std::tuple{"no plate", past_the_armor, big_ap_shell()},
        std::tuple{"no ballistics", hit_from(0), no_ballistics}}) {
    EXPECT_FALSE(analyze_hit(viewer, hit, std::nullopt, shell, outcome(HitOutcome::Kind::Penetration))) << what;
  }
  EXPECT_TRUE(viewer.pane.trajectories.empty());
  // A refused hit uses up no id, so the first hit that can be placed still gets the first one.
  EXPECT_EQ(viewer.pane.next_trajectory_id, 0u);
}

TEST_F(Analysis, ExitEventAtTheLastPlatesExitDivergesByNothing) {
  const HitOutcome overpen = outcome(HitOutcome::Kind::Overpenetration);
  const auto plain = analyze_hit(viewer, hit_from(0), std::nullopt, big_ap_shell(), overpen);
  ASSERT_TRUE(plain && plain->analysis);
  // Without an exit event there is nothing to compare, which is kept apart from a divergence of
  // zero.
  EXPECT_TRUE(std::holds_alternative<NoExitEvent>(plain->analysis->exit_check));

  // The last plate's model point back in world terms (yaw 0, centre 0): world = ship + (-m.z, m.y, -m.x).
  const Vec3 last = find_overlay(viewer, plain->trajectory)->plates.back().position;
  win::ArmorEvent exit = hit_from(0);
  exit.position = {0, 0, 0};  // the terminal point wins
  exit.terminal = win::TerminalHit{{kShip[0] - last[2], kShip[1] + last[1], kShip[2] - last[0]}, 0};
  const auto with_exit = analyze_hit(viewer, hit_from(0), exit, big_ap_shell(), overpen);
  ASSERT_TRUE(with_exit && with_exit->analysis);
  const auto* divergence = std::get_if<ExitDivergence>(&with_exit->analysis->exit_check);
  ASSERT_NE(divergence, nullptr);
  EXPECT_NEAR(divergence->distance, 0, 1e-3F);

  // Two units further along x: a divergence of 2.
  exit.terminal->position[2] -= 2;
  const auto off = analyze_hit(viewer, hit_from(0), exit, big_ap_shell(), overpen);
  ASSERT_TRUE(off && off->analysis);
  EXPECT_NEAR(std::get<ExitDivergence>(off->analysis->exit_check).distance, 2, 1e-3F);

  // A shell that shatters on the first plate has no exit of its own.
  ShellParams weak = big_ap_shell();
  // A smaller and lighter shell with a low krupp value stops at the first plate. The exit event is
  // still passed in, so the answer must come from the simulation having no exit.
  weak.caliber = 100;
  weak.mass = 15;
  weak.krupp = 50;
  const auto stopped = analyze_hit(viewer, hit_from(0), exit, weak, overpen);
  ASSERT_TRUE(stopped && stopped->analysis);
  EXPECT_TRUE(std::holds_alternative<SimHasNoExit>(stopped->analysis->exit_check));
}

TEST_F(Analysis, WithoutAModelBoxTheHitIsNotClampedAndTheArcIsShort) {
  // The path's display arc begins 2 x scale before the first plate: scale 60 with the box, 10 without.
  const auto arc_length = [&](const AnalyzedHit& analysed) {
    const ShotTrajectory* overlay = find_overlay(viewer, analysed.trajectory);
    const Vec3 from = overlay->arcs.front().points.front();
    const Vec3 to = overlay->plates.front().position;
    // Height is left out: the arc rises towards its start, and only the distance along the ground
    // follows the scale.
    return std::hypot(from[0] - to[0], from[2] - to[2]);
  };
  const auto boxed = analyze_hit(viewer, hit_from(0), std::nullopt, big_ap_shell(), outcome(HitOutcome::Kind::Shatter));
  ASSERT_TRUE(boxed);
  // Scale 60 with the box gives 2 x 60 = 120.
  EXPECT_NEAR(arc_length(*boxed), 120, 1);

  // Takes away the box and its scale; the walls can still be crossed, as the plates read below
  // show.
  viewer.pane.loaded.reset();
  win::ArmorEvent far = hit_from(0);
  far.position[2] += 40;  // 40 units behind the ship: past the box, which no longer clamps
  // The origin moves with the impact point, so range and direction stay the same and only the
  // place of the hit changes.
  far.salvo->shots.front().origin[2] += 40;
  const auto unboxed = analyze_hit(viewer, far, std::nullopt, big_ap_shell(), outcome(HitOutcome::Kind::Shatter));
  ASSERT_TRUE(unboxed);
  // World z +40 is model x -40. With a box the point would have been held at its edge.
  EXPECT_NEAR(find_overlay(viewer, unboxed->trajectory)->impact_point[0], -40, 1e-3F);
  EXPECT_NEAR(arc_length(*unboxed), 20, 1);
}

TEST_F(Analysis, ColourSlotFollowsTheAttackerList) {
  // Ten attackers with ids 100 to 109, two more than there are colours, so the last ones have to
  // share.
  for (std::uint32_t i = 0; i < 10; ++i) {
    BridgePlayer player;
    player.entity_id = EntityId{100 + i};
    viewer.attackers.push_back(player);
  }
  EXPECT_EQ(trajectory_color_slot(viewer, EntityId{100}), 0u);
  EXPECT_EQ(trajectory_color_slot(viewer, EntityId{103}), 3u);
  // Index 9 in the list, and 9 modulo 8 is 1.
  EXPECT_EQ(trajectory_color_slot(viewer, EntityId{109}), 1u) << "modulo 8";
  // An attacker missing from the list falls back to slot 0, the same colour as the first one
  // listed.
  EXPECT_EQ(trajectory_color_slot(viewer, EntityId{7}), 0u) << "not listed";

  win::ArmorEvent hit = hit_from(0);
  hit.attacker = EntityId{102};
  const auto analysed = analyze_hit(viewer, hit, std::nullopt, big_ap_shell(), outcome(HitOutcome::Kind::Penetration));
  ASSERT_TRUE(analysed);
  EXPECT_EQ(find_overlay(viewer, analysed->trajectory)->color_slot, 2u);
  // The last recorded style belongs to the hit just analysed. With nothing selected, the slot's
  // colour is drawn unchanged at factor 1.
  EXPECT_EQ(draws.styles.back(), (TrajectoryColor{{1.0F, 0.4F, 0.4F, 1.0F}, 1.0F})) << "slot 2, nothing selected";
}

TEST(TrajectoryStyle, BrightensTheSelectionAndFadesTheRest) {
  const std::array<float, 4> base{0.8F, 0.4F, 0.2F, 1.0F};
  const SalvoKey mine{1};
  const SalvoKey other{2};
  struct Case {
    const char* what;
    SalvoSelection selection;
    std::optional<SalvoKey> key;
    std::uint64_t id;
    TrajectoryColor expected;
  };
  // A selected salvo multiplies red, green and blue by 1.3 and a selected shell by 1.5, each
  // capped at 1: 0.8 x 1.3 = 1.04 becomes 1.0 and 0.4 x 1.3 = 0.52. The paths not selected keep
  // their colour and lose opacity, siblings of the selected shell least. A path without a salvo
  // counts as belonging to another one.
  const Case cases[] = {
      {"nothing selected", std::monostate{}, mine, 3, {base, 1.0F}},
      {"its salvo", SelectedSalvo{mine}, mine, 3, {{1.0F, 0.52F, 0.26F, 1.0F}, 1.5F}},
      {"another salvo", SelectedSalvo{other}, mine, 3, {{0.8F, 0.4F, 0.2F, 0.2F}, 0.6F}},
      {"the selected shell", SelectedShell{mine, 3}, mine, 3, {{1.0F, 0.6F, 0.3F, 1.0F}, 2.0F}},
      {"a sibling of the selected shell", SelectedShell{mine, 4}, mine, 3, {{0.8F, 0.4F, 0.2F, 0.5F}, 1.0F}},
      {"a shell of another salvo", SelectedShell{other, 4}, mine, 3, {{0.8F, 0.4F, 0.2F, 0.15F}, 0.5F}},
      {"a path of no listed salvo", SelectedSalvo{mine}, std::nullopt, 3, {{0.8F, 0.4F, 0.2F, 0.2F}, 0.6F}},
  };
  for (const Case& c : cases) {
    const TrajectoryColor got = trajectory_style(c.selection, c.key, c.id, base);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got.rgba[i], c.expected.rgba[i], 1e-5F) << c.what << " part " << i;
    EXPECT_FLOAT_EQ(got.factor, c.expected.factor) << c.what;
  }
}

// Three shells of salvo 5 taken in from the history, not analysed yet.
void take_in_history(RealtimeArmorViewer& viewer) {
  auto history = std::make_shared<win::ShipHitHistory>();
  SalvoGroup group;
  group.key = SalvoKey{5};
  group.shell = big_ap_shell();
  for (std::uint32_t shot = 1; shot <= 3; ++shot) {
    // Headings 5, 10 and 15 stay well below 45 degrees, so each shell goes through and agrees with
    // the over-penetration recorded below.
    history->hits.push_back({hit_from(static_cast<float>(shot) * 5, 0, shot), 10.0F});
    SalvoShell shell;
    // The shot number joins this entry to its hit in the history. Trajectory and analysis stay
    // empty, which marks the shell as not analysed yet.
    shell.shot_id = shot;
    shell.outcome = outcome(HitOutcome::Kind::Overpenetration);
    group.shells.push_back(shell);
  }
  viewer.ship_hits = history;
  // Must come before the push: the size at this moment is the place the group is about to take.
  viewer.salvo_index[group.key] = viewer.salvos.size();
  viewer.salvos.push_back(group);
}

TEST_F(Analysis, SelectedSalvoFromTheHistoryIsAnalysedOnce) {
  take_in_history(viewer);
  // Finds the salvo by its key, analyses the shells that have no trajectory yet and writes
  // trajectory and analysis back into each of them.
  simulate_salvo(viewer, SalvoKey{5});
  ASSERT_EQ(viewer.pane.trajectories.size(), 3u);
  for (const SalvoShell& shell : viewer.salvos.front().shells) {
    ASSERT_TRUE(shell.trajectory);
    EXPECT_NE(find_overlay(viewer, *shell.trajectory), nullptr);
    ASSERT_TRUE(shell.analysis) << "an AP shell with a verdict";
    EXPECT_EQ(shell.analysis->verdict, va::SimVerdict(va::Agrees{}));
  }
  simulate_salvo(viewer, SalvoKey{5});
  // A second selection of the same salvo must not stack a second set of paths on the first.
  EXPECT_EQ(viewer.pane.trajectories.size(), 3u) << "already analysed";
  simulate_salvo(viewer, SalvoKey{6});
  EXPECT_EQ(viewer.pane.trajectories.size(), 3u) << "no such salvo";

  // A cached "not a shell" for the ammunition rules the shells out.
  RealtimeArmorViewer other;
  add_walls(other.pane);
  take_in_history(other);
  // An entry without a value means the ammunition was looked up and is no shell, which differs
  // from having no entry. It wins even though the salvo group carries a shell of its own.
  other.shell_cache[dovuzeruro::game_params::GameParamId{42}] = std::nullopt;
  simulate_salvo(other, SalvoKey{5});
  EXPECT_TRUE(other.pane.trajectories.empty());
}

TEST_F(Analysis, RestylingRedrawsEveryPathForTheSelection) {
  take_in_history(viewer);
  simulate_salvo(viewer, SalvoKey{5});
  // Shells are selected by the id of their path, which exists only after the salvo has been
  // analysed.
  const std::uint64_t picked = *viewer.salvos.front().shells[1].trajectory;
  viewer.selection = SelectedShell{SalvoKey{5}, picked};
  // Analysing has already recorded three styles; clearing them leaves just those drawn by the
  // restyling.
  draws.styles.clear();
  restyle_trajectories(viewer);
  ASSERT_EQ(draws.styles.size(), 3u);
  // Styles are recorded in path order, so index 1 is the picked shell with the strongest factor.
  // Index 0 is a sibling: normal factor, half opacity.
  EXPECT_FLOAT_EQ(draws.styles[1].factor, 2.0F);
  EXPECT_FLOAT_EQ(draws.styles[0].factor, 1.0F);
  EXPECT_FLOAT_EQ(draws.styles[0].rgba[3], 0.5F);
  // The old meshes are replaced, not piled up.
  for (const ShotTrajectory& overlay : viewer.pane.trajectories) EXPECT_TRUE(overlay.mesh);
}

}  // namespace
}  // namespace quillhaven::replay::realtime_armor_viewer
