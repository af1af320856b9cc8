// A pane's shots after the roll or the ricochet option changed: turned with the model, their plates
// found again from the hit nearest the impact point, fired again in order.
#include "quillhaven/armor_viewer/control_strip/control_strip.hpp"

#include "quillhaven/viewport_3d/picking.hpp"
#include "quillhaven/viewport_3d/vector_math.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace quillhaven;
using namespace quillhaven::armor_viewer::control_strip;
using namespace quillhaven::armor_viewer;
using namespace quillhaven::armor_viewer::tab;
using armor_common::armor_viewer_state::ShotTrajectory;
namespace vp = quillhaven::viewport_3d;
namespace mx = dovuzeruro::model_export;

// Ten degrees in radians, about 0.1745; the factor is pi / 180.
constexpr float kTenDegrees = 10.0F * 0.017453292F;

mx::PlateInfo plate(const char* zone, float thickness) {
  mx::PlateInfo info;
  info.zone = zone;
  info.material_name = "steel";
  info.thickness = thickness;
  return info;
}

// Two walls across the x axis, at x = -1 (20 mm "Belt") and x = 1 (30 mm "Citadel"), 10 units square.
// The table of mesh 9 is one triangle short, so the last triangle has no plate.
class ArcRefresh : public testing::Test {
 protected:
  ArcRefresh() {
    pane = ArmorPane::create(1, {});
    pane.viewport.pick_meshes[9] = {{{-1, -5, -5},
                                     {-1, 5, -5},
                                     {-1, 5, 5},
                                     {-1, -5, 5},  //
                                     {1, -5, -5},
                                     {1, 5, -5},
                                     {1, 5, 5},
                                     {1, -5, 5}},
                                    {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}};
    pane.viewport.meshes[9].visible = true;
    // Plates are looked up by triangle number, so each wall, being two triangles, needs its plate
    // twice.
    pane.plate_tables = {{9, {plate("Belt", 20), plate("Belt", 20), plate("Citadel", 30), plate("Citadel", 30)}}};
    // Stands in for the penetration calculation: it notes which shot was fired and with which
    // option, and leaves the shot untouched. Whatever changes in a shot is thus the work of the
    // function under test.
    ports.compute_results = [this](ShotTrajectory& shot, std::span<const PenCheckShip>, std::uint64_t,
                                   bool continue_past) {
      fired.push_back(shot.number);
      fired_with_continue = continue_past;
    };
  }
  // A shot at `impact` along +x, fired at the current roll.
  ShotTrajectory& shoot(vp::Vec3 impact) {
    ShotTrajectory shot;
    // The number is the count before adding, so shots are numbered 0, 1, 2 and the fired list
    // shows their order directly.
    shot.number = pane.trajectories.size();
    shot.direction = {1, 0, 0};
    shot.impact_point = impact;
    shot.origin = {impact[0] - 50, impact[1], impact[2]};
    // The roll at the time of the cast is stored with the shot; re-aiming turns it by the
    // difference between this and the pane's current roll.
    shot.rotation = {pane.viewport.roll, 0};
    shot.range_km = 10;
    return pane.trajectories.emplace_back(std::move(shot));
  }

  ArmorPane pane;
  armor_common::shots::ShotPorts ports;
  std::vector<std::uint64_t> fired;
  bool fired_with_continue = false;
};

void expect_near(const vp::Vec3& a, const vp::Vec3& b, const char* what) {
  // The tolerance absorbs the float rounding of turning a shot there and back.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-5F) << what << " " << i;
}

TEST_F(ArcRefresh, RollingByTenDegreesAndBackLeavesEveryShotWhereItWas) {
  shoot({-1, 2, -1});
  shoot({-1, -3, 1});
  // The roll is set before the call, which reads the new value from the pane and the old one from
  // each shot.
  pane.viewport.roll = kTenDegrees;
  reaim_arcs_after_roll_change(pane, {}, ports);
  EXPECT_EQ(fired, (std::vector<std::uint64_t>{0, 1})) << "every shot fired again, in order";
  const ShotTrajectory& first = pane.trajectories[0];
  // The shot turned with the model: the same model point and direction, now in the rolled world.
  expect_near(first.direction, vp::rotate_to_world(pane.viewport, {1, 0, 0}), "direction turned");
  expect_near(first.impact_point, vp::rotate_to_world(pane.viewport, {-1, 2, -1}), "impact turned");
  expect_near(vp::vector_math::add(first.origin, vp::vector_math::scale(first.direction, 50)), first.impact_point,
              "the line starts 50 units before it");
  EXPECT_FLOAT_EQ(first.rotation[0], kTenDegrees);
  // The walls turn by the same angle as the shot, so it still meets both of them head-on. They
  // stand 2 apart, and 20 + 30 mm gives the total of 50.
  ASSERT_EQ(first.plates.size(), 2U) << "the same two walls, rolled with the model";
  EXPECT_EQ(first.plates[0].zone, "Belt");
  EXPECT_EQ(first.plates[1].zone, "Citadel");
  EXPECT_NEAR(first.plates[0].distance_behind_first, 0, 1e-4F);
  EXPECT_NEAR(first.plates[1].distance_behind_first, 2, 1e-4F);
  EXPECT_NEAR(first.plates[0].angle_degrees, 0, 0.05F);
  EXPECT_FLOAT_EQ(first.total_thickness, 50);

  // Turning back works because the first pass stored ten degrees in the shots. Had it kept 0, this
  // pass would see no change and leave them turned.
  pane.viewport.roll = 0;
  reaim_arcs_after_roll_change(pane, {}, ports);
  expect_near(pane.trajectories[0].origin, {-51, 2, -1}, "origin back");
  expect_near(pane.trajectories[0].impact_point, {-1, 2, -1}, "impact point back");
  expect_near(pane.trajectories[0].direction, {1, 0, 0}, "direction back");
  expect_near(pane.trajectories[1].origin, {-51, -3, 1}, "second origin back");
  EXPECT_EQ(pane.trajectories[1].rotation[0], 0.0F) << "the final roll is recorded";
}

