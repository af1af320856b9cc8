#pragma once
// A player's build as display texts: upgrades in their slots, signals, modules, consumable abilities and
// the captain's skill grid for the ship's class, under the game's own names and descriptions.

#include <optional>
#include <string>
#include <vector>

#include "dovuzeruro/game_params/crew_skills.hpp"
#include "krev_core/game_version.hpp"
#include "krev_replay_insights/game_data.hpp"

namespace dovuzeruro::game_params {
struct ItemDescription;
}
namespace krev_replays::analyzer {
class ReplayPlayer;
}

namespace krev_replay_insights::player_build {

// One displayable parameter.
struct BuildEntry {
  std::string game_params_name;
  std::optional<std::string> name;         // the description's title
  std::optional<std::string> description;  // never set for modules
  friend bool operator==(const BuildEntry&, const BuildEntry&) = default;
};

struct AbilityEntry {
  std::string game_params_name;
  std::optional<std::string> name;
  friend bool operator==(const AbilityEntry&, const AbilityEntry&) = default;
};

struct PlayerBuildDisplay {
  // The ship's upgrade slots in order (an empty slot is absent), then every upgrade without a usable slot.
  std::vector<std::optional<BuildEntry>> modernization_slots;
  std::vector<BuildEntry> signals;  // mounted exteriors that are signal flags
  std::vector<BuildEntry> loadout;  // installed modules
  std::vector<AbilityEntry> abilities;
  // Absent when the player has no captain or the captain's parameter is not a crew.
  std::optional<dovuzeruro::game_params::SkillTree> captain_skills;
  friend bool operator==(const PlayerBuildDisplay&, const PlayerBuildDisplay&) = default;
};

// None for a player without a battle summary or whose ship class is not a known species.
std::optional<PlayerBuildDisplay> resolve_captain_skills(const krev_replays::analyzer::ReplayPlayer& player,
                                                         GameData data, const krev_core::GameVersion& version);

// The description's text when it has one (even empty); else its formatted modifier lines joined by line
// feeds, leaving out the raw lines of unknown modifiers; none when no line remains.
std::optional<std::string> entry_text(const dovuzeruro::game_params::ItemDescription& description);

}  // namespace krev_replay_insights::player_build
