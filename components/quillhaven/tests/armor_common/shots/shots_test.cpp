// The click tools of an armor pane against two armor walls seen from the side: which plates a shot
// crosses, its direction from the reference shell's fall angle, arcs and stops, slots with Shift, and
// the splash test. The analysis ports are fakes that record what they were given.
#include "quillhaven/armor_common/shots/shots.hpp"

#include "quillhaven/viewport_3d/picking.hpp"
#include "quillhaven/viewport_3d/vector_math.hpp"
#include "shells.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

namespace {

using namespace quillhaven;
using namespace quillhaven::armor_common::shots;
namespace bl = dovuzeruro::ballistics;
namespace mx = dovuzeruro::model_export;

// Sets up a pane with two upright walls, clicks into it through the trajectory and splash tools
// and compares the result with geometry simple enough to work out by hand. Recorder stands in for
// the drawing and analysis ports, so the click tests see both the pane's new state and the calls
// that were made. Further tests call the functions behind the tools directly: end plate,
// detonation point, arc points, shell results, remembered impacts and splash size. World units and
// kilometres serve the scene and the shots, metres the ballistics.
const viewport_3d::ScreenRect kRect{{0, 0}, {200, 200}};
// The camera targets the origin, so this click runs along -Z and hits the front wall at {0, 0, 0}.
const viewport_3d::ScreenPoint kCentre{100, 100};
const viewport_3d::ScreenPoint kOffShip{2, 2};

ShellParams shell(bl::AmmoType::Kind kind, float caliber) { return qh_test::test_shell(kind, caliber); }

PenCheckShip ship(std::vector<ShellParams> shells) {
  PenCheckShip entry;
  entry.display_name = "Ship";
  entry.shells = std::move(shells);
  return entry;
}

// A wall of one plate in the plane z = `z` over x in -5..5 and y in -5..6 (so that no triangle edge crosses
// the centre line), as a pickable mesh with its table.
void add_wall(ArmorPane& pane, MeshId id, float z, float thickness) {
  pane.viewport.pick_meshes[id] = {{{-5, -5, z}, {5, -5, z}, {5, 6, z}, {-5, 6, z}}, {0, 1, 2, 0, 2, 3}};
  pane.viewport.meshes[id].visible = true;
  mx::PlateInfo plate;
  // The zone follows from the depth: just the wall at exactly z = 0 is "Bow".
  plate.zone = z == 0 ? "Bow" : "Citadel";
  plate.material_name = "steel";
  plate.thickness = thickness;
  // One entry for each of the quad's two triangles, both alike.
  pane.plate_tables.emplace_back(id, std::vector<mx::PlateInfo>{plate, plate});
}

// Two walls, 10 mm at z = 0 and 500 mm at z = -2, the camera 20 units in front of them on +Z.
ArmorPane side_pane() {
  ArmorPane pane = ArmorPane::create(1, {});
  pane.viewport.camera.target = {0, 0, 0};
  pane.viewport.camera.yaw = 0;
  pane.viewport.camera.pitch = 0;
  pane.viewport.camera.distance = 20;
  // The fake draw port takes its ids from this counter; from 100 on they cannot collide with walls
  // 7 and 8.
  pane.viewport.next_mesh_id = 100;
  add_wall(pane, 7, 0, 10);
  add_wall(pane, 8, -2, 500);
  pane.loaded.emplace();
  // Set by hand and much wider than the walls. The longest side, 30 - (-30) = 60, is the size the
  // arc port is expected to receive.
  pane.loaded->bounds_min = {-30, -5, -4};
  pane.loaded->bounds_max = {30, 5, 4};
  return pane;
}

// Fakes that note their calls; the shot mesh is a viewport entry without GPU buffers.
struct Recorder {
  std::vector<std::pair<Vec3, Vec3>> arc_calls;  // heading, entry
  std::vector<float> arc_sizes;
  std::vector<std::pair<std::uint32_t, bool>> drawn;  // colour slot, world space
  int results = 0;
  int volume_hits = 0;
  std::vector<Vec3> volume_points;
  // The lambdas hold a pointer to this recorder, so it has to outlive the ports it gives out and
  // must not be moved or copied in between.
  ShotPorts ports() {
    ShotPorts p;
    p.trajectory_arc_points = [this](const ShellBallistics&, const ImpactResult&, Vec3 heading, Vec3 entry,
                                     float size) {
      arc_calls.emplace_back(heading, entry);
      arc_sizes.push_back(size);
      return std::vector<Vec3>{entry};
    };
    p.draw_trajectory = [this](viewport_3d::Viewport3d& viewport, const ShotTrajectory& shot, const TrajectoryColor& c,
                               float, float, bool world_space) -> std::optional<MeshId> {
      // Checked at each draw, so a colour that does not match the shot's slot fails in whichever
      // test fires it.
      EXPECT_EQ(c, armor_common::armor_viewer_state::trajectory_color(shot.color_slot));
      drawn.emplace_back(shot.color_slot, world_space);
      // The entry stands in for the drawn mesh, so that tests can see whether it is removed
      // together with its shot.
      const MeshId id = viewport.next_mesh_id++;
      viewport.meshes[id].visible = true;
      return id;
    };
    p.compute_results = [this](ShotTrajectory& shot, std::span<const PenCheckShip> ships, std::uint64_t, bool) {
      ++results;
      // Makes one blank entry per ship. It shows that results were asked for; their content is
      // tested with the real function further down.
      shot.shell_results.emplace().shells.resize(ships.size());
    };
    p.splash_volume_hits = [this](const LoadedArmorShip&, Vec3 point, float, const ShellParams&, bool) {
      ++volume_hits;
      volume_points.push_back(point);
      SplashVolumeHits hits;
      hits.boxes = {"hit"};
      return hits;
    };
    return p;
  }
};

void expect_near(const Vec3& a, const Vec3& b, float tolerance) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << i;
}

