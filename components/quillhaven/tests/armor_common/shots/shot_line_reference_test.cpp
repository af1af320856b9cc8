// The line of fire of a shot cast at an inclined belt seen at an angle, and fired again at other ranges:
// its plates' angles, crossings and effective thicknesses checked against an independent Python reference.
#include "quillhaven/armor_common/shots/shots.hpp"

#include "../../support/run_program.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_paths/paths.hpp"
#include "shells.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

using namespace quillhaven;
using namespace quillhaven::armor_common::shots;
namespace bl = dovuzeruro::ballistics;
namespace mx = dovuzeruro::model_export;

// Fires shots at two leaning walls and hands the geometry, the fall angle and the resulting plates
// to a Python script that works the line out for itself. Each range is reached in two ways, by
// casting at it and by moving a finished shot to it, so both paths have to meet the same
// reference. walls() supplies the corners both to the pane that is shot at and to the JSON. This
// yaw is shared likewise: the camera takes it, and case_json derives the heading from it.
constexpr float kYaw = 0.4F;

ShellParams ap_shell() { return qh_test::test_shell(bl::AmmoType::Kind::AP, 203, "AP"); }

struct Wall {
  MeshId id;
  std::array<Vec3, 4> corners;
  float thickness;
};

// A 127 mm belt through the origin whose top leans 12 degrees out towards the camera, and a 40 mm bulkhead
// behind it leaning 20 degrees the other way.
std::vector<Wall> walls() {
  // Lean is depth gained per unit of height: tan(12 degrees) is about 0.213, so the belt's top
  // edge at y = 9 stands at z = 1.91 and its bottom edge at y = -8 at z = -1.70.
  const float belt = std::tan(12.0F * 0.017453292F);
  const float bulkhead = std::tan(20.0F * 0.017453292F);
  const auto wall = [](MeshId id, float z, float lean, float thickness) {
    return Wall{id,
                {{{-10, -8, z - 8 * lean}, {10, -8, z - 8 * lean}, {10, 9, z + 9 * lean}, {-10, 9, z + 9 * lean}}},
                thickness};
  };
  // The two planes lean towards each other going down and meet at about y = -5.2. The belt comes
  // first just for lines that reach the walls above that height, as those through the origin here
  // do.
  return {wall(7, 0, belt, 127), wall(8, -3, -bulkhead, 40)};
}

ArmorPane belt_pane() {
  ArmorPane pane = ArmorPane::create(1, {});
  pane.viewport.camera.target = {0, 0, 0};
  pane.viewport.camera.yaw = kYaw;
  pane.viewport.camera.pitch = 0;
  pane.viewport.camera.distance = 20;
  // Keeps newly handed out ids clear of the walls' 7 and 8.
  pane.viewport.next_mesh_id = 100;
  for (const Wall& w : walls()) {
    // The quad is split from corner 0 to corner 2. As y runs from -8 to 9, that diagonal passes x
    // = 0 at y = 0.5 and misses the clicked origin, where a hit on a shared edge would be
    // ambiguous.
    pane.viewport.pick_meshes[w.id] = {{w.corners.begin(), w.corners.end()}, {0, 1, 2, 0, 2, 3}};
    pane.viewport.meshes[w.id].visible = true;
    mx::PlateInfo plate;
    plate.zone = "Hull";
    plate.material_name = "Belt";
    plate.thickness = w.thickness;
    // Two equal entries, since the quad is made of two triangles.
    pane.plate_tables.emplace_back(w.id, std::vector<mx::PlateInfo>{plate, plate});
  }
  pane.loaded.emplace();
  pane.loaded->bounds_min = {-30, -5, -4};
  pane.loaded->bounds_max = {30, 5, 4};
  return pane;
}

std::string vec(const Vec3& v) { return fmt::format("[{:.9g}, {:.9g}, {:.9g}]", v[0], v[1], v[2]); }

