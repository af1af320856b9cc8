// The click tools of an armor pane against two armor walls seen from the side: which plates a shot
// crosses, its direction from the reference shell's fall angle, arcs and stops, slots with Shift, and
// the splash test. The analysis ports are fakes that record what they were given.
#include "quillhaven/armor_common/shots/shots.hpp"

#include "quillhaven/viewport_3d/picking.hpp"
#include "quillhaven/viewport_3d/vector_math.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace quillhaven;
using namespace quillhaven::armor_shots;
namespace bl = dovuzeruro::ballistics;
namespace mx = dovuzeruro::model_export;

const viewport_3d::ScreenRect kRect{{0, 0}, {200, 200}};
const viewport_3d::ScreenPoint kCentre{100, 100};
const viewport_3d::ScreenPoint kOffShip{2, 2};

ShellParams shell(bl::AmmoType::Kind kind, float caliber) {
  ShellParams s;
  s.name = "shell";
  s.ammo_type.kind = kind;
  s.caliber = caliber;
  s.mass = 118;
  s.muzzle_speed = 853;
  s.krupp = 2400;
  s.air_drag = 0.321F;
  s.normalization = 6;
  s.detonator_threshold = 34;
  return s;
}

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
  plate.zone = z == 0 ? "Bow" : "Citadel";
  plate.material_name = "steel";
  plate.thickness = thickness;
  pane.plate_tables.emplace_back(id, std::vector<mx::PlateInfo>{plate, plate});
}

// Two walls, 10 mm at z = 0 and 500 mm at z = -2, the camera 20 units in front of them on +Z.
ArmorPane side_pane() {
  ArmorPane pane = ArmorPane::create(1, {});
  pane.viewport.camera.target = {0, 0, 0};
  pane.viewport.camera.yaw = 0;
  pane.viewport.camera.pitch = 0;
  pane.viewport.camera.distance = 20;
  pane.viewport.next_mesh_id = 100;
  add_wall(pane, 7, 0, 10);
  add_wall(pane, 8, -2, 500);
  pane.loaded.emplace();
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
      EXPECT_EQ(c, armor_viewer_state::trajectory_color(shot.color_slot));
      drawn.emplace_back(shot.color_slot, world_space);
      const MeshId id = viewport.next_mesh_id++;
      viewport.meshes[id].visible = true;
      return id;
    };
    p.compute_results = [this](ShotTrajectory& shot, std::span<const PenCheckShip> ships, std::uint64_t, bool) {
      ++results;
      shot.shell_results.emplace().shells.resize(ships.size());
    };
    p.splash_volume_hits = [this](const LoadedArmorShip&, Vec3, float, const ShellParams&, bool) {
      ++volume_hits;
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
  const std::vector<PenCheckShip> ships = {
      ship({shell(bl::AmmoType::Kind::HE, 203), shell(bl::AmmoType::Kind::AP, 203)})};
  fire_trajectory_shot(pane, ships, {kRect, kCentre, false}, recorder.ports());

  ASSERT_EQ(pane.trajectories.size(), 1U);
  const ShotTrajectory& shot = pane.trajectories.front();
  const auto impact = impact_for_shell(ships[0].shells[1], 10000);
  ASSERT_TRUE(impact);
  const float fall = impact->impact_angle;
  ASSERT_GT(fall, 0.01F);
  expect_near(shot.direction, {0, -std::sin(fall), -std::cos(fall)}, 1e-5F);
  expect_near(shot.origin, viewport_3d::vector_math::scale(shot.direction, -50), 1e-3F);

  ASSERT_EQ(shot.plates.size(), 2U);
  EXPECT_EQ(shot.plates[0].zone, "Bow");
  EXPECT_EQ(shot.plates[1].zone, "Citadel");
  expect_near(shot.plates[1].position, {0, -2 * std::tan(fall), -2}, 1e-3F);
  EXPECT_NEAR(shot.plates[1].distance_behind_first, 2 / std::cos(fall), 1e-3F);
  EXPECT_NEAR(shot.plates[0].angle_degrees, fall * 57.29578F, 1e-2F);
  EXPECT_EQ(shot.total_thickness, 510.0F);

  // The AP shell overmatches 10 mm and stops in the 500 mm wall, where its stop is marked.
  EXPECT_EQ(shot.first_stop, 1U);
  ASSERT_EQ(shot.stops.size(), 1U);
  expect_near(shot.stops[0].point, shot.plates[1].position, 1e-3F);

  // One arc for the one ship, from its AP shell, ending where the shot enters, heading into the screen.
  ASSERT_EQ(shot.arcs.size(), 1U);
  EXPECT_EQ(shot.arcs[0].ship, 0U);
  EXPECT_NEAR(shot.arcs[0].impact.impact_angle, fall, 1e-6F);
  expect_near(recorder.arc_calls[0].first, {0, 0, -1}, 1e-5F);
  expect_near(recorder.arc_calls[0].second, shot.plates[0].position, 1e-5F);
  EXPECT_EQ(recorder.arc_sizes[0], 60.0F);

  EXPECT_EQ(shot.range_km, 10.0F);
  EXPECT_EQ(shot.built_at_distance, 20.0F);
  EXPECT_EQ(shot.number, 0U);
  EXPECT_EQ(pane.next_trajectory_id, 1U);
  ASSERT_TRUE(shot.mesh);
  EXPECT_TRUE(pane.viewport.meshes.contains(*shot.mesh));
  EXPECT_EQ(recorder.drawn, (std::vector<std::pair<std::uint32_t, bool>>{{0, true}}));
  EXPECT_EQ(recorder.results, 1);
}