TEST(TrajectoryShot, FallsAtTheReferenceShellsAngleThroughEveryPlateBehindTheClick) {
  ArmorPane pane = side_pane();
  Recorder recorder;
  // HE comes first on purpose for the checks below: the fall has to come from the AP shell at
  // index 1, not from the first in the list.
  const std::vector<PenCheckShip> ships = {
      ship({shell(bl::AmmoType::Kind::HE, 203), shell(bl::AmmoType::Kind::AP, 203)})};
  fire_trajectory_shot(pane, ships, {kRect, kCentre, false}, recorder.ports());

  ASSERT_EQ(pane.trajectories.size(), 1U);
  const ShotTrajectory& shot = pane.trajectories.front();
  const auto impact = shell_impact_at_range(ships[0].shells[1], 10000);
  ASSERT_TRUE(impact);
  const float fall = impact->impact_angle;
  // Makes sure the angle is large enough to tell a falling line from a level one; near 0 the
  // checks below would pass for both.
  ASSERT_GT(fall, 0.01F);
  expect_near(shot.direction, {0, -std::sin(fall), -std::cos(fall)}, 1e-5F);
  // The clicked point is the world's origin, so the line starts 50 units back from it.
  expect_near(shot.origin, viewport_3d::vector_math::scale(shot.direction, -50), 1e-3F);

  ASSERT_EQ(shot.plates.size(), 2U);
  EXPECT_EQ(shot.plates[0].zone, "Bow");
  EXPECT_EQ(shot.plates[1].zone, "Citadel");
  // Going 2 units deeper, the line drops by 2 * tan(fall) and covers 2 / cos(fall). With a fall of
  // 0.2 that is 0.405 lower and 2.04 along the line.
  expect_near(shot.plates[1].position, {0, -2 * std::tan(fall), -2}, 1e-3F);
  EXPECT_NEAR(shot.plates[1].distance_behind_first, 2 / std::cos(fall), 1e-3F);
  // The walls are upright and face the shot, so the angle to their normal is the fall itself, here
  // turned into degrees.
  EXPECT_NEAR(shot.plates[0].angle_degrees, fall * 57.29578F, 1e-2F);
  // The sum of the plain thicknesses, 10 + 500, without regard to the angle.
  EXPECT_EQ(shot.total_thickness, 510.0F);

  // The AP shell overmatches 10 mm (too thin to arm its fuse) and shatters on the 500 mm wall: the path ends
  // there, and without an armed fuse nothing detonates.
  EXPECT_EQ(shot.first_stop, 1U);
  // A shatter sets first_stop but adds nothing here, so neither can be read from the other.
  EXPECT_TRUE(shot.stops.empty());
  expect_near(shot.impact_point, {0, 0, 0}, 1e-4F);

  // One arc for the one ship, from its AP shell, ending where the shot enters, heading into the screen.
  ASSERT_EQ(shot.arcs.size(), 1U);
  EXPECT_EQ(shot.arcs[0].ship, 0U);
  EXPECT_NEAR(shot.arcs[0].impact.impact_angle, fall, 1e-6F);
  // The arc's heading is level although the shot itself falls: the downward part is left out
  // before the arc port is called.
  expect_near(recorder.arc_calls[0].first, {0, 0, -1}, 1e-5F);
  expect_near(recorder.arc_calls[0].second, shot.plates[0].position, 1e-5F);
  EXPECT_EQ(recorder.arc_sizes[0], 60.0F);

  EXPECT_EQ(shot.range_km, 10.0F);
  // The camera distance at the time of building, kept with the shot.
  EXPECT_EQ(shot.built_at_distance, 20.0F);
  EXPECT_EQ(shot.number, 0U);
  EXPECT_EQ(pane.next_trajectory_id, 1U);
  ASSERT_TRUE(shot.mesh);
  EXPECT_TRUE(pane.viewport.meshes.contains(*shot.mesh));
  EXPECT_EQ(recorder.drawn, (std::vector<std::pair<std::uint32_t, bool>>{{0, true}}));
  EXPECT_EQ(recorder.results, 1);
}