// One case for the reference: the scene, the fall of the shell at the shot's range and what the program made.
std::string case_json(const std::string& name, const ShotTrajectory& shot, float fall) {
  const ShellParams shell = ap_shell();
  std::string plates;
  for (const Wall& w : walls()) {
    plates += fmt::format("{}{{\"thickness\": {:.9g}, \"corners\": [{}, {}, {}, {}]}}", plates.empty() ? "" : ", ",
                          w.thickness, vec(w.corners[0]), vec(w.corners[1]), vec(w.corners[2]), vec(w.corners[3]));
  }
  // Each condition guards the one after it. The pointer leads into the shot, so it holds no longer
  // than the shot's results do.
  const auto* outcome =
      shot.shell_results && !shot.shell_results->shells.empty() && shot.shell_results->shells.front().outcome
          ? &*shot.shell_results->shells.front().outcome
          : nullptr;
  std::string found;
  for (std::size_t i = 0; i < shot.plates.size(); ++i) {
    // The outcome may list fewer plates than the line crosses; those beyond its end get null.
    const std::string effective = outcome != nullptr && i < outcome->plates.size()
                                      ? fmt::format("{:.9g}", outcome->plates[i].effective_thickness)
                                      : "null";
    found += fmt::format("{}{{\"angle\": {:.9g}, \"behind\": {:.9g}, \"effective\": {}}}", found.empty() ? "" : ", ",
                         shot.plates[i].angle_degrees, shot.plates[i].distance_behind_first, effective);
  }
  // The script gets the level heading and the fall apart, and the program's direction as a result
  // to check. Normalization and ricochet angle are in degrees in the shell's parameters and are
  // turned into radians here.
  return fmt::format(
      "{{\"name\": \"{}\", \"heading\": [{:.9g}, 0, {:.9g}], \"fall\": {:.9g}, \"impact\": {}, "
      "\"shell\": {{\"caliber\": {:.9g}, \"normalization\": {:.9g}, \"always_ricochet\": {:.9g}}}, "
      "\"plates\": [{}], \"program\": {{\"direction\": {}, \"total\": {:.9g}, \"plates\": [{}]}}}}",
      name, -std::sin(kYaw), -std::cos(kYaw), fall, vec(shot.impact_point), shell.caliber,
      *shell.normalization * 0.017453292F, shell.always_ricochet_at * 0.017453292F, plates, vec(shot.direction),
      shot.total_thickness, found);
}

// Fills one port alone. Arcs and meshes do not enter the JSON, so their ports stay at their
// defaults.
ShotPorts result_ports() {
  ShotPorts ports;
  ports.compute_results = compute_shell_results;
  return ports;
}

TEST(ShotLineReference, CastAndReFiredLinesMeetThePlatesAtTheirFall) {
  PenCheckShip ship;
  ship.display_name = "Ship";
  ship.shells = {ap_shell()};
  const std::vector<PenCheckShip> ships = {ship};
  const ShotPorts ports = result_ports();
  const viewport_3d::ScreenRect rect{{0, 0}, {200, 200}};
  std::vector<std::string> cases;
  std::vector<float> belt_angles;
  // Three ranges, each cast and re-fired, make the six lines the script has to report at the end.
  for (const float km : {0.5F, 10.0F, 19.0F}) {
    // This function takes metres, while panes and shots hold kilometres.
    const auto impact = shell_impact_at_range(ap_shell(), km * 1000);
    ASSERT_TRUE(impact) << km;

    ArmorPane cast = belt_pane();
    cast.trajectory_range_km = km;
    fire_trajectory_shot(cast, ships, {rect, {100, 100}, false}, ports);
    ASSERT_EQ(cast.trajectories.size(), 1U) << km;
    cases.push_back(case_json(fmt::format("cast at {} km", km), cast.trajectories.front(), impact->impact_angle));

    // Cast at the default 10 km, then moved to this range from the analysis panel.
    ArmorPane moved = belt_pane();
    fire_trajectory_shot(moved, ships, {rect, {100, 100}, false}, ports);
    ASSERT_EQ(moved.trajectories.size(), 1U) << km;
    ShotTrajectory& shot = moved.trajectories.front();
    // Sets the shot's own range and leaves the pane's at its default. For 10 km nothing changes,
    // so that round checks that re-firing at the same range still meets the reference.
    shot.range_km = km;
    recompute_trajectory(shot, ships, moved, ports);
    cases.push_back(case_json(fmt::format("re-fired at {} km", km), shot, impact->impact_angle));
    ASSERT_FALSE(shot.plates.empty()) << km;
    // A level shell would meet the belt at about 25.7 degrees, from cos(0.4) * cos(12 degrees) =
    // 0.901. The fall comes on top because the belt leans towards the shell; on the bulkhead it
    // would work the other way.
    belt_angles.push_back(shot.plates.front().angle_degrees);
  }
  // The fall adds to the belt's own lean: the longer the range, the more oblique the hit.
  EXPECT_LT(belt_angles[0], belt_angles[1]);
  EXPECT_LT(belt_angles[1], belt_angles[2]);

  const krev_core::TempDir dir("qh-shot-line");
  ASSERT_FALSE(dir.path().empty());
  const auto file = dir.path() / "cases.json";
  std::string joined;
  for (const std::string& c : cases) joined += (joined.empty() ? "" : ",\n") + c;
  // The temporary stream closes here, so the file is complete before the script starts.
  std::ofstream(file) << "[" << joined << "]\n";
  const auto script = qh_test_paths::source_dir() / "components/quillhaven/tests/armor_common/shots/shot_line_ref.py";
  qh_test::Program python("/usr/bin/python3", {script.string(), file.string()}, {{"PATH", "/usr/bin:/bin"}});
  const qh_test::ProgramResult result = python.wait();
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  // The count of six makes a run over missing cases fail as well.
  EXPECT_NE(result.out.find("6 lines checked, 0 disagreements"), std::string::npos) << result.out;
}

}  // namespace
