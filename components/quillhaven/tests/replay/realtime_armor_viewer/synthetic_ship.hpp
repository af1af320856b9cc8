#pragma once
// A followed ship for the analysis tests: six armor walls across the model's x axis (50 and 25 mm in turn,
// the middle ones of the citadel) in a 60 by 10 by 30 box, a 406 mm AP shell that ricochets from 45 to 60
// degrees, and hits fired at it from a chosen heading in the model's frame, for a ship at any yaw.

#include "quillhaven/replay/realtime_armor_viewer/realtime_armor_viewer.hpp"

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace qh_test::realtime {

namespace rav = quillhaven::replay::realtime_armor_viewer;
namespace win = quillhaven::replay::window;
using quillhaven::viewport_3d::Vec3;

inline constexpr float kWalls[] = {-10, -6, -2, 2, 6, 10};
inline constexpr float kThickness[] = {50, 25, 50, 25, 50, 25};
inline constexpr const char* kZones[] = {"Hull", "Citadel", "Citadel", "Citadel", "Citadel", "Hull"};
inline constexpr Vec3 kShip{100, 0, 200};    // the followed ship's world position
inline constexpr float kShotDistance = 300;  // world units: 9 km

inline rav::ShellParams big_ap_shell() {
  rav::ShellParams s;
  s.name = "PAPA406_AP";
  s.ammo_type.kind = dovuzeruro::ballistics::AmmoType::Kind::AP;
  s.caliber = 406;
  s.mass = 1225;
  s.muzzle_speed = 762;
  s.krupp = 2574;
  s.air_drag = 0.3F;
  s.normalization = 6;
  s.detonator_threshold = 68;
  s.ricochet_at = 45;
  s.always_ricochet_at = 60;
  return s;
}

inline void add_walls(quillhaven::armor_common::armor_viewer_state::ArmorPane& pane) {
  for (std::size_t i = 0; i < std::size(kWalls); ++i) {
    const auto id = static_cast<quillhaven::viewport_3d::MeshId>(10 + i);
    const float x = kWalls[i];
    // y runs to 40 so that no triangle edge lies near the shots' line.
    pane.viewport.pick_meshes[id] = {{{x, -20, -100}, {x, -20, 100}, {x, 40, 100}, {x, 40, -100}}, {0, 1, 2, 0, 2, 3}};
    dovuzeruro::model_export::PlateInfo plate;
    plate.zone = kZones[i];
    plate.material_name = "steel";
    plate.thickness = kThickness[i];
    pane.plate_tables.emplace_back(id, std::vector<dovuzeruro::model_export::PlateInfo>{plate, plate});
  }
  pane.viewport.next_mesh_id = 1000;  // the paths' meshes never take a wall's id
  pane.loaded.emplace();
  pane.loaded->bounds_min = {-30, -5, -15};
  pane.loaded->bounds_max = {30, 5, 15};
}

// World travel of a shell whose model heading is `heading_deg` from +x towards +z, on a ship at `yaw`.
inline Vec3 world_travel(float heading_deg, float yaw) {
  const float t = heading_deg * std::numbers::pi_v<float> / 180;
  const Vec3 model{std::cos(t), 0, std::sin(t)};
  // The model's axes of a world vector d: R(yaw) d = l, model = (-l.z, l.y, -l.x); so l = (-m.z, m.y, -m.x)
  // and d = R(-yaw) l.
  const Vec3 l{-model[2], model[1], -model[0]};
  const float c = std::cos(yaw), s = std::sin(yaw);
  return {c * l[0] - s * l[2], l[1], s * l[0] + c * l[2]};
}

// A hit on the model's centre from a shot `kShotDistance` away along the heading.
inline win::ArmorEvent hit_from(float heading_deg, float yaw = 0, std::uint32_t shot_id = 1,
                                std::uint32_t salvo_id = 5) {
  const Vec3 travel = world_travel(heading_deg, yaw);
  win::ArmorEvent hit;
  hit.attacker = quillhaven::replay::window::EntityId{7};
  hit.shot_id = shot_id;
  hit.position = kShip;
  win::SalvoInfo salvo;
  salvo.salvo_id = salvo_id;
  salvo.ammo = dovuzeruro::game_params::GameParamId{42};
  salvo.shots.push_back({{kShip[0] - travel[0] * kShotDistance, 0, kShip[2] - travel[2] * kShotDistance}, shot_id});
  hit.salvo = salvo;
  hit.target_pose = win::TargetPose{kShip, yaw, 0, 0};
  return hit;
}

// Notes every overlay drawn: its colour and width, and whether it was drawn in the world's axes.
struct DrawRecorder {
  std::vector<quillhaven::armor_common::armor_viewer_state::TrajectoryColor> styles;
  std::vector<bool> world_space;
  void install(rav::RealtimeArmorViewer& viewer) {
    viewer.shot_ports.draw_trajectory = [this](quillhaven::viewport_3d::Viewport3d& viewport,
                                               const quillhaven::armor_common::armor_viewer_state::ShotTrajectory&,
                                               const quillhaven::armor_common::armor_viewer_state::TrajectoryColor& c,
                                               float, float, bool world) {
      styles.push_back(c);
      world_space.push_back(world);
      return std::optional<quillhaven::viewport_3d::MeshId>(viewport.next_mesh_id++);
    };
  }
};

}  // namespace qh_test::realtime
