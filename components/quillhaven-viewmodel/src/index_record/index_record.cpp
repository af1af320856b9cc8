/*
 * Builds the index record of one replay from its header, its display rows and the surrounding
 * context, and offers helpers for outcomes. The rows supply the vehicles and the recorder's own
 * entry, the header supplies the outcome, and the context decides whether result numbers may
 * appear at all.
 */
#include "quillhaven_viewmodel/index_record/index_record.hpp"

namespace quillhaven_viewmodel::index_record {

std::string_view outcome_text(Outcome outcome) {
  switch (outcome) {
    case Outcome::Win: return "win";
    case Outcome::Loss: return "loss";
    case Outcome::Draw: return "draw";
    case Outcome::Unknown: return "unknown";
  }
  // Reached only by a value outside the enumerators, which a cast can produce.
  return "unknown";
}

// The outcome is the recorder's, so it is flipped for a vehicle on the other side: with "loss", a
// vehicle related as "enemy" to a non-enemy recorder has won. A draw, an unknown or an absent
// outcome gives false for both sides. A missing relation counts as not enemy.
bool vehicle_side_won(std::optional<std::string_view> outcome, std::optional<std::string_view> relation,
                      std::optional<std::string_view> recorder_relation) {
  if (!outcome) return false;
  const auto on_enemy_side = [](std::optional<std::string_view> r) { return r && *r == "enemy"; };
  const bool same_side = on_enemy_side(relation) == on_enemy_side(recorder_relation);
  return *outcome == (same_side ? "win" : "loss");
}

IndexRecord build_index_record(const IndexDisplayHeader& header, const std::vector<IndexDisplayRow>& rows,
                               const IndexContext& context) {
  IndexRecord record;
  record.file_mtime = context.file_mtime;
  record.self_ship_id = context.self_ship_id;
  record.replay_path = context.replay_path;
  record.arena_id = context.arena_id;
  record.source_id = context.source_id;
  record.indexed_at = context.indexed_at;
  record.match = {context.arena_id, header.timestamp,   header.map,          header.game_mode,
                  header.game_type, header.match_group, header.game_mode_id, context.version_build};

  const IndexDisplayRow* self = nullptr;
  for (const auto& row : rows) {
    if (row.excluded) continue;
    // The first row that is marked as self and not excluded wins; later ones are still listed as
    // vehicles.
    if (!self && row.is_self) self = &row;
    record.vehicles.push_back(row.vehicle);
  }

  // The fallback is used only when battle_result is absent; a present 0 is a win, not a missing
  // value.
  const auto result = header.battle_result ? header.battle_result : header.fallback_result;
  record.outcome = !result        ? Outcome::Unknown
                   : *result == 0 ? Outcome::Win
                   : *result == 1 ? Outcome::Loss
                   : *result == 2 ? Outcome::Draw
                                  : Outcome::Unknown;

  if (self) {
    record.self_account_id = self->account_id;
    record.self_survived = self->survived;
  }
  // Leaving here, before the self numbers are filled in, keeps self_damage, self_kills and self_pr
  // unset. The outcome and self_survived are already stored and stay in the record.
  if (context.withhold_results) {
    for (auto& vehicle : record.vehicles) {
      vehicle.damage.reset();
      vehicle.kills.reset();
      vehicle.spotting.reset();
      vehicle.potential.reset();
      vehicle.received.reset();
      vehicle.pr.reset();
    }
    record.results_available = false;
    return record;
  }
  if (self) {
    if (self->has_server_results) {
      record.self_damage = self->server_damage;
      record.self_kills = self->server_kills;
    }
    if (self->personal_rating_band) record.self_pr = self->personal_rating;
  }
  record.results_available = !context.results_missing;
  return record;
}

}  // namespace quillhaven_viewmodel::index_record
