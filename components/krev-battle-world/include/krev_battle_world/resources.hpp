#pragma once
// The 30 resources of a battle world, in the order construction creates them, and the component world
// that holds them with the entities. Every resource exists from construction on.

#include <array>
#include <string_view>

#include "krev_battle_world/components.hpp"
#include "krev_battle_world/ecs/query.hpp"
#include "krev_battle_world/ecs/world.hpp"
#include "krev_battle_world/resources/aviation.hpp"
#include "krev_battle_world/resources/chat.hpp"
#include "krev_battle_world/resources/combat.hpp"
#include "krev_battle_world/resources/core.hpp"
#include "krev_battle_world/resources/hydrophone.hpp"
#include "krev_battle_world/resources/match.hpp"
#include "krev_battle_world/resources/projectiles.hpp"
#include "krev_battle_world/resources/vehicles.hpp"
#include "krev_battle_world/resources/zones.hpp"

namespace krev_battle_world {

#define KREV_BATTLE_WORLD_RESOURCES(X) \
  X(BattleClock)                       \
  X(ResolvedVehicles)                  \
  X(MatchState)                        \
  X(TeamScores)                        \
  X(MissionSettingsState)              \
  X(BuffPickups)                       \
  X(GameChat)                          \
  X(KillLog)                           \
  X(DamageOnShipLog)                   \
  X(PacketShotKills)                   \
  X(ShellsInFlight)                    \
  X(TorpedoesInFlight)                 \
  X(SelfPlayerStats)                   \
  X(HydrophoneState)                   \
  X(CapturePointList)                  \
  X(WeatherZoneList)                   \
  X(ZoneRefMap)                        \
  X(BuffZoneParams)                    \
  X(GameEntityIndex)                   \
  X(SquadronIndex)                     \
  X(WardIndex)                         \
  X(DeathRecords)                      \
  X(BattlePlayers)                     \
  X(MetaVehicles)                      \
  X(BurningFlagChanges)                \
  X(BurningFlagsSeen)                  \
  X(RibbonLog)                         \
  X(EntityPresence)                    \
  X(ShotKillLog)                       \
  X(SalvoLog)

namespace detail {
// The resource set of every type but the first, so that a list written as ", A, B" can name it.
template <class Ignored, class... Rs>
using ResourcesOfRest = ecs::Resources<Rs...>;
}  // namespace detail

#define KREV_BATTLE_WORLD_TYPE_ENTRY(name) , name
using BattleResources = detail::ResourcesOfRest<void KREV_BATTLE_WORLD_RESOURCES(KREV_BATTLE_WORLD_TYPE_ENTRY)>;
#undef KREV_BATTLE_WORLD_TYPE_ENTRY
static_assert(BattleResources::kCount == 30);

// The component world of one battle: entities, components and the resources above.
using ComponentWorld = ecs::World<BattleResources>;

#define KREV_BATTLE_WORLD_NAME_ENTRY(name) std::string_view(#name),
inline constexpr std::array kResourceNames = {KREV_BATTLE_WORLD_RESOURCES(KREV_BATTLE_WORLD_NAME_ENTRY)};
inline constexpr std::array kComponentNames = {KREV_BATTLE_WORLD_COMPONENTS(KREV_BATTLE_WORLD_NAME_ENTRY)};
#undef KREV_BATTLE_WORLD_NAME_ENTRY

}  // namespace krev_battle_world
