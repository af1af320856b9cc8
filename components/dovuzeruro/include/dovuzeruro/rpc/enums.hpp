#pragma once
// The game's named enumerations. Each reads from its game name and never fails: a name that is not
// known is kept as text (GameMode keeps the numeric id instead). The numeric ids that replays carry
// are named through the battle constants (constants.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dovuzeruro/rpc/named_enum.hpp"
#include "krev_core/personal_rating_tier.hpp"

namespace dovuzeruro::rpc {

struct BattleConstants;
struct GameConstants;

// Battle stages; the code of a stage is its position (WAITING 0 ... FINISHING 4).
// clang-format off
enum class BattleStageKind : std::uint8_t {
  WAITING, BATTLE, ENDED, RESULTS, FINISHING
};

template <>
struct EnumNames<BattleStageKind> {
  static constexpr std::array<std::string_view, 5> names{
      "WAITING", "BATTLE", "ENDED", "RESULTS", "FINISHING"};
};
// clang-format on

DOVUZERURO_RPC_NAMED_ENUM(BattleStage, BattleStageKind);

// The kind of a capture point (codes 0 to 5).
// clang-format off
enum class ControlPointTypeKind : std::uint8_t {
  Control, Base, MegaBase, BuildingCP, BaseWithPoints, EpicenterCP
};

template <>
struct EnumNames<ControlPointTypeKind> {
  static constexpr std::array<std::string_view, 6> names{
      "Control", "Base", "MegaBase", "BuildingCP", "BaseWithPoints", "EpicenterCP"};
};
// clang-format on

// from_id is null when the id is not in the constants' control-point table.
DOVUZERURO_RPC_NAMED_ENUM(ControlPointType, ControlPointTypeKind,
                          static std::optional<ControlPointType> from_id(std::uint32_t id,
                                                                         const BattleConstants& constants););

// The kind of an interactive zone.
// clang-format off
enum class InteractiveZoneTypeKind : std::uint8_t {
  noType, resourceZone, convoyZone, repairZone, felZone, weatherZone, dropZone, consumableZone,
  coloredByRelation, controlPoint, rescue_zone, orbital_strike_zone
};

template <>
struct EnumNames<InteractiveZoneTypeKind> {
  static constexpr std::array<std::string_view, 12> names{
      "noType", "resourceZone", "convoyZone", "repairZone", "felZone", "weatherZone", "dropZone",
      "consumableZone", "coloredByRelation", "controlPoint", "rescue_zone", "orbital_strike_zone"};
};
// clang-format on

// from_id is null when the id is not in the constants' interactive-zone table.
DOVUZERURO_RPC_NAMED_ENUM(InteractiveZoneType, InteractiveZoneTypeKind,
                          static std::optional<InteractiveZoneType> from_id(std::uint32_t id,
                                                                            const BattleConstants& constants););

// The kind of a consumable or ability by its game name ("rls" is the radar, "regenCrew" the repair party).
// clang-format off
enum class ConsumableTypeKind : std::uint8_t {
  crashCrew, scout, airDefenseDisp, speedBoosters, torpedoBoosters, artilleryBoosters, hangarBoosters,
  smokeGenerator, regenCrew, fighter, sonar, torpedoReloader, rls, trigger1, trigger2, trigger3, trigger4,
  trigger5, trigger6, trigger7, trigger8, trigger9, invulnerable, healForsage, activeManeuvering,
  callFighters, regenerateHealth, subsSnorkel, subsOxygenRegen, subsWaveGunBoost, subsFourthState,
  depthCharges, buff, beffsShift, buffsShift, circleWave, goDeep, weaponReloadBooster, hydrophone,
  fastRudders, subsEnergyFreeze, groupAuraBuff, affectedBuffAura, invisibilityExtraBuffConsumable,
  submarineLocator, planeSmokeGenerator, planeMinefield, minefield, tacticalTrigger1, tacticalTrigger2,
  tacticalTrigger3, tacticalTrigger4, tacticalTrigger5, tacticalTrigger6, reconnaissanceSquad, smokePlane,
  tacticalBuff, planeTrigger1, planeTrigger2, planeTrigger3, planeBuff, planeTacticalFighters, Any, All,
  Special
};

template <>
struct EnumNames<ConsumableTypeKind> {
  static constexpr std::array<std::string_view, 65> names{
      "crashCrew", "scout", "airDefenseDisp", "speedBoosters", "torpedoBoosters", "artilleryBoosters",
      "hangarBoosters", "smokeGenerator", "regenCrew", "fighter", "sonar", "torpedoReloader", "rls",
      "trigger1", "trigger2", "trigger3", "trigger4", "trigger5", "trigger6", "trigger7", "trigger8",
      "trigger9", "invulnerable", "healForsage", "activeManeuvering", "callFighters", "regenerateHealth",
      "subsSnorkel", "subsOxygenRegen", "subsWaveGunBoost", "subsFourthState", "depthCharges", "buff",
      "beffsShift", "buffsShift", "circleWave", "goDeep", "weaponReloadBooster", "hydrophone", "fastRudders",
      "subsEnergyFreeze", "groupAuraBuff", "affectedBuffAura", "invisibilityExtraBuffConsumable",
      "submarineLocator", "planeSmokeGenerator", "planeMinefield", "minefield", "tacticalTrigger1",
      "tacticalTrigger2", "tacticalTrigger3", "tacticalTrigger4", "tacticalTrigger5", "tacticalTrigger6",
      "reconnaissanceSquad", "smokePlane", "tacticalBuff", "planeTrigger1", "planeTrigger2", "planeTrigger3",
      "planeBuff", "planeTacticalFighters", "Any", "All", "Special"};
};
// clang-format on

// from_id: an id the consumable id map does not name gives the id as decimal text.
DOVUZERURO_RPC_NAMED_ENUM(ConsumableType, ConsumableTypeKind,
                          static ConsumableType from_id(std::uint32_t id, const GameConstants& constants););

// The weapon or source part of a damage statistics key.
// clang-format off
enum class DamageStatWeaponKind : std::uint8_t {
  DEFAULT, MAIN_AP, MAIN_HE, ATBA_AP, ATBA_HE, MAIN_AI_AP, MAIN_AI_HE, TORPEDO, ANTIAIR, SCOUT, BOMBER_AP,
  BOMBER_HE, TBOMBER, FIGHTER, SFIGHTER, TURRET, SPOT, BURN, RAM, TERRAIN, FLOOD, MIRROR, RADAR, XRAY,
  CONS_SPOT, SEA_MINE, FEL, DBOMB, ROCKET_HE, AA_NEAR, AA_MEDIUM, AA_FAR, MAIN_CS, ATBA_CS, PORTAL,
  TORPEDO_ACC, TORPEDO_MAG, PING, PING_SLOW, PING_FAST, TORPEDO_ACC_OFF, ROCKET_AP, SKIP_HE, SKIP_AP, ACID,
  SECTOR_WAVE, MATCH, TIMER, CHARGE_LASER, PULSE_LASER, AXIS_LASER, BOMBER_AP_ASUP, BOMBER_HE_ASUP,
  TBOMBER_ASUP, ROCKET_HE_ASUP, ROCKET_AP_ASUP, SKIP_HE_ASUP, SKIP_AP_ASUP, DBOMB_ASUP, TORPEDO_DEEP,
  TORPEDO_ALTER, AIR_SUPPORT, BOMBER_AP_ALTER, BOMBER_HE_ALTER, TBOMBER_ALTER, ROCKET_HE_ALTER,
  ROCKET_AP_ALTER, SKIP_HE_ALTER, SKIP_AP_ALTER, DBOMB_ALTER, RECON, BOMBER_AP_TC, BOMBER_HE_TC, TBOMBER_TC,
  ROCKET_HE_TC, ROCKET_AP_TC, SKIP_HE_TC, SKIP_AP_TC, DBOMB_TC, PHASER_LASER, EVENT_1, EVENT_2,
  TORPEDO_PHOTON, MISSILE, ANTI_MISSILE
};

template <>
struct EnumNames<DamageStatWeaponKind> {
  static constexpr std::array<std::string_view, 85> names{
      "DEFAULT", "MAIN_AP", "MAIN_HE", "ATBA_AP", "ATBA_HE", "MAIN_AI_AP", "MAIN_AI_HE", "TORPEDO",
      "ANTIAIR", "SCOUT", "BOMBER_AP", "BOMBER_HE", "TBOMBER", "FIGHTER", "SFIGHTER", "TURRET", "SPOT",
      "BURN", "RAM", "TERRAIN", "FLOOD", "MIRROR", "RADAR", "XRAY", "CONS_SPOT", "SEA_MINE", "FEL", "DBOMB",
      "ROCKET_HE", "AA_NEAR", "AA_MEDIUM", "AA_FAR", "MAIN_CS", "ATBA_CS", "PORTAL", "TORPEDO_ACC",
      "TORPEDO_MAG", "PING", "PING_SLOW", "PING_FAST", "TORPEDO_ACC_OFF", "ROCKET_AP", "SKIP_HE", "SKIP_AP",
      "ACID", "SECTOR_WAVE", "MATCH", "TIMER", "CHARGE_LASER", "PULSE_LASER", "AXIS_LASER", "BOMBER_AP_ASUP",
      "BOMBER_HE_ASUP", "TBOMBER_ASUP", "ROCKET_HE_ASUP", "ROCKET_AP_ASUP", "SKIP_HE_ASUP", "SKIP_AP_ASUP",
      "DBOMB_ASUP", "TORPEDO_DEEP", "TORPEDO_ALTER", "AIR_SUPPORT", "BOMBER_AP_ALTER", "BOMBER_HE_ALTER",
      "TBOMBER_ALTER", "ROCKET_HE_ALTER", "ROCKET_AP_ALTER", "SKIP_HE_ALTER", "SKIP_AP_ALTER", "DBOMB_ALTER",
      "RECON", "BOMBER_AP_TC", "BOMBER_HE_TC", "TBOMBER_TC", "ROCKET_HE_TC", "ROCKET_AP_TC", "SKIP_HE_TC",
      "SKIP_AP_TC", "DBOMB_TC", "PHASER_LASER", "EVENT_1", "EVENT_2", "TORPEDO_PHOTON", "MISSILE",
      "ANTI_MISSILE"};
};
// clang-format on

DOVUZERURO_RPC_NAMED_ENUM(DamageStatWeapon, DamageStatWeaponKind,
                          static DamageStatWeapon from_id(std::uint32_t id, const GameConstants& constants););

// The category part of a damage statistics key.
// clang-format off
enum class DamageStatCategoryKind : std::uint8_t {
  ENEMY, ALLY, SPOT, AGRO
};

template <>
struct EnumNames<DamageStatCategoryKind> {
  static constexpr std::array<std::string_view, 4> names{
      "ENEMY", "ALLY", "SPOT", "AGRO"};
};
// clang-format on

DOVUZERURO_RPC_NAMED_ENUM(DamageStatCategory, DamageStatCategoryKind,
                          static DamageStatCategory from_id(std::uint32_t id, const GameConstants& constants););

// The cause of a ship's death.
// clang-format off
enum class DeathReasonKind : std::uint8_t {
  NONE, ARTILLERY, ATBA, TORPEDO, BOMB, TBOMB, BURNING, RAM, TERRAIN, FLOOD, SEA_MINE, DBOMB, ROCKET,
  DETONATE, SKIP_BOMB, ADBOMB, MISSILE
};

template <>
struct EnumNames<DeathReasonKind> {
  static constexpr std::array<std::string_view, 17> names{
      "NONE", "ARTILLERY", "ATBA", "TORPEDO", "BOMB", "TBOMB", "BURNING", "RAM", "TERRAIN", "FLOOD",
      "SEA_MINE", "DBOMB", "ROCKET", "DETONATE", "SKIP_BOMB", "ADBOMB", "MISSILE"};
};
// clang-format on

// from_id: an id the constants do not name gives the id as decimal text.
DOVUZERURO_RPC_NAMED_ENUM(DeathReason, DeathReasonKind,
                          static DeathReason from_id(std::uint32_t id, const GameConstants& constants););

// Why a battle finished.
// clang-format off
enum class FinishTypeKind : std::uint8_t {
  UNKNOWN, EXTERMINATION, BASE_CAPTURED, TIMEOUT, FAILURE, TECHNICAL, SCORE, SCORE_ON_TIMEOUT, PVE_SUCCESS,
  PVE_FAILED, SCORE_ZERO, SCORE_EXCESS
};

template <>
struct EnumNames<FinishTypeKind> {
  static constexpr std::array<std::string_view, 12> names{
      "UNKNOWN", "EXTERMINATION", "BASE_CAPTURED", "TIMEOUT", "FAILURE", "TECHNICAL", "SCORE",
      "SCORE_ON_TIMEOUT", "PVE_SUCCESS", "PVE_FAILED", "SCORE_ZERO", "SCORE_EXCESS"};
};
// clang-format on

// from_id is null when the id is not in the constants' FINISH_TYPE table.
DOVUZERURO_RPC_NAMED_ENUM(FinishType, FinishTypeKind,
                          static std::optional<FinishType> from_id(std::uint32_t id,
                                                                   const BattleConstants& constants););

// The battle type of the replay metadata; written as text it gives its name or the carried text.
// clang-format off
enum class GameTypeKind : std::uint8_t {
  StandartBattle, SingleBattle, Study, RandomBattle, TrainingBattle, CooperativeBattle, RankedBattle,
  OldRankedBattle, TutorialBattle, ClubBattle, PVEBattle, ClanBattle, EventBattle, BrawlBattle
};

template <>
struct EnumNames<GameTypeKind> {
  static constexpr std::array<std::string_view, 14> names{
      "StandartBattle", "SingleBattle", "Study", "RandomBattle", "TrainingBattle", "CooperativeBattle",
      "RankedBattle", "OldRankedBattle", "TutorialBattle", "ClubBattle", "PVEBattle", "ClanBattle",
      "EventBattle", "BrawlBattle"};
};
// clang-format on

DOVUZERURO_RPC_NAMED_ENUM(GameType, GameTypeKind);

// What a projectile hit.
// clang-format off
enum class HitKindKind : std::uint8_t {
  NO_HIT, HIT_WATER, HIT_GROUND, HIT_ENTITY, HIT_ENTITY_BB, HIT_WAVE
};

template <>
struct EnumNames<HitKindKind> {
  static constexpr std::array<std::string_view, 6> names{
      "NO_HIT", "HIT_WATER", "HIT_GROUND", "HIT_ENTITY", "HIT_ENTITY_BB", "HIT_WAVE"};
};
// clang-format on

DOVUZERURO_RPC_NAMED_ENUM(HitKind, HitKindKind,
                          static HitKind from_id(std::uint32_t id, const GameConstants& constants););

// What a shell did on the ship it hit, as the server judged it.
// clang-format off
enum class ShellHitTypeKind : std::uint8_t {
  SHELL_HIT_TYPE_NORMAL, SHELL_HIT_TYPE_RICOCHET, SHELL_HIT_TYPE_MAJORHIT, SHELL_HIT_TYPE_NOPENETRATION,
  SHELL_HIT_TYPE_OVERPENETRATION, SHELL_HIT_TYPE_NONE, SHELL_HIT_TYPE_EXIT_OVERPENETRATION,
  SHELL_HIT_TYPE_UNDERWATER
};

template <>
struct EnumNames<ShellHitTypeKind> {
  static constexpr std::array<std::string_view, 8> names{
      "SHELL_HIT_TYPE_NORMAL", "SHELL_HIT_TYPE_RICOCHET", "SHELL_HIT_TYPE_MAJORHIT",
      "SHELL_HIT_TYPE_NOPENETRATION", "SHELL_HIT_TYPE_OVERPENETRATION", "SHELL_HIT_TYPE_NONE",
      "SHELL_HIT_TYPE_EXIT_OVERPENETRATION", "SHELL_HIT_TYPE_UNDERWATER"};
};
// clang-format on

DOVUZERURO_RPC_NAMED_ENUM(ShellHitType, ShellHitTypeKind,
                          static ShellHitType from_id(std::uint32_t id, const GameConstants& constants););

// A ship's selected weapon.
// clang-format off
enum class WeaponTypeKind : std::uint8_t {
  ARTILLERY, ATBA, TORPEDO, AIRPLANES, PINGER
};

template <>
struct EnumNames<WeaponTypeKind> {
  static constexpr std::array<std::string_view, 5> names{
      "ARTILLERY", "ATBA", "TORPEDO", "AIRPLANES", "PINGER"};
};
// clang-format on

DOVUZERURO_RPC_NAMED_ENUM(WeaponType, WeaponTypeKind,
                          static WeaponType from_id(std::uint32_t id, const GameConstants& constants););

// A submarine's depth state; WORKING reads as SEMI_DEEP_WATER and INVULNERABLE as DEEP_WATER_INVUL.
// clang-format off
enum class DepthStateKind : std::uint8_t {
  INVALID_STATE, SURFACE, PERISCOPE, SEMI_DEEP_WATER, DEEP_WATER, DEEP_WATER_INVUL
};

template <>
struct EnumNames<DepthStateKind> {
  static constexpr std::array<std::string_view, 6> names{
      "INVALID_STATE", "SURFACE", "PERISCOPE", "SEMI_DEEP_WATER", "DEEP_WATER", "DEEP_WATER_INVUL"};
  static constexpr EnumAlias aliases[] = {{"WORKING", 3}, {"INVULNERABLE", 5}};
};
// clang-format on

DOVUZERURO_RPC_NAMED_ENUM(DepthState, DepthStateKind,
                          static DepthState from_id(std::uint32_t id, const GameConstants& constants););

// The battle's game mode by its GAME_MODE name.
// clang-format off
enum class GameModeKind : std::uint8_t {
  INVALID, TEST, STANDART, SINGLEBASE, DOMINATION, TUTORIAL, MEGABASE, FORTS, STANDARD_DOMINATION, EPICENTER,
  ASSAULT_DEFENSE, PVE, ARMS_RACE, EPICENTER_RING, ANTI_STANDARD, ATTACK_DEFENSE, TORPEDO_BEAT,
  TEAM_BATTLE_ROYALE, ESCAPE_TO_PORTAL, DOMINATION_ASYMM, KEY_BATTLE, PORTAL_2021, TEAM_BATTLE_ROYALE_2021,
  CONVOY_EVENT, CONVOY_AIRSHIP, TWO_TEAMS_BATTLE_ROYALE, PINATA_EVENT, RESPAWNS, RESPAWNS_SECTORS
};

template <>
struct EnumNames<GameModeKind> {
  static constexpr std::array<std::string_view, 29> names{
      "INVALID", "TEST", "STANDART", "SINGLEBASE", "DOMINATION", "TUTORIAL", "MEGABASE", "FORTS",
      "STANDARD_DOMINATION", "EPICENTER", "ASSAULT_DEFENSE", "PVE", "ARMS_RACE", "EPICENTER_RING",
      "ANTI_STANDARD", "ATTACK_DEFENSE", "TORPEDO_BEAT", "TEAM_BATTLE_ROYALE", "ESCAPE_TO_PORTAL",
      "DOMINATION_ASYMM", "KEY_BATTLE", "PORTAL_2021", "TEAM_BATTLE_ROYALE_2021", "CONVOY_EVENT",
      "CONVOY_AIRSHIP", "TWO_TEAMS_BATTLE_ROYALE", "PINATA_EVENT", "RESPAWNS", "RESPAWNS_SECTORS"};
};
// clang-format on

// A known mode, or the numeric id of a mode whose name is not known.
class GameMode {
 public:
  using Kind = GameModeKind;
  using enum GameModeKind;

  constexpr GameMode(Kind kind) : known_(kind) {}  // NOLINT(google-explicit-constructor)
  static constexpr GameMode unknown(std::uint32_t id) { return GameMode(std::nullopt, id); }
  // The mode whose GAME_MODE name the constants give for `id`; an unnamed id or a name that is
  // not known gives the unknown mode carrying the id.
  static GameMode from_id(std::uint32_t id, const BattleConstants& constants);

  constexpr std::optional<Kind> known() const { return known_; }
  constexpr std::optional<std::uint32_t> unknown_id() const {
    return known_ ? std::nullopt : std::optional<std::uint32_t>(id_);
  }
  friend constexpr bool operator==(const GameMode&, const GameMode&) = default;
  friend constexpr bool operator==(const GameMode& a, Kind b) { return a.known_ == b; }

 private:
  constexpr GameMode(std::optional<Kind> kind, std::uint32_t id) : known_(kind), id_(id) {}
  std::optional<Kind> known_;
  std::uint32_t id_ = 0;
};

// Personal-rating bands, codes 0 to 7.
using PersonalRatingTier = krev_core::PersonalRatingTier;
using PersonalRatingTierKind = krev_core::PersonalRatingTierKind;

}  // namespace dovuzeruro::rpc