// A side pane and one ship with one AP shell, its shots recorded.
class TrajectoryShotOfOneShip : public ::testing::Test {
 protected:
  ArmorPane pane = side_pane();
  Recorder recorder;
  // Declared after recorder because members are initialised in that order and this one is made
  // from it. Each test gets a fixture of its own, so counts start at 0.
  const ShotPorts ports = recorder.ports();
  const std::vector<PenCheckShip> ships = {ship({shell(bl::AmmoType::Kind::AP, 203)})};
};

TEST_F(TrajectoryShotOfOneShip, ShiftAddsShotsInTheNextSlotsAndAPlainClickReplacesThem) {
  // Reads the pane anew at each call, so the same lambda serves before and after a click.
  const auto slots = [&] {
    std::vector<std::pair<std::uint32_t, std::uint64_t>> out;
    for (const auto& shot : pane.trajectories) out.emplace_back(shot.color_slot, shot.number);
    return out;
  };
  using Slots = std::vector<std::pair<std::uint32_t, std::uint64_t>>;

  fire_trajectory_shot(pane, ships, {kRect, kCentre, false}, ports);
  // Copied now, because the shot that holds it is gone after the plain click.
  const MeshId first_mesh = *pane.trajectories.front().mesh;
  fire_trajectory_shot(pane, ships, {kRect, kCentre, true}, ports);
  fire_trajectory_shot(pane, ships, {kRect, kCentre, true}, ports);
  EXPECT_EQ(slots(), (Slots{{0, 0}, {1, 1}, {2, 2}}));

  fire_trajectory_shot(pane, ships, {kRect, kOffShip, true}, ports);
  EXPECT_EQ(pane.trajectories.size(), 3U) << "Shift keeps the shots on a click off the ship";

  fire_trajectory_shot(pane, ships, {kRect, kCentre, false}, ports);
  // The slot starts again at 0, while the number goes on to 3: slots are reused, shot numbers are
  // not.
  EXPECT_EQ(slots(), (Slots{{0, 3}}));
  EXPECT_FALSE(pane.viewport.meshes.contains(first_mesh)) << "replaced shots take their meshes along";

  const MeshId last_mesh = *pane.trajectories.front().mesh;
  fire_trajectory_shot(pane, ships, {kRect, kOffShip, false}, ports);
  EXPECT_TRUE(pane.trajectories.empty());
  EXPECT_FALSE(pane.viewport.meshes.contains(last_mesh));
}

TEST(TrajectoryShot, WithoutUsableShellsTheLineFollowsThePointerAndHasNoArcsOrStops) {
  struct Case {
    const char* what;
    std::vector<PenCheckShip> ships;
    float range_km;
    std::size_t arcs;
    bool follows_pointer;
  };
  const auto he = shell(bl::AmmoType::Kind::HE, 152);
  auto no_model = shell(bl::AmmoType::Kind::AP, 203);
  // Without a normalization no ballistic model can be made from the shell, so it counts as one
  // that cannot be simulated.
  no_model.normalization.reset();
  const std::vector<Case> cases = {
      {"no compared ship", {}, 10, 0, true},
      {"a ship without shells", {ship({})}, 10, 0, true},
      {"a shell that cannot be simulated", {ship({no_model})}, 10, 0, true},
      {"out of reach", {ship({shell(bl::AmmoType::Kind::AP, 203)})}, 400, 0, true},
      {"HE only: arcs from each ship's first shell, no stops", {ship({he}), ship({he})}, 10, 2, false},
      {"a range of 0 km", {ship({shell(bl::AmmoType::Kind::AP, 203)})}, 0, 0, false},
  };
  for (const Case& c : cases) {
    ArmorPane pane = side_pane();
    pane.trajectory_range_km = c.range_km;
    // A fresh recorder and pane per case keep the calls and shots of one from showing up in the
    // next.
    Recorder recorder;
    fire_trajectory_shot(pane, c.ships, {kRect, kCentre, false}, recorder.ports());
    ASSERT_EQ(pane.trajectories.size(), 1U) << c.what;
    const ShotTrajectory& shot = pane.trajectories.front();
    EXPECT_EQ(shot.arcs.size(), c.arcs) << c.what;
    EXPECT_TRUE(shot.stops.empty()) << c.what;
    EXPECT_FALSE(shot.first_stop) << c.what;
    EXPECT_EQ(shot.plates.size(), 2U) << c.what << ": the plates are recorded all the same";
    // Straight ahead is expected where no reference shell gives a fall. For the HE and 0 km cases
    // the direction is left unchecked.
    if (c.follows_pointer) expect_near(shot.direction, {0, 0, -1}, 1e-5F);
  }
}

