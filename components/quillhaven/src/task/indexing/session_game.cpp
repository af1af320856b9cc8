/*
 * Builds one session-statistics row from a finished replay. game_stat_from_replay gathers the
 * replay's meta, parsed results, outcome code and two name lookups into a SessionGameInputs, and
 * per_game_stat turns that bundle into the row. The bundle holds bare pointers into the replay, so
 * it is used up before the call returns. Without meta, results or an own entry in both lists there
 * is no row; lesser gaps are filled with fallback values.
 */
#include "quillhaven/task/indexing/session_game.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_battle_world/report/battle_report.hpp"
#include "quillhaven/task/replay_parser/display_report.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/session_stats/session_stats.hpp"

#include <algorithm>

namespace quillhaven::task::indexing {

namespace stats = state::tabs::stats;

std::optional<stats::PerGameStat> per_game_stat(const SessionGameInputs& inputs) {
  if (inputs.meta == nullptr || inputs.results == nullptr) return std::nullopt;
  const auto& players = inputs.results->players;
  // Relation 0 marks the recording player, both here and in the meta's vehicle list below; the
  // first match wins. The two lists are searched separately, and both must have such an entry.
  const auto self = std::find_if(players.begin(), players.end(), [](const auto& row) { return row.relation == 0; });
  if (self == players.end()) return std::nullopt;
  const auto& vehicles = inputs.meta->vehicles;
  const auto vehicle = std::find_if(vehicles.begin(), vehicles.end(), [](const auto& v) { return v.relation == 0; });
  if (vehicle == vehicles.end()) return std::nullopt;

  stats::PerGameStat game;
  // The lookup may be unset or may find nothing; both cases end in the translated spectator text.
  std::optional<std::string> ship = inputs.ship_name ? inputs.ship_name(vehicle->shipId) : std::nullopt;
  game.ship_name = ship ? std::move(*ship) : std::string(quillhaven_i18n::text("ui.replay.spectator"));
  game.game_time = inputs.meta->dateTime;
  game.sort_key = quillhaven_viewmodel::session_stats::game_time_sort_key(inputs.meta->dateTime);
  game.ship_id = vehicle->shipId;
  game.player_id = vehicle->id;
  game.match_group = inputs.meta->matchGroup.value_or("");
  // Without server results the five numbers keep the defaults of PerGameStat; with them, a single
  // missing value counts as 0.
  if (const auto& results = self->server_results) {
    game.damage = results->damage.value_or(0);
    game.spotting_damage = results->scouting_damage.value_or(0);
    game.frags = results->ships_killed.value_or(0);
    game.raw_xp = results->raw_exp.value_or(0);
    game.base_xp = results->exp.value_or(0);
  }
  for (const auto& entry : self->achievements) {
    stats::SerializableAchievement achievement;
    // An id of 0 stands for an achievement that could not be looked up; the entry is still listed
    // with its texts and count.
    achievement.game_param_id = inputs.achievement_id ? inputs.achievement_id(entry.name).value_or(0) : 0;
    achievement.display_name = entry.title;
    achievement.description = entry.description;
    achievement.icon_key = entry.achievement_key;
    achievement.count = entry.count;
    game.achievements.push_back(std::move(achievement));
  }
  constexpr std::uint8_t kNone = krev_battle_world::report::kAbsentOutcome;
  // The battle report's code wins, and the results' outcome is used only if that code is missing
  // or kNone. A code of 1 sets is_loss alone; a code other than 0, 1 or 2 leaves all three flags
  // false.
  std::uint8_t outcome = inputs.report_outcome.value_or(kNone);
  if (outcome == kNone) outcome = krev_battle_world::report::outcome_code(inputs.results->outcome);
  game.is_win = outcome == 0;
  game.is_loss = outcome == 1;
  game.is_draw = outcome == 2;
  game.is_div = self->division_id.has_value();
  return game;
}

std::optional<stats::PerGameStat> game_stat_from_replay(const replay_parser::Replay& replay) {
  SessionGameInputs inputs;
  inputs.meta = &replay.file.meta;
  if (replay.display_report) inputs.results = &replay.display_report->results;
  if (replay.battle_report) inputs.report_outcome = replay.battle_report->outcome_code();
  if (const auto& provider = replay.game_metadata) {
    // Both lambdas hold a reference to the replay's provider, so they must not outlive the replay;
    // per_game_stat calls them before this function returns.
    inputs.ship_name = [&provider](std::uint64_t id) -> std::optional<std::string> {
      const auto param = provider->game_param_by_id(dovuzeruro::game_params::GameParamId{id});
      if (!param) return std::nullopt;
      return provider->localized_param_name(**param);
    };
    inputs.achievement_id = [&provider](std::string_view name) -> std::optional<std::uint64_t> {
      const auto param = provider->game_param_by_name(name);
      if (!param) return std::nullopt;
      return static_cast<std::uint64_t>((*param)->id.value);
    };
  }
  return per_game_stat(inputs);
}

}  // namespace quillhaven::task::indexing
