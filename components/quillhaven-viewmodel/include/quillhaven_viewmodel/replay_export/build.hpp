#pragma once
// Building the battle export record from what the replay's reports say: the display report's header and
// rows (the results table), the battle report's players (identity and ship configuration) and the chat.
// The inputs are plain records that the replay tab fills from its reports.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_replays/replay_meta.hpp"
#include "quillhaven_viewmodel/replay_export/record.hpp"

namespace quillhaven_viewmodel::replay_export {

// The display report's header, copied into the export's metadata.
using DisplayHeader = ExportMetadata;

// Server-side results of one row; single figures may be absent.
struct RowServerResults {
  std::optional<std::int64_t> xp, raw_xp;
  std::uint64_t damage = 0;
  DamageBreakdown damage_details;
  std::map<std::int64_t, DamageInteraction> damage_interactions;
  HitCounts hits_details;
  std::optional<std::uint64_t> spotting_damage;
  std::uint64_t potential_damage = 0;
  PotentialDamage potential_damage_details;
  std::uint64_t received_damage = 0;
  DamageBreakdown received_damage_details;
  std::optional<std::uint64_t> fires_dealt, floods_dealt, citadels_dealt, crits_dealt;
  std::optional<double> distance_traveled;
  std::optional<std::int64_t> kills;
};

// One row of the display report (the normalized roster), in the battle report's player order.
struct DisplayRow {
  bool is_self = false;  // the recording player's row
  bool excluded_from_index = false;
  std::int64_t account_id = 0;
  std::optional<bool> survived;
  std::string ship_name;
  Species species = Species::Null;
  std::optional<std::uint32_t> tier;
  bool is_test_ship = false;
  std::uint32_t relation = 0;  // 0 the recording player, 1 ally, else enemy
  std::optional<std::string> division_label;
  std::optional<RowServerResults> server_results;  // present when the row has the server damage figure
  std::uint64_t observed_damage = 0;
  std::int64_t observed_kills = 0;
  std::uint64_t observed_spotting_damage = 0;  // meaningful for the recording player's row
  SkillMetaInfo skills;
  std::optional<std::uint64_t> time_lived_secs;
  std::vector<AchievementCount> achievements;
  std::vector<RibbonCount> ribbons;
  double personal_rating = 0;
  std::optional<std::uint8_t> personal_rating_band;  // absent when unknown
  std::optional<TranslatedBuild> translated_build;
};

// One player of the battle report.
struct BattlePlayer {
  std::string name;
  std::string clan;  // empty when none
  std::optional<std::string> realm;
  std::int64_t account_id = 0;
  std::uint32_t team_id = 0;
  std::uint32_t relation = 0;
  std::optional<std::int64_t> division;
  // The arena state's "clanColor" when it holds an integer.
  std::optional<std::int64_t> clan_color_property;
  std::string ship_index;   // the vehicle parameter's index
  std::string ship_nation;  // and its nation
  std::optional<std::string> captain_index;
  std::optional<ShipConfigIds> ship_config;
};

struct ChatInput {
  std::string text;
  ChatChannel channel;
  std::optional<std::int64_t> sender_account_id;  // none when the sender is not a player of the battle
};

// Every row pairs with the battle player at the same position; lists of different lengths are a defect
// of the caller and give none (logged), never a record of mismatched players.
[[nodiscard]] std::optional<ReplayExport> build_replay_export(const DisplayHeader& header,
                                                              const std::vector<DisplayRow>& rows,
                                                              const std::vector<BattlePlayer>& battle_players,
                                                              const std::vector<ChatInput>& chat,
                                                              bool include_restricted);

// Logs one warning when a clan player has no usable clan colour.
[[nodiscard]] ExportPlayer export_player_record(const BattlePlayer& player);
[[nodiscard]] std::optional<ExportChatMessage> export_chat_message(const ChatInput& message);
[[nodiscard]] ExportVehicle export_vehicle(const BattlePlayer& player, const DisplayRow& row);

// HTML character references decoded (named basics and numeric ones); none when a reference is invalid.
[[nodiscard]] std::optional<std::string> decode_html_entities(std::string_view text);

// Ship, map, scenario, game type and date joined by "_", with blanks, dots and colons made "-"; safe as
// one file name component.
[[nodiscard]] std::string export_file_stem(const krev_replays::ReplayMeta& meta,
                                           const dovuzeruro::game_params::GameDataLookup& game_data);

}  // namespace quillhaven_viewmodel::replay_export