TEST_F(TrajectoryShotOfOneShip, RecomputingFromAnotherRangeRebuildsArcsAndMesh) {
  fire_trajectory_shot(pane, ships, {kRect, kCentre, false}, ports);
  // Refers into the pane's vector. Recomputing keeps it valid; firing another shot could move the
  // elements and leave it dangling.
  ShotTrajectory& shot = pane.trajectories.front();
  const MeshId before = *shot.mesh;
  const float near_impact = shot.arcs.at(0).impact.impact_angle;

  // The range is the shot's own. The new arc has to come from here, since the pane's setting stays
  // as it was.
  shot.range_km = 15;
  pane.viewport.camera.distance = 40;
  recompute_trajectory(shot, ships, pane, ports);
  ASSERT_EQ(shot.arcs.size(), 1U);
  EXPECT_GT(shot.arcs[0].impact.impact_angle, near_impact) << "a longer range falls more steeply";
  // The old mesh must go when the new one is built, or every change of range would leave one
  // behind.
  EXPECT_FALSE(pane.viewport.meshes.contains(before));
  ASSERT_TRUE(shot.mesh);
  EXPECT_TRUE(pane.viewport.meshes.contains(*shot.mesh));
  EXPECT_EQ(shot.built_at_distance, 40.0F);
  // One call from firing and one from recomputing.
  EXPECT_EQ(recorder.results, 2);
}

TEST_F(TrajectoryShotOfOneShip, ReFiringTipsTheLineByTheReferenceShellsFallAtTheNewRange) {
  fire_trajectory_shot(pane, ships, {kRect, kCentre, false}, ports);
  ShotTrajectory& shot = pane.trajectories.front();

  shot.range_km = 15;
  recompute_trajectory(shot, ships, pane, ports);
  const auto far = shell_impact_at_range(ships[0].shells[0], 15000);
  ASSERT_TRUE(far);
  const float fall = far->impact_angle;
  expect_near(shot.direction, {0, -std::sin(fall), -std::cos(fall)}, 1e-5F);
  // The plates are those of the tipped line, met at its fall, from the clicked point on.
  expect_near(shot.origin, viewport_3d::vector_math::scale(shot.direction, -50), 1e-3F);
  ASSERT_EQ(shot.plates.size(), 2U);
  // Both walls are upright and parallel, so a single angle fits every plate of the line.
  for (const PlateHit& plate : shot.plates) EXPECT_NEAR(plate.angle_degrees, fall * 57.29578F, 1e-2F);
  expect_near(shot.plates[1].position, {0, -2 * std::tan(fall), -2}, 1e-3F);
  EXPECT_NEAR(shot.plates[1].distance_behind_first, 2 / std::cos(fall), 1e-3F);
  EXPECT_EQ(shot.total_thickness, 510.0F);

  // A line straight down has no heading of its own: it falls along -z.
  shot.direction = {0, -1, 0};
  recompute_trajectory(shot, ships, pane, ports);
  // With no level part left in the direction there is nothing to divide by, so the fixed heading
  // takes its place and the fall is applied to that.
  expect_near(shot.direction, {0, -std::sin(far->impact_angle), -std::cos(far->impact_angle)}, 1e-5F);
  expect_near(recorder.arc_calls.back().first, {0, 0, -1}, 1e-6F);

  // At 0 km nothing is fired and the line stays as it was, with its plates.
  const Vec3 before = shot.direction;
  const std::vector<PlateHit> plates = shot.plates;
  shot.range_km = 0;
  recompute_trajectory(shot, ships, pane, ports);
  // Compared exactly and not within a tolerance: the line has to be left alone, not worked out
  // again to nearly the same values.
  EXPECT_EQ(shot.direction, before);
  EXPECT_EQ(shot.plates, plates);
  // The old arcs and stops belonged to the previous range, so they are cleared even though the
  // line is kept.
  EXPECT_TRUE(shot.arcs.empty());
  EXPECT_TRUE(shot.stops.empty());
  EXPECT_FALSE(shot.first_stop);
}

TEST(TrajectoryShot, ArcsOfAShipWithoutUsableBoundsSpanTwentyUnits) {
  Recorder recorder;
  const std::vector<PenCheckShip> ships = {ship({shell(bl::AmmoType::Kind::AP, 203)})};
  const float inf = std::numeric_limits<float>::infinity();
  // The first pair is inside out, as a box that no point was ever added to; the second has no
  // extent. Either would give an arc size that is infinite or 0.
  for (const auto& [low, high] :
       {std::pair<Vec3, Vec3>{{inf, inf, inf}, {-inf, -inf, -inf}}, std::pair<Vec3, Vec3>{{1, 1, 1}, {1, 1, 1}}}) {
    ArmorPane pane = side_pane();
    pane.loaded->bounds_min = low;
    pane.loaded->bounds_max = high;
    fire_trajectory_shot(pane, ships, {kRect, kCentre, false}, recorder.ports());
  }
  ArmorPane unloaded = side_pane();
  unloaded.loaded.reset();
  fire_trajectory_shot(unloaded, ships, {kRect, kCentre, false}, recorder.ports());
  // One recorder sees all three shots: inside-out bounds, a box without extent and no loaded ship.
  // Size 10 makes an arc of 20 units, twice the size.
  EXPECT_EQ(recorder.arc_sizes, (std::vector<float>{10, 10, 10}));
}

