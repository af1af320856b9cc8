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

namespace quillhaven::armor_common::shots {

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
  // What the shell's splash beats around the point (in the model's axes), with its mesh.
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

using armor_viewer_state::PenetrationOutcome;
using armor_viewer_state::ShellImpact;

// `shell_ballistics` then `impact_at_range`; none when the shell cannot be simulated or falls short. Both
// steps are remembered per shell and range, so firing again costs a look-up.
[[nodiscard]] std::optional<ShellImpact> shell_impact_at_range(const ShellParams& shell, float range_m);

// One shell through the plates of a shot line in order, from its impact speed.
[[nodiscard]] PenetrationOutcome simulate_shell_hits(const ShellBallistics& model, const ShellImpact& impact,
                                                     std::span<const PlateHit> hits, bool continue_past_ricochet);
// The plate at which the shell's path ends: the earlier of where it stopped and where it detonated.
[[nodiscard]] std::optional<std::size_t> shell_end_plate(const PenetrationOutcome& outcome);

// One shell fired along a line of fire, with where its path ends and the world point of its detonation.
struct ShotAtPoint {
  std::optional<std::size_t> end_plate;
  PenetrationOutcome outcome;
  std::optional<Vec3> detonation_point;  // only for a fuse that armed, on a line with plates
};
// `direction` is the line of fire, of any length.
[[nodiscard]] ShotAtPoint simulate_shot_at_point(const ShellBallistics& model, const ShellImpact& impact,
                                                 std::span<const PlateHit> hits, Vec3 direction,
                                                 bool continue_past_ricochet);

// The drawn flight path ending at `end_point`: it starts 2 x `size` units before it against the horizontal
// travel `direction` and peaks at least 2% of that length high.
[[nodiscard]] std::vector<Vec3> trajectory_arc_points(const ShellBallistics& model, const ShellImpact& impact,
                                                      Vec3 direction, Vec3 end_point, float size);

// One result per shell of every compared ship, with the simulated outcome of each AP shell that reaches the
// shot's range.
void compute_shell_results(ShotTrajectory& shot, std::span<const PenCheckShip> ships, std::uint64_t generation,
                           bool continue_past_ricochet);

// The boxes of the list that a splash test reached, once per name, in list order.
[[nodiscard]] std::vector<SplashBoxHit> reached_boxes(std::span<const SplashBoxHit> boxes,
                                                      const splash::SplashPointResult& reached);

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

// Fires the shot again from its own range against the compared ships: its fall from the reference shell,
// the plates that the tipped line crosses from the clicked point on, arcs, detonation markers, first stop
// and per-shell results, and its mesh at the camera's distance. Without a fall (no shell in reach, a range
// of 0) the line and its plates stay.
void recompute_trajectory(ShotTrajectory& shot, std::span<const PenCheckShip> ships, ArmorPane& pane,
                          const ShotPorts& ports);

// Every shot's mesh built again, in order, in its palette colour at the camera's current distance.
void rebuild_trajectory_meshes(ArmorPane& pane, const ShotPorts& ports);
// The splash meshes built again from the pane's last splash result.
void rebuild_splash_meshes(ArmorPane& pane, std::span<const PenCheckShip> ships, bool ifhe, const ShotPorts& ports);

// Removes every shot with its mesh.
void clear_trajectories(ArmorPane& pane);

}  // namespace quillhaven::armor_common::shots
