#pragma once
// The record of one finished battle. It is built once from a fully read battle world, and the rest of the
// program reads the battle through it, never through the world.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dovuzeruro/rpc/enums.hpp"
#include "krev_battle_world/report/players.hpp"
#include "krev_core/game_version.hpp"

namespace krev_battle_world {
class BattleWorld;
}

namespace krev_battle_world::report {

// The recording player's team result; an absent one is stored as kAbsentOutcome.
enum class BattleOutcome : std::uint8_t { Victory = 0, Defeat = 1, Draw = 2 };
inline constexpr std::uint8_t kAbsentOutcome = 255;

constexpr std::uint8_t outcome_code(std::optional<BattleOutcome> outcome) {
  return outcome ? static_cast<std::uint8_t>(*outcome) : kAbsentOutcome;
}

// The metadata's numeric game modes. The table is fixed: a build's constants do not change it.
struct MetadataGameMode {
  std::uint32_t id = 0;
  dovuzeruro::rpc::GameModeKind kind{};
};
inline constexpr std::array<MetadataGameMode, 28> kMetadataGameModes = {{
    {0, dovuzeruro::rpc::GameModeKind::TEST},
    {1, dovuzeruro::rpc::GameModeKind::STANDART},
    {2, dovuzeruro::rpc::GameModeKind::SINGLEBASE},
    {7, dovuzeruro::rpc::GameModeKind::DOMINATION},
    {8, dovuzeruro::rpc::GameModeKind::TUTORIAL},
    {9, dovuzeruro::rpc::GameModeKind::MEGABASE},
    {10, dovuzeruro::rpc::GameModeKind::FORTS},
    {11, dovuzeruro::rpc::GameModeKind::STANDARD_DOMINATION},
    {12, dovuzeruro::rpc::GameModeKind::EPICENTER},
    {13, dovuzeruro::rpc::GameModeKind::ASSAULT_DEFENSE},
    {14, dovuzeruro::rpc::GameModeKind::PVE},
    {15, dovuzeruro::rpc::GameModeKind::ARMS_RACE},
    {16, dovuzeruro::rpc::GameModeKind::EPICENTER_RING},
    {17, dovuzeruro::rpc::GameModeKind::ANTI_STANDARD},
    {18, dovuzeruro::rpc::GameModeKind::ATTACK_DEFENSE},
    {19, dovuzeruro::rpc::GameModeKind::TORPEDO_BEAT},
    {20, dovuzeruro::rpc::GameModeKind::TEAM_BATTLE_ROYALE},
    {21, dovuzeruro::rpc::GameModeKind::ESCAPE_TO_PORTAL},
    {22, dovuzeruro::rpc::GameModeKind::DOMINATION_ASYMM},
    {23, dovuzeruro::rpc::GameModeKind::KEY_BATTLE},
    {24, dovuzeruro::rpc::GameModeKind::PORTAL_2021},
    {25, dovuzeruro::rpc::GameModeKind::TEAM_BATTLE_ROYALE_2021},
    {26, dovuzeruro::rpc::GameModeKind::CONVOY_EVENT},
    {27, dovuzeruro::rpc::GameModeKind::CONVOY_AIRSHIP},
    {28, dovuzeruro::rpc::GameModeKind::TWO_TEAMS_BATTLE_ROYALE},
    {29, dovuzeruro::rpc::GameModeKind::PINATA_EVENT},
    {30, dovuzeruro::rpc::GameModeKind::RESPAWNS},
    {31, dovuzeruro::rpc::GameModeKind::RESPAWNS_SECTORS},
}};

// The mode of a metadata id; an id outside the table gives the unknown mode carrying it.
dovuzeruro::rpc::GameMode game_mode_from_metadata(std::uint32_t id);

// Why no report could be built.
struct ReportError {
  enum class Kind : std::uint8_t { NoRecordingPlayer };
  Kind kind = Kind::NoRecordingPlayer;

  std::string to_string() const;
};

struct BattleReport {
  std::string map_name{};       // translated, or the metadata's mapName
  std::string scenario_name{};  // translated, or the metadata's scenario
  std::string match_group{};
  std::vector<SharedPlayer> players{};  // the report's own copies, by account id then vehicle id
  SharedPlayer self_player{};           // the recording player, one of `players`
  // Kills by the killer's vehicle entity id, for killers in the roster. Keyed by vehicle rather than by
  // player, so that two players that compare equal (same account and realm) keep a list each.
  KillLists kills_by_player{};
  std::vector<ChatMessage> game_chat{};
  std::vector<std::optional<CapturePointData>> capture_points{};  // by capture point index
  std::vector<DropPickup> drop_pickups{};
  std::vector<TeamScore> team_scores{};  // by team
  std::vector<std::pair<EntityId, BuildingState>> buildings{};
  std::vector<WeatherZoneData> weather_zones{};
  std::vector<DamageStatEntry> damage_stats{};  // the recording player's; in no particular order
  // Taken out of the world.
  std::vector<BurnChange> burn_changes{};
  std::vector<RibbonRecord> ribbons{};
  std::vector<ShellHit> hits{};
  std::vector<ShotRecord> shots{};
  EntityPresence presence{};

  std::map<EntityId, char32_t> divisions{};
  std::map<EntityId, BuffZoneData> buff_zones{};
  std::map<EntityId, std::vector<ConsumableActivation>> consumable_activations{};  // non-empty lists only
  std::map<EntityId, float> death_clocks{};                                        // first death of each victim
  dovuzeruro::rpc::GameType game_type = dovuzeruro::rpc::GameType::other("");
  dovuzeruro::rpc::GameMode game_mode = dovuzeruro::rpc::GameMode::unknown(0);
  std::optional<std::string> battle_results{};  // the post-battle results text, as the replay carried it
  std::optional<dovuzeruro::rpc::FinishType> finish_reason{};
  std::optional<float> battle_start_clock{};
  std::optional<float> played_duration{};  // seconds from the start to the result (or else the end)
  std::optional<float> extra_duration{};   // seconds the replay went on after the result
  std::uint64_t arena_id = 0;              // 0 when none arrived
  krev_core::GameVersion game_version{};
  std::int32_t max_duration = 0;  // the battle's time limit in seconds
  std::optional<BattleOutcome> outcome{};
  std::uint8_t winner_team = kAbsentOutcome;  // 255 without a winner; read only together with `outcome`
  bool burning_flags_observed = false;

  // Builds the report of a world that applied every packet of its replay. The world's burn changes,
  // ribbons, hits, shots and presence move into the report; the rest of the world stays as it was.
  // Fails, leaving the world untouched, when no player of the roster is the recording player.
  [[nodiscard]] static std::expected<BattleReport, ReportError> from_world(BattleWorld& world);

  std::uint8_t outcome_code() const { return report::outcome_code(outcome); }
  // The roster player sailing `vehicle`, or null.
  SharedPlayer player_for_vehicle(EntityId vehicle) const;
};

}  // namespace krev_battle_world::report