TEST_F(TrajectoryShotOfOneShip, NinthShotTakesTheFirstColourAgain) {
  for (int i = 0; i < 9; ++i) fire_trajectory_shot(pane, ships, {kRect, kCentre, true}, ports);
  ASSERT_EQ(pane.trajectories.size(), 9U);
  // The slot itself keeps counting to 8; the wrap to the first colour happens in trajectory_color.
  EXPECT_EQ(pane.trajectories[8].color_slot, 8U);
  EXPECT_EQ(armor_common::armor_viewer_state::trajectory_color(8),
            armor_common::armor_viewer_state::trajectory_color(0));
  EXPECT_NE(armor_common::armor_viewer_state::trajectory_color(7),
            armor_common::armor_viewer_state::trajectory_color(0));
}

PlateHit plate_at(float thickness, float angle, float distance, Vec3 position = {}) {
  PlateHit hit;
  hit.zone = "Hull";
  hit.material = "Belt";
  hit.thickness = thickness;
  hit.angle_degrees = angle;
  hit.distance_behind_first = distance;
  hit.position = position;
  return hit;
}

// Walks through neither, either one and both. With a stop at 5 and a detonation at 3 the shell
// ends at 3; with the stop moved to 2 it ends there.
TEST(ShotAtPoint, EndPlateIsTheEarlierOfStopAndDetonation) {
  PenetrationOutcome outcome;
  EXPECT_FALSE(shell_end_plate(outcome));
  outcome.stopped_at = 5;
  EXPECT_EQ(shell_end_plate(outcome), 5U);
  outcome.detonated_after = 3;
  EXPECT_EQ(shell_end_plate(outcome), 3U);
  outcome.stopped_at.reset();
  EXPECT_EQ(shell_end_plate(outcome), 3U);
  outcome.stopped_at = 2;
  EXPECT_EQ(shell_end_plate(outcome), 2U);
}

TEST(ShotAtPoint, DetonatesAlongTheLineOnlyWithAnArmedFuse) {
  const auto model = bl::shell_ballistics(shell(bl::AmmoType::Kind::AP, 203));
  ASSERT_TRUE(model);
  const auto impact = bl::impact_at_range(*model, 5000);
  ASSERT_TRUE(impact);
  // 50 mm arms the 34 mm fuse; 10 mm does not.
  const std::vector<PlateHit> arming = {plate_at(50, 0, 0, {1, 2, 3}), plate_at(20, 0, 30, {1, 2, -27})};
  // The direction is 4 long on purpose: the detonation point below is right just if it is brought
  // to length 1 first, otherwise it would lie four times too far away.
  const ShotAtPoint armed = simulate_shot_at_point(*model, *impact, arming, {0, 0, -4}, false);
  ASSERT_TRUE(armed.outcome.fuse_armed_at);
  EXPECT_EQ(*armed.outcome.fuse_armed_at, 0U);
  ASSERT_TRUE(armed.detonation_point);
  // The distance counts from the first plate at {1, 2, 3} along -Z, so z alone changes.
  expect_near(*armed.detonation_point, {1, 2, 3 - armed.outcome.detonation_distance}, 1e-5F);
  EXPECT_EQ(armed.end_plate, shell_end_plate(armed.outcome));
  // A zero direction does not divide by zero: the detonation sits on the first plate.
  const ShotAtPoint still = simulate_shot_at_point(*model, *impact, arming, {0, 0, 0}, false);
  ASSERT_TRUE(still.detonation_point);
  // The tolerance is 0: no offset at all may be added.
  expect_near(*still.detonation_point, {1, 2, 3}, 0);

  const std::vector<PlateHit> thin = {plate_at(10, 0, 0)};
  const ShotAtPoint unarmed = simulate_shot_at_point(*model, *impact, thin, {0, 0, -1}, false);
  EXPECT_FALSE(unarmed.outcome.fuse_armed_at);
  EXPECT_FALSE(unarmed.detonation_point);
  // Without plates there is neither a fuse to arm nor a first position to measure from.
  EXPECT_FALSE(simulate_shot_at_point(*model, *impact, {}, {0, 0, -1}, false).detonation_point);
}

