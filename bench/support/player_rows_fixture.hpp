/*
 * Fills the players' results with values computed from their index, so each run measures the same
 * battle. Battle derives its player objects from those results and keeps both lists in the same
 * order, which rows() relies on when it pairs them by position. display_report() then combines the
 * rows with a copy of the results.
 */
#pragma once
// A 24-player battle with full post-battle results, and its results table rows as the program builds them.

#include "quillhaven/task/report_rows/row_model.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qh_bench {

namespace br = krev_replay_insights::battle_report;

inline constexpr int kPlayers = 24;

// Player 0 gets relation 0, players 1 to 11 relation 1 and players 12 to 23 relation 2. Clan tags
// go to every third player, so rows with and without one both occur.
inline br::PlayerResultRow result_of(int i) {
  br::PlayerResultRow row;
  row.account_id = 1000 + i;
  row.player_name = "player_" + std::to_string(i);
  row.ship_name = "Ship " + std::to_string(i % 7);
  row.clan_tag = i % 3 == 0 ? "CLAN" : "";
  row.relation = i == 0 ? 0 : (i < kPlayers / 2 ? 1 : 2);
  row.species = i % 2 == 0 ? dovuzeruro::game_params::Species::Destroyer : dovuzeruro::game_params::Species::Cruiser;
  row.death_time_secs = 300 + i * 17;
  row.observed_damage = 20000 + i * 1311;
  row.has_repair_party = true;
  row.repair_party_uses = 2;
  for (int r = 0; r < 10; ++r)
    row.ribbons.push_back({"RIBBON_" + std::to_string(r), {}, static_cast<std::uint64_t>(r)});
  for (int c = 0; c < 4; ++c) row.consumables.push_back({"Consumable", "A consumable", "Ability", 3, 1});
  auto& r = row.server_results.emplace();
  r.exp = 1200 + i;
  r.raw_exp = 2400 + i;
  r.damage = 40000 + i * 2719;
  r.main_battery_hits = 40 + i;
  r.scouting_damage = 10000 + i;
  r.received_damage = 15000 + i;
  r.potential_damage = 900000;
  r.potential_damage_artillery = 500000;
  r.potential_damage_torpedoes = 200000;
  r.potential_damage_planes = 100000;
  r.fires = 3;
  r.distance = 25.5 + i;
  r.ships_killed = i % 3;
  // Every third key is used, here indices 0 to 33, so the key table needs at least 34 entries; the
  // two loops below reach index 21.
  for (std::size_t k = 0; k < 12; ++k) r.damage_by_type[br::kDamageKeys[k * 3].key] = 1000 + k;
  for (std::size_t k = 0; k < 8; ++k) r.hits_by_type[br::kHitsKeys[k * 3].key] = 10 + k;
  for (std::size_t k = 0; k < 8; ++k) r.received_damage_by_type[br::kReceivedDamageKeys[k * 3].key] = 500 + k;
  // The keys 2000 to 2011 lie outside the account ids 1000 to 1023, so these records match no
  // player of the battle.
  for (int t = 0; t < 12; ++t) r.interactions[2000 + t] = br::InteractionRecord{};
  return row;
}

struct Battle {
  std::vector<br::PlayerResultRow> results;
  std::vector<krev_battle_world::SharedPlayer> players;
  krev_battle_world::report::BattleReport report{};
  // A build over an empty in-memory file system, so the fixture needs no game files on disk.
  quillhaven::data::game_data::SharedBuildData build =
      std::make_shared<quillhaven::data::game_data::SharedBuild>(quillhaven::data::game_data::BuildData(
          1, dovuzeruro::data::VirtualPath(
                 std::make_shared<dovuzeruro::data::MemoryFs>(std::map<std::string, std::vector<std::uint8_t>>{}))));

  Battle() {
    for (int i = 0; i < kPlayers; ++i) {
      results.push_back(result_of(i));
      krev_replays::analyzer::PlayerStateData state;
      state.username = results.back().player_name;
      state.db_id = results.back().account_id;
      // Relations 0 and 1 share team 0, and relation 2 is team 1, which makes two teams of twelve.
      state.team_id = results.back().relation == 2 ? 1 : 0;
      players.push_back(
          std::make_shared<krev_replays::analyzer::ReplayPlayer>(state, nullptr, results.back().relation));
    }
  }

  // Builds every row anew on each call and leaves the battle unchanged, so it can be called
  // repeatedly.
  std::vector<quillhaven::task::replay_parser::PlayerRow> rows() const {
    std::vector<quillhaven::task::replay_parser::PlayerRow> out;
    out.reserve(results.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
      out.push_back(quillhaven::task::report_rows::build_player_row(quillhaven::task::replay_parser::PlayerRowInput{
          players[i], results[i], 1, 1000, build, "en-US", report, nullptr}));
    }
    return out;
  }

  // The report the results views draw: the rows, the results, a blank rating each, the first player as the recording
  // one.
  quillhaven::task::replay_parser::BattleDisplayReport display_report() const {
    quillhaven::task::replay_parser::BattleDisplayReport out;
    out.player_rows = rows();
    out.results.players = results;
    // Keeps the ratings as long as the results, one for each of the 24 players.
    out.result_ratings.resize(results.size());
    out.self_player = players.front();
    return out;
  }
};

}  // namespace qh_bench