TEST(TrajectoryShot, ShiftAddsShotsInTheNextSlotsAndAPlainClickReplacesThem) {
  ArmorPane pane = side_pane();
  Recorder recorder;
  const ShotPorts ports = recorder.ports();
  const std::vector<PenCheckShip> ships = {ship({shell(bl::AmmoType::Kind::AP, 203)})};
  const auto slots = [&] {
    std::vector<std::pair<std::uint32_t, std::uint64_t>> out;
    for (const auto& shot : pane.trajectories) out.emplace_back(shot.color_slot, shot.number);
    return out;
  };
  using Slots = std::vector<std::pair<std::uint32_t, std::uint64_t>>;

  fire_trajectory_shot(pane, ships, {kRect, kCentre, false}, ports);
  const MeshId first_mesh = *pane.trajectories.front().mesh;
  fire_trajectory_shot(pane, ships, {kRect, kCentre, true}, ports);
  fire_trajectory_shot(pane, ships, {kRect, kCentre, true}, ports);
  EXPECT_EQ(slots(), (Slots{{0, 0}, {1, 1}, {2, 2}}));

  fire_trajectory_shot(pane, ships, {kRect, kOffShip, true}, ports);
  EXPECT_EQ(pane.trajectories.size(), 3U) << "Shift keeps the shots on a click off the ship";

  fire_trajectory_shot(pane, ships, {kRect, kCentre, false}, ports);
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
    Recorder recorder;
    fire_trajectory_shot(pane, c.ships, {kRect, kCentre, false}, recorder.ports());
    ASSERT_EQ(pane.trajectories.size(), 1U) << c.what;
    const ShotTrajectory& shot = pane.trajectories.front();
    EXPECT_EQ(shot.arcs.size(), c.arcs) << c.what;
    EXPECT_TRUE(shot.stops.empty()) << c.what;
    EXPECT_FALSE(shot.first_stop) << c.what;
    EXPECT_EQ(shot.plates.size(), 2U) << c.what << ": the plates are recorded all the same";
    if (c.follows_pointer) expect_near(shot.direction, {0, 0, -1}, 1e-5F);
  }
}

