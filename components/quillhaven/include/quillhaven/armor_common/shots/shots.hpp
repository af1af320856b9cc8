#pragma once
// The two click tools of an armor pane: a shot fired at the clicked plate with the compared ships'
// shells from the pane's firing range, and the splash test around the clicked point. The flight arcs,
// the shot's line mesh, the per-shell results and the splash volumes come from the armor analysis
// through `ShotPorts`; an empty port draws nothing and adds nothing.

#include "quillhaven/armor_common/armor_viewer_state/armor_pane.hpp"
#include "quillhaven_viewmodel/armor/penetration.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace quillhaven::armor_shots {

using armor_viewer_state::ArmorPane;
using armor_viewer_state::LoadedArmorShip;
using armor_viewer_state::PlateHit;
using armor_viewer_state::ShotTrajectory;
using armor_viewer_state::SplashBoxHit;
using armor_viewer_state::SplashResult;
using armor_viewer_state::SplashVolumeHits;
using armor_viewer_state::TrajectoryColor;
using dovuzeruro::ballistics::ImpactResult;
using dovuzeruro::ballistics::ShellBallistics;
using dovuzeruro::ballistics::ShellParams;
using quillhaven_viewmodel::armor::PenCheckShip;
using viewport_3d::MeshId;
using viewport_3d::Vec3;

// What the armor analysis computes and draws for the click tools.
struct ShotPorts {
  // The display arc of one ship's flight, ending at `entry`, horizontal along `heading`.
  std::function<std::vector<Vec3>(const ShellBallistics& model, const ImpactResult& impact, Vec3 heading, Vec3 entry,
                                  float ship_size)>
      trajectory_arc_points;
  // Uploads the shot's line mesh; none when it drew nothing.
  std::function<std::optional<MeshId>(viewport_3d::Viewport3d& viewport, const ShotTrajectory& shot,
                                      const TrajectoryColor& color, float camera_distance, float marker_opacity,
                                      bool world_space)>
      draw_trajectory;
  // Fills the shot's per-shell results for the compared ships, stamped with the comparison's generation.
  std::function<void(ShotTrajectory& shot, std::span<const PenCheckShip> ships, std::uint64_t generation,
                     bool continue_past_ricochet)>
      compute_results;
  // The splash volume around the point.
  std::function<viewport_3d::LineMesh(const std::vector<SplashBoxHit>& boxes, Vec3 point, float size)>
      splash_volume_mesh;
  // What the shell's splash beats around the point, with its mesh.
  std::function<SplashVolumeHits(const LoadedArmorShip& ship, Vec3 point, float size, const ShellParams& shell,
                                 bool ifhe)>
      splash_volume_hits;
};

// A primary click on the pane's viewport image.
struct ShotClick {
  viewport_3d::ScreenRect rect;
  viewport_3d::ScreenPoint pointer;
  bool shift = false;  // adds the shot to the others instead of replacing them
};

// What one shell did along the shot line: where it stopped or detonated, when it did.
struct PenetrationResult {
  std::optional<std::size_t> stop_index;  // the plate at or behind which it happened
  std::optional<float> stop_distance;     // along the line from the first plate
  std::optional<float> detonation_distance;
  dovuzeruro::ballistics::PenetrationOutcome outcome;
};

// `shell_ballistics` then `impact_at_range`; none when the shell cannot be simulated or falls short.
[[nodiscard]] std::optional<ImpactResult> impact_for_shell(const ShellParams& shell, float distance_m);

// The plates as (thickness, impact angle, distance along the line) through the plate-by-plate simulation.
[[nodiscard]] PenetrationResult simulate_shell_hits(const ShellBallistics& ballistics, const ImpactResult& impact,
                                                    std::span<const PlateHit> plates, bool continue_past_ricochet);

// Where the shell stopped or detonated: the first plate plus the distance along `direction`.
[[nodiscard]] std::optional<Vec3> shot_stop_point(const PenetrationResult& result, std::span<const PlateHit> plates,
                                                  Vec3 direction);

// The boxes the open cube of half edge `size` around the point overlaps or that hold the point (bounds
// inclusive), once per name, in list order.
[[nodiscard]] std::vector<SplashBoxHit> splash_boxes_at_point(Vec3 point, float size,
                                                              std::span<const SplashBoxHit> boxes);

// The largest caliber of the compared HE and SAP shells / 6 / 1000 (metres); none without such a shell.
[[nodiscard]] std::optional<float> splash_size(std::span<const PenCheckShip> ships);

// Fires one shot at the pointer (trajectory mode). A click off the ship removes every shot unless
// Shift is held.
void fire_trajectory_shot(ArmorPane& pane, std::span<const PenCheckShip> ships, const ShotClick& click,
                          const ShotPorts& ports);

// Runs the splash test at the pointer (splash mode); without an HE or SAP shell the cube has size 0.
// A click off the ship clears the last one.
void run_splash_analysis(ArmorPane& pane, std::span<const PenCheckShip> ships, bool ifhe, const ShotClick& click,
                         const ShotPorts& ports);

// Simulates the shot again from its own range against the compared ships (arcs, stops, per-shell
// results) and rebuilds its mesh at the camera's distance.
void recompute_trajectory(ShotTrajectory& shot, std::span<const PenCheckShip> ships, ArmorPane& pane,
                          const ShotPorts& ports);

// Every shot's mesh built again, in order, in its palette colour at the camera's current distance.
void rebuild_trajectory_meshes(ArmorPane& pane, const ShotPorts& ports);
// The splash meshes built again from the pane's last splash result.
void rebuild_splash_meshes(ArmorPane& pane, std::span<const PenCheckShip> ships, bool ifhe, const ShotPorts& ports);

// Removes every shot with its mesh.
void clear_trajectories(ArmorPane& pane);

}  // namespace quillhaven::armor_shots
