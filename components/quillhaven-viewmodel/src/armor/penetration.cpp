/*
 * Judges how shells meet armour in two separate ways. compare_with_server sets a recorded server
 * hit against a local simulation: ricochets are settled from the impact angle and the overmatch
 * rule, and other checked outcomes go to simulated_outcome, which uses zone_at_crossing to find
 * where the shell burst. check_plate_penetration answers a plain thickness question for one shell,
 * and pen_check_ship collects a ship's main battery shells in the form that check takes. No state
 * is kept between calls.
 */
#include "quillhaven_viewmodel/armor/penetration.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_core/logging.hpp"

#include <algorithm>
#include <map>
#include <set>

#include <spdlog/spdlog.h>

namespace quillhaven_viewmodel::armor {
namespace {

using dovuzeruro::ballistics::AmmoType;

// The caliber must be strictly greater than this many times the plate thickness: 380 overmatches a
// 26 mm plate (371.8) but not a 27 mm one (386.1).
constexpr float kOvermatchRatio = 14.3F;
constexpr float kDegreesPerRadian = 57.29578F;
constexpr float kIfheBonus = 1.25F;
constexpr std::uint8_t kRicochetPlate = 2;
constexpr std::uint8_t kShatterPlate = 3;

// Folds ASCII letters only, so the match ignores case without depending on the locale and leaves
// the bytes of multi-byte characters alone.
bool contains_citadel(const std::string& zone) {
  std::string lower = zone;
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return lower.find("citadel") != std::string::npos;
}

SimOutcome from_server(const ShellOutcome& server) {
  switch (server.kind) {
    case ShellOutcome::Kind::Citadel: return SimOutcome::Citadel;
    case ShellOutcome::Kind::Shatter: return SimOutcome::Shatter;
    case ShellOutcome::Kind::Overpenetration: return SimOutcome::Overpenetration;
    // compare_with_server passes just four kinds here, so this branch stands for Penetration.
    default: return SimOutcome::Penetration;
  }
}

}  // namespace

// Finds the zone the shell is still inside after the first count crossings. Each crossing of a
// name toggles between inside and outside, so an odd number of occurrences means the zone was
// entered and not left; walking backwards picks the latest such zone. For bow, citadel, citadel, a
// count of 2 gives citadel and a count of 3 gives bow. The result is empty when every zone has
// been left.
std::optional<std::string> zone_at_crossing(std::span<const std::string> zone_names, std::size_t count) {
  // Clamped because first() must not be asked for more elements than the span holds.
  const auto taken = zone_names.first(std::min(count, zone_names.size()));
  std::map<std::string_view, std::size_t> occurrences;
  for (const auto& name : taken) ++occurrences[name];
  for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
    if (occurrences[*it] % 2 == 1) return *it;
  }
  return std::nullopt;
}

SimOutcome simulated_outcome(const ShotSimulation& simulation, std::span<const std::string> crossing_zones) {
  if (simulation.detonated) {
    // A detonation without a crossing index is treated as having happened past the armour.
    if (!simulation.detonation_index) return SimOutcome::Overpenetration;
    // The index is zero-based and its own crossing counts as made, hence the extra one.
    const auto zone = zone_at_crossing(crossing_zones, *simulation.detonation_index + 1);
    return zone && contains_citadel(*zone) ? SimOutcome::Citadel : SimOutcome::Penetration;
  }
  if (!simulation.stop_index) return SimOutcome::Overpenetration;
  // A stop index with no matching plate result still means the shell stopped, and the check keeps
  // the lookup below in range.
  if (*simulation.stop_index >= simulation.plate_results.size()) return SimOutcome::Stopped;
  switch (simulation.plate_results[*simulation.stop_index].kind) {
    case kRicochetPlate: return SimOutcome::Ricochet;
    case kShatterPlate: return SimOutcome::Shatter;
    default: return SimOutcome::Stopped;
  }
}