TEST(TrajectoryShot, RecomputingFromAnotherRangeRebuildsArcsAndMesh) {
  ArmorPane pane = side_pane();
  Recorder recorder;
  const ShotPorts ports = recorder.ports();
  const std::vector<PenCheckShip> ships = {ship({shell(bl::AmmoType::Kind::AP, 203)})};
  fire_trajectory_shot(pane, ships, {kRect, kCentre, false}, ports);
  ShotTrajectory& shot = pane.trajectories.front();
  const MeshId before = *shot.mesh;
  const float near_impact = shot.arcs.at(0).impact.impact_angle;

  shot.range_km = 15;
  pane.viewport.camera.distance = 40;
  recompute_trajectory(shot, ships, pane, ports);
  ASSERT_EQ(shot.arcs.size(), 1U);
  EXPECT_GT(shot.arcs[0].impact.impact_angle, near_impact) << "a longer range falls more steeply";
  EXPECT_FALSE(pane.viewport.meshes.contains(before));
  ASSERT_TRUE(shot.mesh);
  EXPECT_TRUE(pane.viewport.meshes.contains(*shot.mesh));
  EXPECT_EQ(shot.built_at_distance, 40.0F);
  EXPECT_EQ(recorder.results, 2);
}

TEST(ShotStopPoint, MeasuresAlongTheUnitDirectionFromTheFirstPlate) {
  std::vector<PlateHit> plates(2);
  plates[0].position = {1, 2, 3};
  PenetrationResult result;
  EXPECT_FALSE(shot_stop_point(result, plates, {0, 0, -4}));
  result.stop_distance = 2.5F;
  expect_near(*shot_stop_point(result, plates, {0, 0, -4}), {1, 2, 0.5F}, 1e-6F);
  EXPECT_FALSE(shot_stop_point(result, {}, {0, 0, -4}));
}

TEST(SplashAnalysis, SizeComesFromTheLargestHeOrSapCaliber) {
  EXPECT_FALSE(splash_size({}));
  const std::vector<PenCheckShip> ships = {
      ship({shell(bl::AmmoType::Kind::AP, 460), shell(bl::AmmoType::Kind::HE, 152)}),
      ship({shell(bl::AmmoType::Kind::CS, 203)})};
  EXPECT_FLOAT_EQ(*splash_size(ships), 203.0F / 6 / 1000);
  EXPECT_FALSE(splash_size(std::vector<PenCheckShip>{ship({shell(bl::AmmoType::Kind::AP, 460)})}));
}

TEST(SplashAnalysis, BoxesContainingThePointWithInclusiveBounds) {
  const std::vector<SplashBoxHit> boxes = {
      {"edge", {0, 0, 0}, {1, 1, 1}}, {"apart", {2, 0, 0}, {3, 1, 1}}, {"around", {-1, -1, -1}, {4, 4, 4}}};
  const auto inside = splash_boxes_at_point({1, 0, 0.5F}, 0.03F, boxes);
  ASSERT_EQ(inside.size(), 2U);
  EXPECT_EQ(inside[0].name, "edge");
  EXPECT_EQ(inside[1].name, "around");
}

TEST(SplashAnalysis, ClickRecordsTheBoxesAndHitsAndAClickOffTheShipClearsThem) {
  ArmorPane pane = side_pane();
  pane.loaded->splash.emplace();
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
  EXPECT_FALSE(pane.viewport.meshes.contains(7));
  ASSERT_TRUE(pane.splash_result);
  EXPECT_EQ(pane.splash_result->size, 0.0F);
  ASSERT_EQ(pane.splash_result->boxes.size(), 1U);
  EXPECT_EQ(pane.splash_result->boxes[0].name, "bow");
  EXPECT_EQ(pane.splash_result->containing_box, "bow");
  EXPECT_FALSE(pane.splash_result->hits);
  EXPECT_EQ(recorder.volume_hits, 1);

  run_splash_analysis(pane, ships, false, {kRect, kOffShip, false}, ports);
  EXPECT_FALSE(pane.splash_result);
}

TEST(SplashAnalysis, AShipWithoutSplashBoxesGetsNoHits) {
  ArmorPane pane = side_pane();
  Recorder recorder;
  run_splash_analysis(pane, std::vector<PenCheckShip>{ship({shell(bl::AmmoType::Kind::HE, 152)})}, true,
                      {kRect, kCentre, false}, recorder.ports());
  ASSERT_TRUE(pane.splash_result);
  EXPECT_TRUE(pane.splash_result->boxes.empty());
  EXPECT_FALSE(pane.splash_result->hits);
  EXPECT_EQ(recorder.volume_hits, 0);
}

}  // namespace
