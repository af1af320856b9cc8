/*
 * Turns numeric ids into named values through the constants tables. An id the tables lack ends in
 * one of three ways: the types read through named_in give nullopt, GameMode gives unknown with the
 * id inside, and the rest keep the id as decimal text through other. In the last two groups, two
 * ids without names can therefore still be told apart.
 */
#include "dovuzeruro/rpc/enums.hpp"

#include <string>

#include "dovuzeruro/rpc/constants.hpp"
#include "section_names.hpp"

namespace dovuzeruro::rpc {
namespace {

template <class T>
std::optional<T> named_in(const IdNameTable& table, std::uint32_t id) {
  // Only an id absent from the table gives nullopt; a name that is present goes to from_str
  // whatever it says.
  auto it = table.find(id);
  if (it == table.end()) return std::nullopt;
  return T::from_str(it->second);
}

// A name from the table, or the id as decimal text when the table does not name it.
template <class T>
T named_or_decimal(const ConstantsGroup& group, std::string_view section, std::uint32_t id) {
  // An id of 7 with no entry in the section becomes other("7"), so the caller gets a value in
  // every case and needs no optional.
  if (auto name = group.name_of(section, id)) return T::from_str(*name);
  return T::other(std::to_string(id));
}

}  // namespace

std::optional<ControlPointType> ControlPointType::from_id(std::uint32_t id, const BattleConstants& constants) {
  return named_in<ControlPointType>(constants.control_point_types, id);
}

std::optional<InteractiveZoneType> InteractiveZoneType::from_id(std::uint32_t id, const BattleConstants& constants) {
  return named_in<InteractiveZoneType>(constants.interactive_zone_types, id);
}

std::optional<FinishType> FinishType::from_id(std::uint32_t id, const BattleConstants& constants) {
  return named_in<FinishType>(constants.finish_types, id);
}

GameMode GameMode::from_id(std::uint32_t id, const BattleConstants& constants) {
  // Two lookups must succeed: the section has to name the id, and kind_from_name has to know that
  // name. If either fails, control falls through to unknown, which keeps the number but not the
  // name.
  if (auto name = constants.name_of(sections::kGameMode, id)) {
    if (auto kind = kind_from_name<GameModeKind>(*name)) return *kind;
  }
  return unknown(id);
}

ConsumableType ConsumableType::from_id(std::uint32_t id, const GameConstants& constants) {
  // consumable_ids is a table of its own, not a section of a ConstantsGroup, so it is searched
  // directly. The fallback is the same as in named_or_decimal.
  auto it = constants.consumable_ids.find(id);
  if (it == constants.consumable_ids.end()) return other(std::to_string(id));
  return from_str(it->second);
}

DeathReason DeathReason::from_id(std::uint32_t id, const GameConstants& constants) {
  return named_or_decimal<DeathReason>(constants.ships, sections::kDeathReason, id);
}

WeaponType WeaponType::from_id(std::uint32_t id, const GameConstants& constants) {
  return named_or_decimal<WeaponType>(constants.ships, sections::kWeaponType, id);
}

DepthState DepthState::from_id(std::uint32_t id, const GameConstants& constants) {
  return named_or_decimal<DepthState>(constants.ships, sections::kDepthState, id);
}

HitKind HitKind::from_id(std::uint32_t id, const GameConstants& constants) {
  return named_or_decimal<HitKind>(constants.weapons, sections::kHitType, id);
}

ShellHitType ShellHitType::from_id(std::uint32_t id, const GameConstants& constants) {
  return named_or_decimal<ShellHitType>(constants.weapons, sections::kShellHitType, id);
}

DamageStatWeapon DamageStatWeapon::from_id(std::uint32_t id, const GameConstants& constants) {
  return named_or_decimal<DamageStatWeapon>(constants.weapons, sections::kDamageStatWeapon, id);
}

DamageStatCategory DamageStatCategory::from_id(std::uint32_t id, const GameConstants& constants) {
  return named_or_decimal<DamageStatCategory>(constants.weapons, sections::kDamageStatCategory, id);
}

}  // namespace dovuzeruro::rpc