TEST_F(ArcRefresh, AShotCastAfterARollTurnsOnlyByTheChangeSinceItWasCast) {
  // The roll is already set when the shot is cast, so the stored and current values are equal and
  // the shot turns by nothing.
  pane.viewport.roll = kTenDegrees;
  shoot({-1, 2, -1});
  reaim_arcs_after_roll_change(pane, {}, ports);
  expect_near(pane.trajectories[0].direction, {1, 0, 0}, "no change since the cast");
  ASSERT_EQ(pane.trajectories[0].plates.size(), 2U);
}

TEST_F(ArcRefresh, PlatesStartAtTheHitNearestTheImpactPoint) {
  // Aimed at the far wall: the near wall lies before the impact point and is not listed.
  shoot({1, 2, -1});
  reaim_arcs_after_roll_change(pane, {}, ports);
  const ShotTrajectory& shot = pane.trajectories[0];
  ASSERT_EQ(shot.plates.size(), 1U);
  // The near wall is hit 2 units before the impact point. Counting starts at the far wall, so its
  // distance is 0 and the total is its own 30 mm.
  EXPECT_EQ(shot.plates[0].zone, "Citadel");
  EXPECT_EQ(shot.plates[0].distance_behind_first, 0.0F);
  EXPECT_FLOAT_EQ(shot.total_thickness, 30);
}

TEST_F(ArcRefresh, AShotBesideTheShipKeepsNoPlatesButIsFiredAgain) {
  // The walls end at y = 5, so a line at y = 20 misses them, rolled or not.
  ShotTrajectory& shot = shoot({-1, 20, 0});
  // Filled in beforehand to show that a search without hits clears the old plates and their total.
  shot.plates = {{"Belt", "steel", {-1, 2, -1}, 20, 0, 0}};
  shot.total_thickness = 20;
  pane.viewport.roll = -kTenDegrees;
  reaim_arcs_after_roll_change(pane, {}, ports);
  EXPECT_TRUE(pane.trajectories[0].plates.empty());
  EXPECT_EQ(pane.trajectories[0].total_thickness, 0.0F);
  EXPECT_EQ(fired.size(), 1U);
}

TEST_F(ArcRefresh, HitsWithoutAPlateAreLeftOut) {
  pane.plate_tables[0].second.pop_back();  // the far wall's second triangle has no plate
  // On the far wall the second triangle covers the half where z is greater than y, and (-2, 2)
  // lies in it.
  shoot({1, -2, 2});                       // through that triangle
  reaim_arcs_after_roll_change(pane, {}, ports);
  EXPECT_TRUE(pane.trajectories[0].plates.empty());
  // Now mesh 9 has no table at all, unlike above, where its table was too short; both must leave
  // the plates empty.
  pane.plate_tables.clear();
  shoot({-1, 2, -1});
  reaim_arcs_after_roll_change(pane, {}, ports);
  EXPECT_TRUE(pane.trajectories[1].plates.empty()) << "a mesh without plate data";
}

TEST_F(ArcRefresh, TheRicochetOptionFiresEveryShotAgainWithoutMovingIt) {
  shoot({-1, 2, -1});
  shoot({1, 3, 1});
  // Finds the plates first, so that the comparison below is made on filled lists.
  reaim_arcs_after_roll_change(pane, {}, ports);
  const auto before = pane.trajectories;
  // Drops the firings of that first pass, leaving those caused by the option alone.
  fired.clear();
  pane.continue_past_ricochet = true;
  refresh_arcs_after_option_change(pane, {}, ports);
  EXPECT_EQ(fired, (std::vector<std::uint64_t>{0, 1}));
  // The option must reach the calculation through the port; the shots themselves keep their line
  // and their plates.
  EXPECT_TRUE(fired_with_continue);
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(pane.trajectories[i].origin, before[i].origin);
    EXPECT_EQ(pane.trajectories[i].direction, before[i].direction);
    EXPECT_EQ(pane.trajectories[i].plates, before[i].plates);
  }
}

}  // namespace