// An empty result means the hit could not be checked, which differs from Disagrees. The angle
// rules come first because they need no simulation; only outcomes they leave open are compared
// with the simulated one.
std::optional<SimVerdict> compare_with_server(const ShotSimulation& simulation,
                                              std::span<const std::string> crossing_zones, float impact_angle_deg,
                                              float thickness_mm, const ShellOutcome& server,
                                              const ShellBallistics& shell) {
  if (crossing_zones.empty()) return std::nullopt;
  const bool overmatch = shell.caliber > kOvermatchRatio * thickness_mm;
  // The shell stores its ricochet angles in radians while the impact angle arrives in degrees.
  const float ricochet_start = shell.ricochet_at * kDegreesPerRadian;
  const float ricochet_always = shell.always_ricochet_at * kDegreesPerRadian;

  if (server.kind == ShellOutcome::Kind::Ricochet) {
    // Overmatch rules out a ricochet at any angle, so it must be tested before the angle limits.
    if (overmatch) return Disagrees{server, SimOutcome::OvermatchNoRicochet};
    if (impact_angle_deg >= ricochet_always) return Agrees{};
    // Between the two limits a ricochet is a matter of chance, so the server's result neither
    // confirms nor refutes the simulation.
    if (impact_angle_deg >= ricochet_start) return RngZone{impact_angle_deg, ricochet_start, ricochet_always};
    return Disagrees{server, SimOutcome::RicochetAngleTooLow};
  }
  if (!overmatch && impact_angle_deg >= ricochet_always) return Disagrees{server, SimOutcome::AlwaysRicochet};

  switch (server.kind) {
    case ShellOutcome::Kind::Penetration:
    case ShellOutcome::Kind::Citadel:
    case ShellOutcome::Kind::Shatter:
    case ShellOutcome::Kind::Overpenetration: {
      const SimOutcome simulated = simulated_outcome(simulation, crossing_zones);
      if (simulated == from_server(server)) return Agrees{};
      return Disagrees{server, simulated};
    }
    default: return std::nullopt;  // underwater and unknown outcomes are not checked
  }
}

// A penetration equal to the thickness counts as penetrating. HE gets the bonus unless
// without_ifhe is set: 25 mm becomes 31.25 mm, which beats a 30 mm plate but shatters on 32 mm.
PenCheck check_plate_penetration(const ShellParams& shell, float thickness_mm, bool without_ifhe) {
  const auto compare = [&](float penetration) {
    return penetration < thickness_mm ? PenCheck::Shatters : PenCheck::Penetrates;
  };
  switch (shell.ammo_type.kind) {
    case AmmoType::Kind::AP:
      // Without overmatch the result for AP hangs on the impact angle, which this check is not
      // given.
      return kOvermatchRatio * thickness_mm < shell.caliber ? PenCheck::Penetrates : PenCheck::AngleDependent;
    case AmmoType::Kind::HE:
      if (!shell.he_penetration) return PenCheck::Unknown;
      return compare(without_ifhe ? *shell.he_penetration : *shell.he_penetration * kIfheBonus);
    case AmmoType::Kind::CS:
      if (!shell.cs_penetration) return PenCheck::Unknown;
      return compare(*shell.cs_penetration);
    case AmmoType::Kind::Other: break;
  }
  krev_core::logging::get("quillhaven_viewmodel::armor::penetration")
      ->warn("Unknown ammo type '{}' for shell '{}', cannot check penetration", shell.ammo_type.other, shell.name);
  return PenCheck::Unknown;
}

// Returns nothing unless the name resolves to a vehicle with a known species and config data.
std::optional<PenCheckShip> pen_check_ship(const dovuzeruro::game_params::GameMetadataProvider& provider,
                                           std::string_view ship_name) {
  namespace gp = dovuzeruro::game_params;
  const auto ship = provider.game_param_by_name(ship_name);
  if (!ship) return std::nullopt;
  const auto* vehicle = std::get_if<gp::Vehicle>(&(*ship)->data);
  if (vehicle == nullptr || !(*ship)->species || (*ship)->species->known() == nullptr) return std::nullopt;
  if (!vehicle->config_data) return std::nullopt;

  PenCheckShip entry;
  entry.name = std::string(ship_name);
  entry.display_name = provider.localized_param_name(**ship).value_or((*ship)->name);
  std::set<std::string_view> taken;
  for (const std::string& shell_name : vehicle->config_data->main_battery_ammo) {
    // Several guns may list the same shell; only its first appearance is kept.
    if (!taken.insert(shell_name).second) continue;
    const auto shell = provider.game_param_by_name(shell_name);
    // One unresolved shell rejects the whole ship, so a returned entry has no silently missing
    // ammunition.
    if (!shell) return std::nullopt;
    const auto* projectile = std::get_if<gp::Projectile>(&(*shell)->data);
    if (projectile == nullptr) return std::nullopt;
    entry.shells.push_back(ShellParams::from_projectile(*projectile, shell_name));
  }
  // Orders by ammo kind, then caliber; shells equal in both keep their order from the ship's ammo
  // list.
  std::ranges::stable_sort(entry.shells, [](const ShellParams& a, const ShellParams& b) {
    if (a.ammo_type.kind != b.ammo_type.kind) return a.ammo_type.kind < b.ammo_type.kind;
    return a.caliber < b.caliber;
  });
  entry.tier = vehicle->level;
  entry.species = static_cast<std::uint8_t>(*(*ship)->species->known());
  entry.param_text = (*ship)->nation;
  return entry;
}

}  // namespace quillhaven_viewmodel::armor