TEST(TrajectoryArcPoints, EndsAtTheShipAndPeaksAtLeastTwoPercentOfItsLength) {
  auto params = shell(bl::AmmoType::Kind::AP, 203);
  const auto model = bl::shell_ballistics(params);
  ASSERT_TRUE(model);
  const Vec3 end{5, 1, 2};
  const Vec3 heading{0, 0, -1};

  // A flat flight (about 2 metres high over 10 km) is drawn 0.4 units high over 20.
  ShellImpact flat;
  flat.launch_angle = 0.0087F;
  // Guards the case itself: with a ratio of 0.02 or more the minimum height would not come into
  // play.
  ASSERT_LT(bl::simulate_trajectory(*model, flat.launch_angle, 60).apex_ratio, 0.02F);
  const auto low = trajectory_arc_points(*model, flat, heading, end, 10);
  ASSERT_EQ(low.size(), 60U);
  // Size 10 gives a length of 20, so the arc starts 20 units back against the heading, at z = 2 +
  // 20 = 22.
  expect_near(low.front(), {5, 1, 22}, 1e-4F);
  expect_near(low.back(), end, 1e-5F);
  // The highest of the evenly spaced samples sits just below the flight's top.
  float peak = -1e9F;
  for (const Vec3& p : low) peak = std::max(peak, p[1]);
  // The arc ends at y = 1, so heights are taken from there. The minimum is 0.02 * 20 = 0.4.
  EXPECT_NEAR(peak - 1, 0.4F, 1e-3F);
  EXPECT_LE(peak - 1, 0.4F + 1e-6F);

  // A steep flight keeps its own shape: its peak is its height over range.
  ShellImpact steep;
  steep.launch_angle = 0.5F;
  const float ratio = bl::simulate_trajectory(*model, steep.launch_angle, 60).apex_ratio;
  ASSERT_GT(ratio, 0.02F);
  float top = -1e9F;
  for (const Vec3& p : trajectory_arc_points(*model, steep, heading, end, 10)) top = std::max(top, p[1]);
  // Here the ratio is above the minimum, so the height is the length of 20 times that ratio,
  // unraised.
  EXPECT_NEAR(top - 1, 20 * ratio, 1e-4F);

  // A shell that never rises gives exactly the two ends.
  params.muzzle_speed = 0;
  const auto still = bl::shell_ballistics(params);
  ASSERT_TRUE(still);
  // With no speed there is no curve to sample, so the 60 points shrink to start and end.
  const auto two = trajectory_arc_points(*still, flat, heading, end, 10);
  ASSERT_EQ(two.size(), 2U);
  expect_near(two[0], {5, 1, 22}, 0);
  expect_near(two[1], end, 0);
}

TEST(ShellResults, OneEntryPerComparedShellWithOutcomesForApInReach) {
  ShotTrajectory shot;
  shot.range_km = 10;
  shot.plates = {plate_at(10, 0, 0), plate_at(500, 0, 2)};
  auto far_reaching = shell(bl::AmmoType::Kind::AP, 460);
  far_reaching.name = "big";
  far_reaching.muzzle_speed = 780;
  far_reaching.mass = 1460;
  auto no_model = shell(bl::AmmoType::Kind::AP, 152);
  no_model.normalization.reset();
  PenCheckShip first = ship({shell(bl::AmmoType::Kind::AP, 203), shell(bl::AmmoType::Kind::HE, 203)});
  first.display_name = "First";
  PenCheckShip second = ship({no_model, far_reaching});
  second.display_name = "Second";
  // The empty ship in the middle yields no entry but still counts: the second ship's shells must
  // carry index 2 and not 1.
  const std::vector<PenCheckShip> ships = {first, ship({}), second};

  compute_shell_results(shot, ships, 7, false);
  ASSERT_TRUE(shot.shell_results);
  const auto& results = *shot.shell_results;
  EXPECT_EQ(results.comparison_generation, 7U);
  EXPECT_EQ(results.range_km, 10.0F);
  ASSERT_EQ(results.shells.size(), 4U);
  // Ship index, shell index, ship name and whether an outcome is expected. The HE shell and the
  // one without a model keep their entries and merely lack an outcome, so the list matches the
  // compared shells one to one.
  const std::vector<std::tuple<std::size_t, std::size_t, std::string, bool>> expected = {
      {0, 0, "First", true}, {0, 1, "First", false}, {2, 0, "Second", false}, {2, 1, "Second", true}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& [ship_index, shell_index, name, simulated] = expected[i];
    EXPECT_EQ(results.shells[i].ship, ship_index) << i;
    EXPECT_EQ(results.shells[i].shell, shell_index) << i;
    EXPECT_EQ(results.shells[i].ship_name, name) << i;
    EXPECT_EQ(results.shells[i].params, ships[ship_index].shells[shell_index]) << i;
    EXPECT_EQ(results.shells[i].outcome.has_value(), simulated) << i;
  }
  // The 203 mm shell overmatches 10 mm and shatters on 500 mm, which is the earliest end of all.
  EXPECT_EQ(results.shells[0].outcome->stopped_at, 1U);
  // The earliest end over all simulated shells, as a plate index; entries without an outcome have
  // no say in it.
  EXPECT_EQ(results.first_end, 1U);

  shot.range_km = 0;
  compute_shell_results(shot, ships, 8, false);
  // At 0 km nothing can be simulated, yet all four entries stay. Outcomes and first_end from the
  // 10 km run must not survive.
  EXPECT_EQ(shot.shell_results->shells.size(), 4U);
  for (const auto& result : shot.shell_results->shells) EXPECT_FALSE(result.outcome);
  EXPECT_FALSE(shot.shell_results->first_end);
}

