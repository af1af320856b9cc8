#pragma once
// One shell that hit the followed ship, run through the ship's armor: its direction in the model's frame,
// the plates it crosses, the plate-by-plate simulation of an armor-piercing shell, and how that compares
// with what the server recorded.

#include "dovuzeruro/ballistics/ballistics.hpp"
#include "dovuzeruro/rpc/enums.hpp"
#include "quillhaven/armor_common/shots/shots.hpp"
#include "quillhaven/replay/window/messages.hpp"
#include "quillhaven_viewmodel/armor/penetration.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quillhaven::replay::realtime_armor_viewer {

// The server's outcome of one shell hit, in stored order.
struct HitOutcome {
  enum class Kind : std::uint8_t { Penetration, Citadel, Ricochet, Shatter, Overpenetration, Underwater, Other };
  Kind kind = Kind::Other;
  std::string other;  // the hit type's name, for `Other`
  static HitOutcome from_hit_type(const dovuzeruro::rpc::ShellHitType& type);
  friend bool operator==(const HitOutcome&, const HitOutcome&) = default;
};

struct NoExitEvent {};
struct SimHasNoExit {};
struct ExitDivergence {
  float distance = 0.0F;  // model units
  std::array<float, 3> exit_point{};
};
using ExitCheck = std::variant<NoExitEvent, SimHasNoExit, ExitDivergence>;

struct ShellAnalysis {
  armor_common::shots::ShotAtPoint sim;
  HitOutcome outcome;  // the server's
  quillhaven_viewmodel::armor::SimVerdict verdict;
  ExitCheck exit_check;
};

struct RealtimeArmorViewer;
struct SalvoKey;

// What the analysis of one hit left: a trajectory overlay added to the pane, and the verdict for an
// armor-piercing shell whose simulation gave one.
struct AnalyzedHit {
  std::optional<ShellAnalysis> analysis;
  std::uint64_t trajectory = 0;
  float range_m = 0.0F;
};
// None when the hit cannot be placed on the model (no model, no pose, no plate crossed...).
std::optional<AnalyzedHit> analyze_hit(RealtimeArmorViewer& viewer, const window::ArmorEvent& hit,
                                       const std::optional<window::ArmorEvent>& exit_event,
                                       const dovuzeruro::ballistics::ShellParams& shell, const HitOutcome& outcome);
// Analyses the shells of one salvo taken from the history that are not analysed yet.
void simulate_salvo(RealtimeArmorViewer& viewer, const SalvoKey& key);

using viewport_3d::Vec3;
using Mat3 = std::array<float, 9>;  // column by column

// The loaded model's box; absent before a model is installed or for a box that holds nothing.
struct ModelBounds {
  Vec3 min{};
  Vec3 max{};
};
std::optional<ModelBounds> model_bounds(const armor_common::armor_viewer_state::ArmorPane& pane);

// A world point on the followed ship in the model's frame: relative to the ship, turned by the ship's
// rotation and a quarter turn about the vertical, z inverted, around the model's centre; clamped into the
// box horizontally when one is given.
Vec3 hit_point_in_model(Vec3 world_point, Vec3 ship_position, const Mat3& rotation, Vec3 centre,
                        const std::optional<ModelBounds>& bounds);

// The plates of the pane's armor meshes that a ray in model coordinates crosses, in path order.
std::vector<armor_common::armor_viewer_state::PlateHit> cast_armor_ray(
    const armor_common::armor_viewer_state::ArmorPane& pane, Vec3 origin, Vec3 direction);

}  // namespace quillhaven::replay::realtime_armor_viewer
