#pragma once
// Turning the pickled parameter tree into typed Param records. A malformed parameter costs only
// itself: its extraction stops with a message, it is left out, and the others go on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dovuzeruro/game_params/types.hpp"
#include "dovuzeruro/pickle/value.hpp"

namespace dovuzeruro::game_params {

// The parameter types, in the enum's order; a type's name in the game data is its enumerator's name.
#define DOVUZERURO_PARAM_TYPES(X)   \
  X(Ability)                        \
  X(Achievement)                    \
  X(AdjustmentShotActivator)        \
  X(Aircraft)                       \
  X(BattleScript)                   \
  X(Building)                       \
  X(Campaign)                       \
  X(Catapult)                       \
  X(ClanSupply)                     \
  X(Collection)                     \
  X(Component)                      \
  X(Crew)                           \
  X(Director)                       \
  X(DogTag)                         \
  X(Drop)                           \
  X(EventTrigger)                   \
  X(Exterior)                       \
  X(Finder)                         \
  X(Gun)                            \
  X(Modernization)                  \
  X(Other)                          \
  X(Projectile)                     \
  X(Radar)                          \
  X(RageModeProgressAction)         \
  X(Reward)                         \
  X(RibbonActivator)                \
  X(Sfx)                            \
  X(Ship)                           \
  X(SwitchTrigger)                  \
  X(SwitchVehicleVisualStateAction) \
  X(TimerActivator)                 \
  X(ToggleTriggerAction)            \
  X(Unit)                           \
  X(VisibilityChangedActivator)

#define DOVUZERURO_PARAM_TYPE_ENUMERATOR(type) type,
enum class ParamType : std::uint8_t { DOVUZERURO_PARAM_TYPES(DOVUZERURO_PARAM_TYPE_ENUMERATOR) };
#undef DOVUZERURO_PARAM_TYPE_ENUMERATOR

std::optional<ParamType> parse_param_type(std::string_view text);
ParamSpecies parse_species(std::string_view text);

// What one parameter's conversion gave: a record, nothing (not a parameter the program models),
// or the message of the failure that stopped it.
struct BuildOutcome {
  std::optional<Param> param;
  std::optional<std::string> failure;
};

// Converts one value of the parameter dictionary; `params` is the dictionary itself (an aircraft
// looks its bomb up there). Never throws.
BuildOutcome build_param_guarded(const pickle::Value& value, const pickle::Dict& params);
// The record alone; failures are left out like unmodelled values.
std::optional<Param> try_build_param(const pickle::Value& value, const pickle::Dict& params);

// The unsigned number formed by the ASCII digits ending `name`; 4294967295 when there are none or
// it does not fit in 32 bits. A sort key for mount names.
std::uint32_t trailing_number(std::string_view name);
inline std::uint32_t mount_number(std::string_view name) { return trailing_number(name); }

// "HP_" + any one ASCII byte + the two letters of `kind` + "_" and anything after.
bool is_mount_key(std::string_view name, std::string_view kind);

// A readable form of a pickled value for messages (Python-like, shortened).
std::string debug_text(const pickle::Value& value);

}  // namespace dovuzeruro::game_params