// Remembered flights answer exactly as the flights themselves, for each shell and range apart.
TEST(ShellImpactAtRange, RememberedImpactsEqualFreshOnes) {
  // Turns the fields into a vector, so that one exact comparison covers all six.
  const auto field_list = [](const ShellImpact& i) {
    return std::vector<float>{i.distance, i.impact_speed, i.impact_angle, i.flight_time, i.penetration, i.launch_angle};
  };
  auto other = shell(bl::AmmoType::Kind::AP, 203);
  other.muzzle_speed = 760;
  // The first round may have to compute the flights; the second asks for the same ones again, when
  // they can be remembered.
  for (int round = 0; round < 2; ++round) {
    // The shells differ in muzzle speed alone, so a memory that went by calibre or name would hand
    // one the other's impact.
    for (const ShellParams& s : {shell(bl::AmmoType::Kind::AP, 203), other}) {
      const auto model = bl::shell_ballistics(s);
      ASSERT_TRUE(model);
      // 12000 and 12000.5 are close enough to be confused if ranges were rounded to whole metres.
      for (float range : {0.0F, 8000.0F, 12000.0F, 12000.5F}) {
        const auto remembered = shell_impact_at_range(s, range);
        const auto fresh = bl::impact_at_range(*model, range);
        ASSERT_EQ(remembered.has_value(), fresh.has_value()) << range;
        if (fresh) {
          EXPECT_EQ(field_list(*remembered), field_list(*fresh)) << s.muzzle_speed << " " << range;
        }
      }
    }
  }
  auto unsimulated = shell(bl::AmmoType::Kind::AP, 203);
  unsimulated.normalization.reset();
  // A shell without a model and a range out of reach both give an empty result, not a default
  // impact.
  EXPECT_FALSE(shell_impact_at_range(unsimulated, 8000));
  EXPECT_FALSE(shell_impact_at_range(shell(bl::AmmoType::Kind::AP, 203), 400000));
}

TEST(SplashAnalysis, SizeComesFromTheLargestHeOrSapCaliber) {
  EXPECT_FALSE(splash_size({}));
  const std::vector<PenCheckShip> ships = {
      ship({shell(bl::AmmoType::Kind::AP, 460), shell(bl::AmmoType::Kind::HE, 152)}),
      ship({shell(bl::AmmoType::Kind::CS, 203)})};
  // The 460 mm shell is larger but AP, so it is passed over; CS counts beside HE. 203 / 6 / 1000
  // is about 0.034, where 460 would give 0.077.
  EXPECT_FLOAT_EQ(*splash_size(ships), 203.0F / 6 / 1000);
  EXPECT_FALSE(splash_size(std::vector<PenCheckShip>{ship({shell(bl::AmmoType::Kind::AP, 460)})}));
}

TEST(SplashAnalysis, BoxesContainingThePointWithInclusiveBounds) {
  const std::vector<SplashBoxHit> boxes = {
      {"edge", {0, 0, 0}, {1, 1, 1}}, {"apart", {2, 0, 0}, {3, 1, 1}}, {"around", {-1, -1, -1}, {4, 4, 4}}};
  quillhaven::armor_common::splash::SplashData data;
  data.boxes = boxes;
  // The point lies on the upper x face of "edge". The 0.03 cube around it stays far from "apart",
  // which begins at x = 2.
  const auto inside =
      reached_boxes(boxes, quillhaven::armor_common::splash::splash_boxes_at_point({1, 0, 0.5F}, 0.03F, data, nullptr));
  ASSERT_EQ(inside.size(), 2U);
  EXPECT_EQ(inside[0].name, "edge");
  EXPECT_EQ(inside[1].name, "around");
}

