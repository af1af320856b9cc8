#pragma once
// One player's line of the results table: who the player is and what the replay saw of it, joined with the
// player's entry of the post-battle results. The entry arrives with game field names (see
// results_report.hpp); its numbers may be non-negative, negative or fractional, and each figure says
// whether it was absent or zero.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "dovuzeruro/game_params/text_keys.hpp"
#include "dovuzeruro/game_params/types.hpp"
#include "krev_battle_world/report/battle_report.hpp"
#include "krev_replay_insights/player_build/display.hpp"
#include "krev_replay_insights/game_data.hpp"

namespace krev_replay_insights::battle_report {

using krev_battle_world::report::BattleReport;
using krev_battle_world::report::JsonValue;
using krev_replays::analyzer::ReplayPlayer;
namespace gp = dovuzeruro::game_params;

// A results key and the label the views show for it.
struct ResultKey {
  std::string_view key;
  std::string_view label;
};

inline constexpr std::array<ResultKey, 36> kDamageKeys = {{
    {"damage_main_ap", "AP"},
    {"damage_main_cs", "SAP"},
    {"damage_main_he", "HE"},
    {"damage_atba_ap", "AP Sec"},
    {"damage_atba_ap_manual", "AP Sec (Manual)"},
    {"damage_atba_cs", "SAP Sec"},
    {"damage_atba_cs_manual", "SAP Sec (Manual)"},
    {"damage_atba_he", "HE Sec"},
    {"damage_atba_he_manual", "HE Sec (Manual)"},
    {"damage_tpd_normal", "Torps"},
    {"damage_tpd_deep", "Deep Water Torps"},
    {"damage_tpd_alter", "Alt Torps"},
    {"damage_tpd_photon", "Photon Torps"},
    {"damage_bomb", "HE Bomb"},
    {"damage_bomb_alt", "Alt Bomb"},
    {"damage_dbomb_airsupport", "Air Support Depth Charge"},
    {"damage_tbomb", "Torpedo Bomber"},
    {"damage_tbomb_alt", "Torpedo Bomber (Alt)"},
    {"damage_tbomb_airsupport", "Torpedo Bomber Air Support"},
    {"damage_fire", "Fire"},
    {"damage_ram", "Ram"},
    {"damage_flood", "Flood"},
    {"damage_dbomb", "Depth Charge"},
    {"damage_dbomb_direct", "Depth Charge (Direct)"},
    {"damage_dbomb_splash", "Depth Charge (Splash)"},
    {"damage_sea_mine", "Sea Mine"},
    {"damage_rocket", "Rocket"},
    {"damage_rocket_airsupport", "Air Supp Rocket"},
    {"damage_skip", "Skip Bomb"},
    {"damage_skip_alt", "Alt Skip Bomb"},
    {"damage_skip_airsupport", "Air Supp Skip Bomb"},
    {"damage_wave", "Wave"},
    {"damage_charge_laser", "Charge Laser"},
    {"damage_pulse_laser", "Pulse Laser"},
    {"damage_axis_laser", "Axis Laser"},
    {"damage_phaser_laser", "Phaser Laser"},
}};

inline constexpr std::array<ResultKey, 31> kHitsKeys = {{
    {"hits_main_ap", "AP"},
    {"hits_main_cs", "SAP"},
    {"hits_main_he", "HE"},
    {"hits_atba_ap", "AP Sec"},
    {"hits_atba_ap_manual", "AP Sec (Manual)"},
    {"hits_atba_cs", "SAP Sec"},
    {"hits_atba_cs_manual", "SAP Sec (Manual)"},
    {"hits_atba_he", "HE Sec"},
    {"hits_atba_he_manual", "HE Sec (Manual)"},
    {"hits_tpd", "Torps"},
    {"hits_bomb", "HE Bomb"},
    {"hits_bomb_alt", "Alt Bomb"},
    {"hits_bomb_airsupport", "Air Support Bomb"},
    {"hits_dbomb_airsupport", "Air Support Depth Charge"},
    {"hits_tbomb", "Torpedo Bomber"},
    {"hits_tbomb_alt", "Torpedo Bomber (Alt)"},
    {"hits_tbomb_airsupport", "Torpedo Bomber Air Support"},
    {"hits_ram", "Ram"},
    {"hits_dbomb_direct", "Depth Charge (Direct)"},
    {"hits_dbomb_splash", "Depth Charge (Splash)"},
    {"hits_sea_mine", "Sea Mine"},
    {"hits_rocket", "Rocket"},
    {"hits_rocket_airsupport", "Air Supp Rocket"},
    {"hits_skip", "Skip Bomb"},
    {"hits_skip_alt", "Alt Skip Bomb"},
    {"hits_skip_airsupport", "Air Supp Skip Bomb"},
    {"hits_wave", "Wave"},
    {"hits_charge_laser", "Charge Laser"},
    {"hits_pulse_laser", "Pulse Laser"},
    {"hits_axis_laser", "Axis Laser"},
    {"hits_phaser_laser", "Phaser Laser"},
}};

// Read as "received_" + key; the maps keep the key without the prefix.
inline constexpr std::array<ResultKey, 27> kReceivedDamageKeys = {{
    {"damage_main_ap", "AP"},
    {"damage_main_cs", "SAP"},
    {"damage_main_he", "HE"},
    {"damage_atba_ap", "AP Sec"},
    {"damage_atba_ap_manual", "AP Sec (Manual)"},
    {"damage_atba_cs", "SAP Sec"},
    {"damage_atba_cs_manual", "SAP Sec (Manual)"},
    {"damage_atba_he", "HE Sec"},
    {"damage_atba_he_manual", "HE Sec (Manual)"},
    {"damage_tpd_normal", "Torps"},
    {"damage_tpd_deep", "Deep Water Torps"},
    {"damage_tpd_alter", "Alt Torps"},
    {"damage_bomb", "HE Bomb"},
    {"damage_bomb_alt", "Alt Bomb"},
    {"damage_dbomb", "Depth Charge"},
    {"damage_dbomb_airsupport", "Air Support Depth Charge"},
    {"damage_adbomb", "Airstrike Depth Charge"},
    {"damage_tbomb", "Torpedo Bomber"},
    {"damage_tbomb_alt", "Torpedo Bomber (Alt)"},
    {"damage_tbomb_airsupport", "Torpedo Bomber Air Support"},
    {"damage_fire", "Fire"},
    {"damage_ram", "Ram"},
    {"damage_flood", "Flood"},
    {"damage_sea_mine", "Sea Mine"},
    {"damage_rocket", "Rocket"},
    {"damage_rocket_airsupport", "Air Supp Rocket"},
    {"damage_skip", "Skip Bomb"},
}};

inline constexpr std::array<ResultKey, 4> kPotentialDamageKeys = {{
    {"agro_art", "Artillery"},
    {"agro_tpd", "Torpedo"},
    {"agro_air", "Planes"},
    {"agro_dbomb", "Depth Charge"},
}};

// Keyed by the key tables' own texts (above), which live as long as the program.
using FigureMap = std::map<std::string_view, std::uint64_t>;

// The nine damage kinds that have fields of their own, by key.
struct NamedDamage {
  std::optional<std::uint64_t> damage_main_ap, damage_main_cs, damage_main_he, damage_atba_he, damage_atba_cs,
      damage_tpd_normal, damage_tpd_deep, damage_fire, damage_flood;
  friend bool operator==(const NamedDamage&, const NamedDamage&) = default;
};
inline constexpr std::array<std::pair<std::string_view, std::optional<std::uint64_t> NamedDamage::*>, 9>
    kNamedDamageFields = {{
        {"damage_main_ap", &NamedDamage::damage_main_ap},
        {"damage_main_cs", &NamedDamage::damage_main_cs},
        {"damage_main_he", &NamedDamage::damage_main_he},
        {"damage_atba_he", &NamedDamage::damage_atba_he},
        {"damage_atba_cs", &NamedDamage::damage_atba_cs},
        {"damage_tpd_normal", &NamedDamage::damage_tpd_normal},
        {"damage_tpd_deep", &NamedDamage::damage_tpd_deep},
        {"damage_fire", &NamedDamage::damage_fire},
        {"damage_flood", &NamedDamage::damage_flood},
    }};

// What the row's player did to one other player and suffered from it.
struct InteractionRecord {
  NamedDamage dealt{};
  NamedDamage received{};  // filled from the other player's record
  std::uint64_t damage_dealt = 0;
  FigureMap damage_dealt_by_type{};
  double damage_dealt_percentage = 0;          // of the row's damage
  double damage_dealt_inverse_percentage = 0;  // of all the damage the other player received
  std::uint64_t damage_received = 0;
  FigureMap damage_received_by_type{};
  double damage_received_percentage = 0;          // of all the damage the row's player received
  double damage_received_inverse_percentage = 0;  // of the other player's damage
  friend bool operator==(const InteractionRecord&, const InteractionRecord&) = default;
};

struct ServerResults {
  std::optional<std::int64_t> exp, raw_exp;
  std::optional<std::uint64_t> damage;
  NamedDamage named_damage{};  // all absent when `damage` is
  std::optional<std::uint64_t> hits_main_ap, hits_main_cs, hits_main_he, hits_atba_he, hits_atba_cs,
      hits_atba_ap_manual, hits_atba_he_manual, hits_atba_cs_manual, hits_tpd;
  std::optional<std::uint64_t> main_battery_hits;
  std::optional<std::uint64_t> scouting_damage;
  NamedDamage received_named_damage{};  // "received_" + the key
  std::optional<std::uint64_t> fires, floods, citadels, crits;
  std::optional<double> distance;
  std::optional<std::int64_t> ships_killed;
  std::map<std::int64_t, InteractionRecord> interactions{};  // by the other player's account id
  FigureMap damage_by_type{};
  FigureMap hits_by_type{};
  std::uint64_t potential_damage = 0;
  std::uint64_t potential_damage_artillery = 0, potential_damage_torpedoes = 0, potential_damage_planes = 0;
  std::uint64_t received_damage = 0;
  FigureMap received_damage_by_type{};
  friend bool operator==(const ServerResults&, const ServerResults&) = default;
};

struct AchievementEntry {
  std::string name;
  std::string title;
  std::string description;
  std::string achievement_key;
  std::uint64_t count = 0;
  friend bool operator==(const AchievementEntry&, const AchievementEntry&) = default;
};

struct RibbonCount {
  std::string key;  // starts with "RIBBON_"
  gp::RibbonText texts{};
  std::uint64_t count = 0;
  friend bool operator==(const RibbonCount&, const RibbonCount&) = default;
};

enum class ShipSurvival : std::uint8_t { Destroyed = 0, Survived = 1, Unknown = 2 };

// One consumable slot of the player's build with the uses the replay saw.
struct ConsumableUsage {
  std::string title;        // translated, or the slot's consumable type name
  std::string description;  // translated, or empty
  std::string ability_name;
  std::optional<std::uint32_t> charges;  // none: unlimited
  std::uint32_t uses = 0;
  friend bool operator==(const ConsumableUsage&, const ConsumableUsage&) = default;
};

// Whether the player lost its connection during the battle.
struct NeverConnected {
  friend bool operator==(const NeverConnected&, const NeverConnected&) = default;
};
struct NoDisconnect {
  friend bool operator==(const NoDisconnect&, const NoDisconnect&) = default;
};
struct Disconnected {
  std::vector<std::string> changes;  // "disconnected @ 1:05", "connected @ 2:10", ...
  friend bool operator==(const Disconnected&, const Disconnected&) = default;
};
using ConnectionReport = std::variant<NeverConnected, NoDisconnect, Disconnected>;

using player_build::PlayerBuildDisplay;

struct PlayerResultRow {
  std::int64_t account_id = 0;
  std::string player_name, display_name, clan_tag;
  std::uint32_t clan_color = 0;  // 0xRRGGBB
  std::optional<std::string> realm;
  std::uint32_t team_id = 0;
  std::uint32_t relation = 0;  // 0 the recording player, 1 ally, else enemy
  bool is_self = false, is_bot = false, is_abuser = false, is_hidden = false;
  std::optional<std::uint32_t> division_id;
  std::optional<std::string> division_label;
  std::uint64_t ship_id = 0;
  std::string ship_index, ship_nation, ship_name;
  std::optional<std::uint32_t> ship_tier;
  std::optional<gp::Species> species;  // absent when the ship's class is not a known one
  bool is_test_ship = false;
  std::optional<std::uint64_t> observed_spotting_damage, observed_potential_damage;
  std::optional<std::uint64_t> death_time_secs;
  // Whole seconds from the battle's start to the ship's death, or the whole battle for a survivor;
  // absent when the replay does not tell.
  std::optional<std::uint64_t> time_lived_secs;
  ShipSurvival survival = ShipSurvival::Unknown;
  std::uint64_t observed_damage = 0, observed_kills = 0;
  std::uint64_t skill_points_allocated = 0, num_skills = 0, highest_tier_skill = 0, num_tier_1_skills = 0;
  std::optional<PlayerBuildDisplay> captain_skills;  // the player's whole build as display texts
  std::optional<ServerResults> server_results;       // present exactly when the player had a results value
  std::vector<AchievementEntry> achievements;
  std::vector<RibbonCount> ribbons;
  std::vector<ConsumableUsage> consumables;  // one per resolved slot of the build, in slot order
  bool has_repair_party = false;
  std::uint32_t repair_party_uses = 0;
  ConnectionReport connection = NeverConnected{};
  // The personal rating is filled by the row's users; the row is built without one.
};

// `results` is the player's entry of the named post-battle results (any JSON kind), or null without one.
// What the replay itself shows about the player (identity, ship, captain, consumables, survival and
// connection) is filled whether or not there are results.
PlayerResultRow player_result_row(const ReplayPlayer& player, const BattleReport& report, GameData data,
                                  const JsonValue* results);

// The figures of one results entry; `species` decides which hits count as main battery hits.
ServerResults read_server_results(const JsonValue& results, std::optional<gp::Species> species);

// One element [achievement id, count, ...] of "achievements", or nothing when it does not name a known,
// translated achievement.
std::optional<AchievementEntry> achievement_entry(const JsonValue& element, const gp::GameDataLookup& provider);

// The "RIBBON_" counters of a results entry with their texts, in the entry's order.
std::vector<RibbonCount> ribbon_counts(const JsonValue& results, const gp::GameDataLookup& provider);

// Renews a row's texts from the current game data and language: ship name, shown name, build display,
// achievement and ribbon texts. A text without a translation keeps its old value. Needs the row exclusively.
void refresh_player_row_texts(PlayerResultRow& row, const ReplayPlayer& player, GameData data,
                              const krev_core::GameVersion& version);

}  // namespace krev_replay_insights::battle_report
