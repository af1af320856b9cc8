#pragma once
// What the two click tools of an armor pane leave behind: the simulated shots fired at the ship, with
// the plates along each shot line, the flight arcs and where shells stopped, and the last splash test.

#include "dovuzeruro/ballistics/ballistics.hpp"
#include "dovuzeruro/models/geometry.hpp"
#include "quillhaven/armor_common/splash/splash.hpp"
#include "quillhaven/viewport_3d/geometry.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillhaven::armor_common::armor_viewer_state {

using PlateHit = viewport_3d::PlateHitRecord;
using ShotMeshId = std::uint64_t;

// The shot colours by slot; a shot takes its slot modulo 8.
inline constexpr std::array<std::array<float, 4>, 8> trajectory_palette = {{
    {1.0F, 0.8F, 0.2F, 1.0F},
    {0.3F, 0.7F, 1.0F, 1.0F},
    {1.0F, 0.4F, 0.4F, 1.0F},
    {0.4F, 0.9F, 0.4F, 1.0F},
    {1.0F, 0.5F, 0.8F, 1.0F},
    {1.0F, 0.6F, 0.2F, 1.0F},
    {0.3F, 0.9F, 0.9F, 1.0F},
    {0.7F, 0.5F, 1.0F, 1.0F},
}};

// The compared ships' colours by index in the comparison list, modulo 8 (RGB).
inline constexpr std::array<std::array<float, 3>, 8> ship_palette = {{
    {1.0F, 0.5F, 0.1F},
    {0.3F, 0.6F, 1.0F},
    {1.0F, 0.3F, 0.5F},
    {0.3F, 0.9F, 0.4F},
    {0.9F, 0.3F, 0.9F},
    {1.0F, 0.9F, 0.2F},
    {0.2F, 0.9F, 0.8F},
    {0.8F, 0.5F, 1.0F},
}};

// A shot's colour when its overlays are built, with the factor handed along (1.0 here).
struct TrajectoryColor {
  std::array<float, 4> rgba{};
  float factor = 1.0F;
  friend bool operator==(const TrajectoryColor&, const TrajectoryColor&) = default;
};
[[nodiscard]] inline TrajectoryColor trajectory_color(std::uint32_t color_slot) {
  return {trajectory_palette[color_slot % trajectory_palette.size()], 1.0F};
}

// One compared ship's flight to the shot's entry point.
struct ShotArc {
  std::vector<viewport_3d::Vec3> points;
  dovuzeruro::ballistics::ImpactResult impact;
  std::size_t ship = 0;  // index into the comparison list
};

// Where one compared ship's AP shell detonates.
struct ShotStop {
  std::size_t ship = 0;
  viewport_3d::Vec3 point{};
};

// How a shell fared at one plate; `kind` holds a `PlateOutcomeKind`.
using PlateOutcome = dovuzeruro::ballistics::PlateResult;
enum class PlateOutcomeKind : std::uint8_t { Overmatch = 0, Penetration = 1, Ricochet = 2, Shatter = 3 };
[[nodiscard]] inline PlateOutcomeKind outcome_kind(const PlateOutcome& plate) {
  return static_cast<PlateOutcomeKind>(plate.kind > 3 ? 3 : plate.kind);
}

using ShellImpact = dovuzeruro::ballistics::ImpactResult;

// One shell's way through the plates of a shot line. Plate indexes count along the line; distances are
// those of the plates along the line from the first one.
struct PenetrationOutcome {
  std::optional<std::size_t> fuse_armed_at;
  float detonation_distance = 0;
  float fuse_travel_m = 0;  // fuse time x the speed after the arming plate
  std::optional<std::size_t> stopped_at;
  std::optional<std::size_t> detonated_after;  // the last plate passed before the detonation
  std::vector<PlateOutcome> plates;            // one per plate reached
};

// What one shell of a compared ship does along the shot line. Every shell of every compared ship has
// one; only an AP shell that reaches the shot's range has an outcome.
struct ShotShellResult {
  std::size_t ship = 0;
  std::size_t shell = 0;  // index into the ship's shells
  std::string ship_name;
  dovuzeruro::ballistics::ShellParams params;  // the compared shell with all its values
  std::optional<ShellImpact> impact;
  std::optional<PenetrationOutcome> outcome;
};
using ArcShellResult = ShotShellResult;

// A shot's per-shell results and what they were computed from.
struct ArcResults {
  std::optional<std::size_t> first_end;  // the smallest plate any outcome stopped or detonated at
  std::vector<ShotShellResult> shells;   // ships in list order, shells in their order
  std::uint64_t comparison_generation = 0;
  float range_km = 0;
};

// One shot fired in trajectory mode.
struct ShotTrajectory {
  std::optional<ShotMeshId> mesh;
  std::optional<std::size_t> first_stop;  // the smallest plate index any shell stopped or detonated at
  std::vector<PlateHit> plates;           // from the clicked plate on
  viewport_3d::Vec3 impact_point{};       // the clicked point on the armor
  std::vector<ShotArc> arcs;
  std::vector<ShotStop> stops;
  viewport_3d::Vec3 origin{};     // 50 units before the clicked point
  viewport_3d::Vec3 direction{};  // unit length
  float total_thickness = 0;      // mm
  std::uint64_t number = 0;
  std::uint32_t color_slot = 0;
  float range_km = 0;
  float built_at_distance = 0;      // the camera distance the mesh was built for
  std::array<float, 2> rotation{};  // the model's roll and tilt when fired, radians
  bool isolate_plates = false;
  bool isolate_zones = false;
  std::optional<ArcResults> shell_results;  // none until computed
};
using TrajectoryArc = ShotTrajectory;
using ShipArc = ShotArc;
using DetonationMarker = ShotStop;

// A splash box that contains the tested point: its name and corners.
using SplashBoxHit = dovuzeruro::models::SplashBox;

// What a shell's splash reaches around the point, and its mesh.
struct SplashVolumeHits {
  std::vector<PlateHit> plates;
  std::vector<std::string> boxes;
  std::vector<viewport_3d::Vertex> vertices;
  std::vector<std::uint32_t> indices;
  // The armor triangles in the splash cube, and those of them the splash beats.
  std::uint64_t triangles_in_volume = 0;
  std::uint64_t triangles_penetrated = 0;
};

// The last splash analysis of a pane.
struct SplashResult {
  viewport_3d::Vec3 point{};
  float size = 0;  // metres: the largest HE or SAP caliber / 6 / 1000
  std::vector<SplashBoxHit> boxes;
  std::optional<SplashVolumeHits> hits;  // none without a shell or splash boxes
  // The boxes the splash cube reaches as the analysis lists them (the one holding the point first, then
  // by label), and the first box in file order that holds the point.
  std::vector<splash::SplashBoxHit> reached;
  std::optional<std::string> containing_box;
  // The point in the model's axes at the click, where the boxes and the armor lie; the volume is built
  // there and turns with the model.
  viewport_3d::Vec3 model_point{};
};

}  // namespace quillhaven::armor_common::armor_viewer_state
