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

}  // namespace quillhaven::replay::realtime_armor_viewer
