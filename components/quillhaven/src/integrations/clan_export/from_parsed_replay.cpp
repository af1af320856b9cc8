/*
 * Builds the export record of one parsed replay by joining two views of the same battle: the
 * battle report, which holds player states and chat, and the display report, which holds the
 * results table. row_players first settles which player stands behind each results row, and
 * battle_players then relies on that order when it reads the results table by the same index. The
 * header, rows, players and chat are built separately and handed together to build_replay_export.
 * A missing report, or a row left without a player, ends the export with an error text instead of
 * a partial record.
 */
#include "quillhaven/integrations/clan_export/from_parsed_replay.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/pickle/value.hpp"
#include "dovuzeruro/rpc/ship_config.hpp"
#include "krev_battle_world/report/battle_report.hpp"
#include "quillhaven/task/replay_parser/display_report.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"
#include "quillhaven_viewmodel/replay_export/build.hpp"
#include "quillhaven_viewmodel/replay_export/from_results.hpp"

#include <algorithm>
#include <cstdint>

namespace quillhaven::integrations::clan_export {
namespace {

namespace vm = quillhaven_viewmodel::replay_export;
using krev_battle_world::report::BattleReport;
using task::replay_parser::BattleDisplayReport;

// Maps the numeric outcome to a result. A win or a loss carries the winning team, so outcome 1
// with winner_team 0 gives Loss{0}, while a draw drops the team. Any other code gives an empty
// result, not an error.
std::optional<vm::BattleResult> battle_result(const BattleDisplayReport& report) {
  const auto team = static_cast<std::int8_t>(report.winner_team);
  switch (report.outcome) {
    case 0: return vm::BattleResult{vm::BattleResult::Win{team}};
    case 1: return vm::BattleResult{vm::BattleResult::Loss{team}};
    case 2: return vm::BattleResult{vm::BattleResult::Draw{}};
    default: return std::nullopt;
  }
}

vm::DisplayHeader header(const BattleDisplayReport& report) {
  const auto& results = report.results;
  vm::DisplayHeader out;
  out.map = results.map_name;
  out.game_mode = results.scenario_name;
  out.game_type = results.game_type;
  out.match_group = results.match_group;
  out.version = report.game_version;
  // A negative duration becomes 0 first, because casting -1 straight to 32 unsigned bits would
  // give 4294967295.
  out.max_duration = results.max_duration < 0 ? 0U : static_cast<std::uint32_t>(results.max_duration);
  out.played_duration = results.played_duration;
  out.extra_duration = results.extra_duration;
  out.timestamp = report.timestamp;
  out.battle_result = battle_result(report);
  return out;
}

// The rows of the results table in roster order, with the ratings the report filled in.
std::vector<vm::DisplayRow> display_rows(const BattleDisplayReport& report) {
  std::vector<vm::DisplayRow> rows;
  rows.reserve(report.results.players.size());
  for (std::size_t i = 0; i < report.results.players.size(); ++i) {
    const auto& record = report.results.players[i];
    vm::RowAdditions additions;
    // result_ratings takes precedence and player_rows is the fallback. Both are read by the
    // results row's index and may be shorter than the table, hence the bounds checks. When neither
    // has a rated band, personal_rating is left as RowAdditions starts it.
    if (i < report.result_ratings.size() && report.result_ratings[i].band != task::replay_parser::NO_RATING_BAND) {
      additions.personal_rating = std::pair{report.result_ratings[i].value, report.result_ratings[i].band};
    } else if (i < report.player_rows.size() &&
               report.player_rows[i].personal_rating_band != task::replay_parser::NO_RATING_BAND) {
      additions.personal_rating =
          std::pair{report.player_rows[i].personal_rating, report.player_rows[i].personal_rating_band};
    }
    additions.time_lived_secs = record.time_lived_secs;
    rows.push_back(vm::display_row_from_result_row(record, std::move(additions)));
  }
  return rows;
}

// Gives nothing when the state holds no dump or the dump does not parse, so the player is still
// exported, just without a configuration. The lists are moved out of the local config, which is
// not read again for them.
std::optional<vm::ShipConfigIds> ship_config(const krev_replays::analyzer::PlayerStateData& state) {
  const auto dump = state.ship_config_dump();
  if (!dump) return std::nullopt;
  auto config = dovuzeruro::rpc::ShipConfig::from_bytes(*dump);
  if (!config) return std::nullopt;
  vm::ShipConfigIds out;
  out.ship_params_id = config->ship_params_id.value();
  out.abilities = std::move(config->abilities);
  out.modernization = std::move(config->modernization);
  out.units = std::move(config->units);
  out.exteriors = std::move(config->exteriors);
  out.ensigns = std::move(config->ensigns);
  out.ecoboosts = std::move(config->ecoboosts);
  // Caps the value instead of cutting off its high bits: 4294967296 becomes 4294967295, where a
  // plain cast would turn it into 0. The crew id below is treated the same way.
  if (config->naval_flag)
    out.naval_flag = static_cast<std::uint32_t>(std::min<std::uint64_t>(*config->naval_flag, UINT32_MAX));
  if (config->last_boarded_crew) {
    out.last_boarded_crew = static_cast<std::uint32_t>(std::min<std::uint64_t>(*config->last_boarded_crew, UINT32_MAX));
  }
  return out;
}

using krev_replays::analyzer::ReplayPlayer;

// The battle report's player behind each results row, in row order. The rows follow the results table's sort
// while the battle report keeps its roster order, so a row finds its player by account id; among players
// that share one (bots), the row's own roster entry wins, else the first one not taken. None when a row has
// no player left.
std::optional<std::vector<const ReplayPlayer*>> row_players(const BattleReport& report,
                                                            const BattleDisplayReport& display) {
  const auto& rows = display.results.players;
  // Each player is handed out at most once, which keeps rows that share an account id from all
  // resolving to the same player.
  std::vector<bool> taken(report.players.size(), false);
  std::vector<const ReplayPlayer*> out;
  out.reserve(rows.size());
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const std::int64_t account = rows[row].account_id;
    // Compared by address only. It may be null, which matches nothing, since null players are
    // skipped before the comparison.
    const ReplayPlayer* own = row < display.player_rows.size() ? display.player_rows[row].player.get() : nullptr;
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < report.players.size(); ++i) {
      const auto& player = report.players[i];
      if (!player || taken[i] || player->initial_state().db_id != account) continue;
      if (player.get() == own) {
        found = i;
        break;
      }
      // The first free match is only provisional, and the scan goes on because the row's own entry
      // may come later. With free matches at 2 and 5 and the own entry at 5, found is 2, then 5;
      // index 2 stays free for another row.
      if (!found) found = i;
    }
    if (!found) return std::nullopt;
    taken[*found] = true;
    // These are borrowed pointers: the battle report keeps ownership and must outlive the returned
    // list.
    out.push_back(report.players[*found].get());
  }
  return out;
}

