#pragma once
// Small decisions behind the armor viewer's shell traces and the realtime armor view: the zone a shell
// path is in after a crossing, what the armor model's simulation says happened, whether that agrees
// with the server, and the penetration check table.

#include "dovuzeruro/ballistics/ballistics.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace dovuzeruro::game_params {
class GameMetadataProvider;
}

namespace quillhaven_viewmodel::armor {

using dovuzeruro::ballistics::ShellBallistics;
using dovuzeruro::ballistics::ShellParams;

// The simulated flight of one shell through the plates of a path; `plate_results[i].kind` is 2 for a
// ricochet and 3 for a shatter at plate i.
struct ShotSimulation {
  bool detonated = false;
  std::optional<std::size_t> detonation_index;
  std::optional<std::size_t> stop_index;
  std::vector<dovuzeruro::ballistics::PlateResult> plate_results;
};

// What the server reported for one shell.
struct ShellOutcome {
  enum class Kind : std::uint8_t { Penetration, Citadel, Ricochet, Shatter, Overpenetration, Underwater, Unrecognized };
  Kind kind = Kind::Penetration;
  std::string unrecognized;  // the server's text, Unrecognized only
  friend bool operator==(const ShellOutcome&, const ShellOutcome&) = default;
};

enum class SimOutcome : std::uint8_t {
  Citadel = 0,
  Penetration = 1,
  Overpenetration = 2,
  Ricochet = 3,
  Shatter = 4,
  Stopped = 5,
  OvermatchNoRicochet = 6,
  AlwaysRicochet = 7,
  RicochetAngleTooLow = 8,
  // The salvo analysis's names for the two ricochet rules.
  AlwaysRicochetBand = AlwaysRicochet,
  AngleTooLowForRicochet = RicochetAngleTooLow,
};
// What the simulation calls a shell's fate, as the salvo analysis names it.
using SimCall = SimOutcome;

struct Agrees {
  friend bool operator==(const Agrees&, const Agrees&) = default;
};
struct Disagrees {
  ShellOutcome server;
  SimOutcome simulation = SimOutcome::Penetration;
  friend bool operator==(const Disagrees&, const Disagrees&) = default;
};
// The impact angle lies where a ricochet is left to chance; all three in degrees.
struct RngZone {
  float impact_angle = 0;
  float ricochet_start = 0;
  float ricochet_always = 0;
  friend bool operator==(const RngZone&, const RngZone&) = default;
};
using SimVerdict = std::variant<Agrees, Disagrees, RngZone>;

enum class PenCheck : std::uint8_t { Penetrates = 0, Shatters = 1, AngleDependent = 2, Unknown = 255 };

struct PenCheckShip {
  std::string name;
  std::string display_name;
  std::string param_text;
  std::vector<ShellParams> shells;
  std::uint32_t tier = 0;
  std::uint8_t species = 0;
};

// The zone the path is inside after its first `count` crossings: a zone's plates toggle inside/outside,
// and an inner zone entered later wins over an outer one.
std::optional<std::string> zone_at_crossing(std::span<const std::string> zone_names, std::size_t count);

// Codes 0 to 5 only; `crossing_zones` are the zone names of the crossed plates in path order.
SimOutcome simulated_outcome(const ShotSimulation& simulation, std::span<const std::string> crossing_zones);
inline SimOutcome sim_outcome(const ShotSimulation& simulation, std::span<const std::string> crossing_zones) {
  return simulated_outcome(simulation, crossing_zones);
}

// Angle and thickness are those of the first plate hit; none when there is nothing to compare.
std::optional<SimVerdict> compare_with_server(const ShotSimulation& simulation,
                                              std::span<const std::string> crossing_zones, float impact_angle_deg,
                                              float thickness_mm, const ShellOutcome& server,
                                              const ShellBallistics& shell);
// The realtime armor view's name for the same check.
inline std::optional<SimVerdict> judge_shell_outcome(const ShotSimulation& simulation,
                                                     std::span<const std::string> crossing_zones,
                                                     float impact_angle_deg, float thickness_mm,
                                                     const ShellOutcome& server, const ShellBallistics& shell) {
  return compare_with_server(simulation, crossing_zones, impact_angle_deg, thickness_mm, server, shell);
}

PenCheck check_plate_penetration(const ShellParams& shell, float thickness_mm, bool without_ifhe);
// The penetration check table's name for the same rule.
inline PenCheck plate_stops_shell(const ShellParams& shell, float thickness_mm, bool without_ifhe) {
  return check_plate_penetration(shell, thickness_mm, without_ifhe);
}

// The check table's entry of a ship, with its distinct main-battery shells sorted by type and caliber;
// none when the ship or any of its shells cannot be found.
std::optional<PenCheckShip> pen_check_ship(const dovuzeruro::game_params::GameMetadataProvider& provider,
                                           std::string_view ship_name);

}  // namespace quillhaven_viewmodel::armor
