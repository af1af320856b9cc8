/*
 * Keeps in one place the strings that select a section, grouped by the file they belong to. The
 * lookups in enums.cpp pair the ships.xml names with the ships group and the weapons.xml names
 * with the weapons group.
 */
#pragma once
// Section names of the constants files.

#include <string_view>

namespace dovuzeruro::rpc::sections {

// battle.xml
inline constexpr std::string_view kFinishType = "FINISH_TYPE";
inline constexpr std::string_view kBattleStages = "BATTLE_STAGES";
inline constexpr std::string_view kControlPointType = "CONTROL_POINT_TYPE";
inline constexpr std::string_view kInteractiveZoneType = "INTERACTIVE_ZONE_TYPE";
inline constexpr std::string_view kGameMode = "GAME_MODE";
// ships.xml
inline constexpr std::string_view kDeathReason = "DEATH_REASON";
inline constexpr std::string_view kWeaponType = "WEAPON_TYPE";
inline constexpr std::string_view kDepthState = "DEPTH_STATE";
// weapons.xml
inline constexpr std::string_view kHitType = "HIT_TYPE";
// Separate from HIT_TYPE: HitKind is looked up there and ShellHitType here.
inline constexpr std::string_view kShellHitType = "SHELL_HIT_TYPE";
inline constexpr std::string_view kDamageStatWeapon = "DAMAGE_STAT_WEAPON";
inline constexpr std::string_view kDamageStatCategory = "DAMAGE_STAT_CATEGORY";
// common.xml
inline constexpr std::string_view kConsumableType = "CONSUMABLE_TYPE";

}  // namespace dovuzeruro::rpc::sections