// Requires players to be in results-row order and no longer than the results table, as row_players
// returns it, because the ship index and nation are read from the table at the same position
// without a bounds check.
std::vector<vm::BattlePlayer> battle_players(const std::vector<const ReplayPlayer*>& players,
                                             const BattleDisplayReport& display,
                                             const dovuzeruro::game_params::GameMetadataProvider* provider) {
  std::vector<vm::BattlePlayer> out;
  out.reserve(players.size());
  for (std::size_t row = 0; row < players.size(); ++row) {
    const ReplayPlayer& player = *players[row];
    const auto& state = player.initial_state();
    vm::BattlePlayer p;
    p.name = state.username;
    p.clan = state.clan;
    p.realm = state.realm;
    p.account_id = state.db_id;
    // Keeps the low 32 bits, so a team id of -1 is exported as 4294967295.
    p.team_id = static_cast<std::uint32_t>(state.team_id & 0xFFFFFFFF);
    p.relation = player.relation();
    p.division = state.prebattle_id();
    // The colour is set only when the raw state has the entry and it holds a 64-bit integer;
    // otherwise the field keeps its initial value.
    if (const auto it = state.raw_with_names.find("clanColor"); it != state.raw_with_names.end() && it->second) {
      if (const auto* color = it->second->as<std::int64_t>()) p.clan_color_property = *color;
    }
    p.ship_index = display.results.players[row].ship_index;
    p.ship_nation = display.results.players[row].ship_nation;
    // The crew id is turned into an index through the game data, so without a provider the captain
    // index is simply not filled in.
    if (const auto crew = state.crew_params_id(); crew && provider != nullptr) {
      if (const auto param = provider->game_param_by_id(dovuzeruro::game_params::GameParamId{crew->value()}))
        p.captain_index = (*param)->index;
    }
    p.ship_config = ship_config(state);
    out.push_back(std::move(p));
  }
  return out;
}

vm::ChatChannel channel(const krev_battle_world::ChatChannel& from) {
  using Kind = krev_battle_world::ChatChannel::Kind;
  switch (from.kind()) {
    case Kind::Division: return {vm::ChatChannel::Known::Division};
    case Kind::Global: return {vm::ChatChannel::Known::Global};
    case Kind::Team: return {vm::ChatChannel::Known::Team};
    case Kind::System: return {vm::ChatChannel::Known::System};
    case Kind::Unknown: break;
  }
  // Reached by the Unknown kind, which leaves the switch so that the channel's own name is carried
  // along.
  return {vm::ChatChannel::Unknown{from.unknown_name()}};
}

std::vector<vm::ChatInput> chat(const BattleReport& report) {
  std::vector<vm::ChatInput> out;
  out.reserve(report.game_chat.size());
  for (const auto& message : report.game_chat) {
    vm::ChatInput input{message.text, channel(message.channel), std::nullopt};
    // A message without a resolved sender stays in the chat, with no account id.
    if (message.sender_player) input.sender_account_id = message.sender_player->initial_state().db_id;
    out.push_back(std::move(input));
  }
  return out;
}

}  // namespace

// Both reports are checked before they are dereferenced, and the players are matched before
// anything else is built. A replay without game metadata is still exported, since battle_players
// accepts a null provider.
std::expected<vm::ReplayExport, std::string> from_parsed_replay(const task::replay_parser::Replay& replay,
                                                                bool keep_everything) {
  if (!replay.battle_report) return std::unexpected(std::string("no battle report for replay?"));
  if (!replay.display_report) return std::unexpected(std::string("no UI report for replay?"));
  const BattleReport& report = *replay.battle_report;
  const BattleDisplayReport& display = *replay.display_report;
  const auto players = row_players(report, display);
  if (!players) return std::unexpected(std::string("the replay's rosters do not match"));
  auto record = vm::build_replay_export(header(display), display_rows(display),
                                        battle_players(*players, display, replay.game_metadata.get()), chat(report),
                                        keep_everything);
  // build_replay_export can refuse the parts as well; that gives the same text as a failed row
  // match, so the message alone does not tell which of the two steps stopped the export.
  if (!record) return std::unexpected(std::string("the replay's rosters do not match"));
  return std::move(*record);
}

}  // namespace quillhaven::integrations::clan_export