TEST(SplashAnalysis, ClickRecordsTheBoxesAndHitsAndAClickOffTheShipClearsThem) {
  ArmorPane pane = side_pane();
  pane.loaded->splash.emplace();
  // The click lands on the origin, inside "bow" and 10 units short of "stern".
  pane.loaded->splash->boxes = {{"bow", {-1, -1, -1}, {1, 1, 1}}, {"stern", {10, -1, -1}, {12, 1, 1}}};
  Recorder recorder;
  const ShotPorts ports = recorder.ports();
  const std::vector<PenCheckShip> ships = {ship({shell(bl::AmmoType::Kind::HE, 152)})};

  run_splash_analysis(pane, ships, false, {kRect, kCentre, false}, ports);
  ASSERT_TRUE(pane.splash_result);
  expect_near(pane.splash_result->point, {0, 0, 0}, 1e-4F);
  EXPECT_FLOAT_EQ(pane.splash_result->size, 152.0F / 6 / 1000);
  ASSERT_EQ(pane.splash_result->boxes.size(), 1U);
  EXPECT_EQ(pane.splash_result->boxes[0].name, "bow");
  ASSERT_TRUE(pane.splash_result->hits);
  EXPECT_EQ(recorder.volume_hits, 1);

  // After the list lost its last HE or SAP shell the cube has size 0: the box holding the point, no volume.
  pane.splash_meshes = {7};
  const std::vector<PenCheckShip> ap_only = {ship({shell(bl::AmmoType::Kind::AP, 203)})};
  run_splash_analysis(pane, ap_only, false, {kRect, kCentre, false}, ports);
  // Mesh 7 is in fact the front wall, entered above as a leftover splash mesh so that its removal
  // can be seen.
  EXPECT_FALSE(pane.viewport.meshes.contains(7));
  ASSERT_TRUE(pane.splash_result);
  EXPECT_EQ(pane.splash_result->size, 0.0F);
  ASSERT_EQ(pane.splash_result->boxes.size(), 1U);
  // "bow" ends at z = -1 and the rear wall stands at z = -2, so the click was still taken on the
  // front wall before its mesh went.
  EXPECT_EQ(pane.splash_result->boxes[0].name, "bow");
  EXPECT_EQ(pane.splash_result->containing_box, "bow");
  EXPECT_FALSE(pane.splash_result->hits);
  // Still 1 from the first click: the port is not called for a cube of size 0.
  EXPECT_EQ(recorder.volume_hits, 1);

  run_splash_analysis(pane, ships, false, {kRect, kOffShip, false}, ports);
  EXPECT_FALSE(pane.splash_result);
}

TEST(SplashAnalysis, TheVolumeIsBuiltInTheModelsAxesAtTheClickEvenAfterTheRollMoves) {
  ArmorPane pane = side_pane();
  pane.viewport.roll = 0.3F;
  pane.loaded->splash.emplace();
  // Large enough to hold the point under any roll, so the box test cannot decide the outcome.
  pane.loaded->splash->boxes = {{"all", {-40, -40, -40}, {40, 40, 40}}};
  Recorder recorder;
  const ShotPorts ports = recorder.ports();
  const std::vector<PenCheckShip> ships = {ship({shell(bl::AmmoType::Kind::HE, 152)})};
  // Off the roll's axis, so the roll moves the point.
  const viewport_3d::ScreenPoint off_axis{kCentre.x + 40, kCentre.y - 30};
  run_splash_analysis(pane, ships, false, {kRect, off_axis, false}, ports);
  ASSERT_TRUE(pane.splash_result);
  ASSERT_EQ(recorder.volume_points.size(), 1U);
  // The recorded point is in world axes; this turns it back by the current roll, the axes in which
  // the volume port expects it.
  const Vec3 model = viewport_3d::rotate_to_model(pane.viewport, pane.splash_result->point);
  expect_near(pane.splash_result->model_point, model, 1e-6F);
  expect_near(recorder.volume_points[0], model, 1e-6F);
  EXPECT_GT(std::abs(model[0] - pane.splash_result->point[0]) + std::abs(model[1] - pane.splash_result->point[1]),
            1e-3F)
      << "the roll moves the point between the two axes";
  // A rebuild under another roll still builds the volume where the click was on the model.
  pane.viewport.roll = -0.2F;
  // Has to use the stored model_point. Turning the world point back by the new roll of -0.2 would
  // put the volume somewhere else on the model.
  rebuild_splash_meshes(pane, ships, false, ports);
  ASSERT_EQ(recorder.volume_points.size(), 2U);
  expect_near(recorder.volume_points[1], model, 1e-6F);
}

TEST(SplashAnalysis, AShipWithoutSplashBoxesGetsNoHits) {
  ArmorPane pane = side_pane();
  Recorder recorder;
  run_splash_analysis(pane, std::vector<PenCheckShip>{ship({shell(bl::AmmoType::Kind::HE, 152)})}, true,
                      {kRect, kCentre, false}, recorder.ports());
  // The click still leaves a result with its point; just the boxes and the volume are missing, as
  // the loaded ship has no splash data.
  ASSERT_TRUE(pane.splash_result);
  EXPECT_TRUE(pane.splash_result->boxes.empty());
  EXPECT_FALSE(pane.splash_result->hits);
  EXPECT_EQ(recorder.volume_hits, 0);
}

}  // namespace
