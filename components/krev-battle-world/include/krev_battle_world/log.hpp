/*
 * Names the log targets and maps each to its text and its logger. A single macro list generates
 * both the enumerators and the text table, so a target's numeric value is also the index of its
 * text.
 */
#pragma once
// The log targets of the battle world, one per module, and the one getter of their loggers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace spdlog {
// Declared only, which is enough for the reference that logger returns; code that calls methods on
// it must include spdlog itself.
class logger;
}

namespace krev_battle_world::log {

// Add a target as one X line here and both expansions follow. The order sets the values, from
// World at 0 to Report at 15.
#define KREV_BATTLE_WORLD_LOG_TARGETS(X)                   \
  X(World, "krev_battle_world::world")                     \
  X(Ecs, "krev_battle_world::ecs")                         \
  X(View, "krev_battle_world::view")                       \
  X(Entities, "krev_battle_world::ingest::entities")       \
  X(Zones, "krev_battle_world::ingest::zones")             \
  X(MatchState, "krev_battle_world::ingest::match_state")  \
  X(Positions, "krev_battle_world::ingest::positions")     \
  X(Projectiles, "krev_battle_world::ingest::projectiles") \
  X(Hydrophone, "krev_battle_world::ingest::hydrophone")   \
  X(Combat, "krev_battle_world::ingest::combat")           \
  X(Consumables, "krev_battle_world::ingest::consumables") \
  X(Vehicles, "krev_battle_world::ingest::vehicles")       \
  X(Aviation, "krev_battle_world::ingest::aviation")       \
  X(Chat, "krev_battle_world::ingest::chat")               \
  X(Merged, "krev_battle_world::merged")                   \
  X(Report, "krev_battle_world::report")

enum class Target : std::uint8_t {
#define KREV_BATTLE_WORLD_LOG_ENUM(name, text) name,
  KREV_BATTLE_WORLD_LOG_TARGETS(KREV_BATTLE_WORLD_LOG_ENUM)
#undef KREV_BATTLE_WORLD_LOG_ENUM
};

// The element type and the size are deduced from the expanded list, so no count has to be kept in
// step.
inline constexpr std::array kTargetNames = {
#define KREV_BATTLE_WORLD_LOG_NAME(name, text) std::string_view(text),
    KREV_BATTLE_WORLD_LOG_TARGETS(KREV_BATTLE_WORLD_LOG_NAME)
#undef KREV_BATTLE_WORLD_LOG_NAME
};

// Target::Zones has value 4 and so yields "krev_battle_world::ingest::zones". The index is not
// checked, so the argument must be one of the enumerators.
constexpr std::string_view target_name(Target target) { return kTargetNames[static_cast<std::size_t>(target)]; }

// The logger of a target, fetched once per process from krev_core::logging.
spdlog::logger& logger(Target target);

}  // namespace krev_battle_world::log
