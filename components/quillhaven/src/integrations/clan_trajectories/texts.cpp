/*
 * Turns extraction and sending errors into log sentences, and tracked ships into JSON records with
 * rounded numbers. The three message builders wrap the error types' own texts, and the record
 * builder relies on rounded_number() for times, coordinates and ratios.
 */
#include "quillhaven/integrations/clan_trajectories/clan_trajectories.hpp"

#include "krev_replays/parse_error.hpp"

#include <algorithm>
#include <cmath>

namespace quillhaven::integrations::clan_trajectories {

namespace {

// Merges several lambdas into one callable for std::visit. Each variant alternative needs a
// matching lambda, so adding an error case without its text stops the build.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace

// Rounds halves away from zero: 12.3456 with 1 decimal is scaled to 123.456, rounded to 123 and
// returned as 12.3.
nlohmann::ordered_json rounded_number(double value, int decimals) {
  double scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const double result = std::round(value * scale) / scale;
  // JSON has no NaN or infinity, so those become null, as does a value so large that the scaling
  // overflows.
  if (!std::isfinite(result)) return nullptr;
  return result;
}

std::string ClanTrajectoryExtractError::to_string() const {
  return std::visit(
      Overloaded{
          [](const MapSettingsMissing& e) { return "space.settings de la carte " + e.map + " introuvable"; },
          [](const ReplayUnreadable& e) { return "lecture du replay impossible : " + e.reason; },
          [](const BattleStartMissing&) {
            return std::string("debut de bataille introuvable (replay trop ancien ou incomplet)");
          },
          [](const ArenaIdMissing&) { return std::string("arena_id introuvable"); },
          [](const NoPlayerDecoded&) { return std::string("aucun joueur decode"); },
      },
      value);
}

std::string ClanTrajectorySendError::debug_string(bool pretty) const {
  if (std::holds_alternative<PerspectiveNotInClan>(value)) return "PerspectiveNotInClan";
  if (std::holds_alternative<NoPerspective>(value)) return "NoPerspective";
  // Reached only for Malformed; a further alternative without its own test above would make
  // std::get throw.
  const auto& description = std::get<Malformed>(value).description;
  if (pretty) return "Malformed(\n    " + krev_replays::quoted(description) + ",\n)";
  return "Malformed(" + krev_replays::quoted(description) + ")";
}

std::string match_not_extracted_text(std::string_view match, const ClanTrajectoryExtractError& error) {
  return "trajectoires clan : partie " + std::string(match) + " non extraite : " + error.to_string();
}

std::string match_not_sent_text(std::string_view match, const ClanTrajectorySendError& error) {
  return "trajectoires clan : partie " + std::string(match) + " non envoyee : " + error.debug_string();
}

std::string replay_not_extracted_text(std::string_view replay, const ClanTrajectoryExtractError& error) {
  return "trajectoires clan : " + std::string(replay) + " non extrait : " + error.to_string();
}

// Works on its own copy of the list, so sorting leaves the caller's order alone. Ships with equal
// entity numbers keep their relative order.
std::vector<nlohmann::ordered_json> clan_trajectory_records(std::vector<TrackedShip> ships) {
  std::stable_sort(ships.begin(), ships.end(),
                   [](const TrackedShip& a, const TrackedShip& b) { return a.entity < b.entity; });
  std::vector<nlohmann::ordered_json> out;
  out.reserve(ships.size());
  for (const auto& ship : ships) {
    nlohmann::ordered_json record;
    record["entite"] = ship.entity;
    record["equipe"] = ship.team;
    record["clan_qrv"] = ship.in_clan;
    // Both branches name the JSON type because the conditional operator needs a common one; an
    // absent player is written as null, not left out.
    record["joueur"] = ship.player ? nlohmann::ordered_json(*ship.player) : nlohmann::ordered_json(nullptr);
    record["ship_id"] = ship.ship_id;
    record["navire"] = ship.name;
    record["classe"] = ship.class_text;
    record["tier"] = ship.tier;
    record["mort_t"] = ship.death_time ? rounded_number(*ship.death_time, 1) : nlohmann::ordered_json(nullptr);
    // Share of the living samples that have a position: 50 positions out of 300 give 0.1667. Zero
    // samples would divide by zero and count as 0, and a surplus of positions is capped at 1.
    const double seen =
        ship.living_samples == 0
            ? 0.0
            : std::min(1.0, static_cast<double>(ship.positions.size()) / static_cast<double>(ship.living_samples));
    record["vu"] = rounded_number(seen, 4);
    record["echantillons_vivant"] = ship.living_samples;
    auto trajectory = nlohmann::ordered_json::array();
    for (const auto& [time, x, y] : ship.positions) {
      // Each point is a three-element array of time, x and y, with time to 1 decimal and
      // coordinates to 4.
      trajectory.push_back({rounded_number(time, 1), rounded_number(x, 4), rounded_number(y, 4)});
    }
    record["trajectoire"] = std::move(trajectory);
    out.push_back(std::move(record));
  }
  return out;
}

}  // namespace quillhaven::integrations::clan_trajectories
