#pragma once
// What the playback thread takes out of its battle for the window: each player's displayed build, the
// roster of the armor bridges, and the newest frame. They read the battle and never change it.

#include "quillhaven/replay/window/window.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_battle_world/resources/core.hpp"
#include "krev_core/game_version.hpp"
#include "krev_replays/analyzer/vehicle_props.hpp"

#include <span>
#include <unordered_map>

namespace krev_replay_insights::player_build {
struct BuildInventory;
}
namespace krev_battle_world {
class WorldView;
}

namespace quillhaven::replay::window {

using Provider = dovuzeruro::game_params::GameMetadataProvider;
using VehicleStates = std::unordered_map<EntityId, krev_replays::analyzer::VehicleProps>;

// ---- Player builds

// One upgrade or signal flag described for a ship of `species`. Never fails.
BuildItemDisplay describe_build_item(const dovuzeruro::game_params::Param& param, const Provider& provider,
                                     dovuzeruro::game_params::Species species, const krev_core::GameVersion& version);
// The displayed build of one player. Never fails; missing data leaves fields empty.
PlayerBuildSummary summarize_player_build(const krev_replay_insights::player_build::BuildInventory& inventory,
                                          const Provider& provider, const krev_core::GameVersion& version);

// Every vehicle state of the world by game entity id.
VehicleStates gather_vehicle_states(const krev_battle_world::WorldView& view);

// Adds the builds of players that have none yet and whose vehicle state, ship class and build are known.
// The lock of `shared` is held only for each membership test and for the final inserts.
void refresh_player_builds(const Provider& provider, const krev_core::GameVersion& version, SharedState& shared,
                           const krev_battle_world::BattlePlayers& players, const VehicleStates& vehicles);

// ---- Rosters

std::vector<BridgePlayer> battle_roster(const krev_battle_world::BattlePlayers& players, const VehicleStates& vehicles,
                                        const Provider& provider);
// Gives every bridge with an empty roster a copy of the battle's roster; nothing is read without bridges.
void fill_bridge_rosters(const krev_battle_world::BattlePlayers& players, const VehicleStates& vehicles,
                         const Provider& provider, std::span<const SharedArmorBridge> bridges);

// ---- Frames

// Makes `commands` the window's newest frame and, when a session takes the frames, sends it a copy first;
// a session that has gone drops the copy. The lock of `shared` is held throughout.
void publish_frame(SharedState& shared, DrawCommands commands, float clock, std::uint64_t frame_index,
                   std::uint64_t frame_count, float end_clock);

}  // namespace quillhaven::replay::window
