/*
 * Turns the state of a replay being played into the records a window shows: player builds, armor
 * bridge rosters and finished frames. gather_vehicle_states collects vehicle properties by entity
 * id, and the build and roster functions join them with the battle's players by that same key.
 * Builds are worked out once per player and kept in the shared state. Costly work is done before
 * the shared lock is taken, so that publishing a build or a frame is mostly a matter of moving it
 * in.
 */
#include "quillhaven/replay/window/playback_records.hpp"

#include "dovuzeruro/game_params/crew_skills.hpp"
#include "dovuzeruro/game_params/icons.hpp"
#include "dovuzeruro/game_params/items.hpp"
#include "krev_battle_world/view.hpp"
#include "krev_replay_insights/player_build/display.hpp"
#include "krev_replay_insights/player_build/resolver.hpp"
#include "krev_replays/analyzer/replay_player.hpp"

#include <unordered_set>
#include <utility>

namespace quillhaven::replay::window {

namespace gp = dovuzeruro::game_params;
using krev_replays::analyzer::SkillShipClass;
using krev_replays::analyzer::VehicleProps;

namespace {

// Gives nullopt for a player without a vehicle and for a species name that is not recognised;
// refresh_player_builds skips such a player.
std::optional<gp::Species> ship_species(const krev_replays::analyzer::ReplayPlayer& player) {
  if (!player.vehicle()) return std::nullopt;
  return gp::species_from_name(player.vehicle()->species());
}

// The learned skills of the ship's class; a class outside the six has none.
const std::vector<std::uint8_t>& learned_skills(const VehicleProps& props, gp::Species species) {
  // The function returns a reference, so the empty list has to outlive the call.
  static const std::vector<std::uint8_t> kNone;
  switch (species) {
    case gp::Species::AirCarrier: return props.skills_for(SkillShipClass::AirCarrier);
    case gp::Species::Battleship: return props.skills_for(SkillShipClass::Battleship);
    case gp::Species::Cruiser: return props.skills_for(SkillShipClass::Cruiser);
    case gp::Species::Destroyer: return props.skills_for(SkillShipClass::Destroyer);
    case gp::Species::Auxiliary: return props.skills_for(SkillShipClass::Auxiliary);
    case gp::Species::Submarine: return props.skills_for(SkillShipClass::Submarine);
    default: return kNone;
  }
}

std::vector<gp::GameParamId> param_ids(const std::vector<std::uint64_t>& ids) {
  std::vector<gp::GameParamId> out;
  out.reserve(ids.size());
  for (std::uint64_t id : ids) out.push_back(gp::GameParamId{id});
  return out;
}

std::optional<krev_replay_insights::player_build::BuildInventory> inventory_of(const Provider& provider,
                                                                        const VehicleProps& props,
                                                                        gp::Species species) {
  // A vehicle whose ship config has not been received counts as one with an empty config, so the
  // id lists below are empty rather than the call failing here.
  const dovuzeruro::rpc::ShipConfig config = props.ship_config.value_or(dovuzeruro::rpc::ShipConfig{});
  const auto units = param_ids(config.units);
  const auto modernization = param_ids(config.modernization);
  const auto exteriors = param_ids(config.exteriors);
  const auto abilities = param_ids(config.abilities);
  std::optional<gp::GameParamId> captain;
  // A crew id of 0 means that there is no captain, and is passed on as nullopt instead of being
  // looked up.
  if (props.crew_params_id.value() != 0) captain = gp::GameParamId{props.crew_params_id.value()};
  return krev_replay_insights::player_build::build_inventory_from_facts(
      provider, gp::GameParamId{config.ship_params_id.value()}, units, modernization, captain,
      learned_skills(props, species), exteriors, abilities, species);
}

}  // namespace

// Parameters without a title are shown under their internal name, and a missing description
// becomes an empty string, so the display needs no special case for either.
BuildItemDisplay describe_build_item(const gp::Param& param, const Provider& provider, gp::Species species,
                                     const krev_core::GameVersion& version) {
  const gp::DescriptionContext context{provider, {provider, version}, species};
  const gp::ItemDescription description = gp::describe_item(param, context);
  BuildItemDisplay item;
  item.name = param.name;
  item.title = description.title.value_or(param.name);
  item.description = krev_replay_insights::player_build::entry_text(description).value_or("");
  return item;
}

PlayerBuildSummary summarize_player_build(const krev_replay_insights::player_build::BuildInventory& inventory,
                                          const Provider& provider, const krev_core::GameVersion& version) {
  PlayerBuildSummary summary;
  if (inventory.captain) summary.captain_name = provider.localized_param_name(*inventory.captain);

  // Only membership counts here: the tree below lists skills with a learned mark on each, and this
  // set decides the mark.
  const std::unordered_set<std::uint32_t> learned(inventory.captain_skills.begin(), inventory.captain_skills.end());
  const gp::SkillTree tree =
      gp::describe_crew_skill(inventory.captain.get(), learned, inventory.species, provider, version);
  summary.skills.reserve(tree.size());
  for (const gp::SkillTreeGroup& group : tree) {
    SkillGroup out{group.tier, {}};
    out.entries.reserve(group.entries.size());
    for (const gp::CrewSkillEntry& entry : group.entries) {
      // The crew-skill icon loader files each icon under the snake-case form of the skill's name.
      out.entries.push_back(SkillEntry{gp::snake_case(entry.internal_name), entry.title.value_or(entry.internal_name),
                                       entry.description.value_or(""), entry.tier, entry.learned});
    }
    summary.skills.push_back(std::move(out));
  }

  // Empty slots in the inventory are skipped, so a position in upgrades need not match the slot it
  // came from.
  for (const gp::SharedParam& upgrade : inventory.modernizations) {
    if (upgrade) summary.upgrades.push_back(describe_build_item(*upgrade, provider, inventory.species, version));
  }
  for (const gp::SharedParam& exterior : inventory.exteriors) {
    // Of the exteriors only those of species Flags are listed, as signals. The pointer stays null
    // for an empty slot, a missing species or an unknown one, and all three are passed over.
    const gp::Species* kind = exterior && exterior->species ? exterior->species->known() : nullptr;
    if (kind != nullptr && *kind == gp::Species::Flags) {
      summary.signals.push_back(describe_build_item(*exterior, provider, inventory.species, version));
    }
  }
  return summary;
}

// Keyed by the plain id so that the players' keys can be looked up in it. If an id turns up twice,
// the later state wins.
VehicleStates gather_vehicle_states(const krev_battle_world::WorldView& view) {
  VehicleStates states;
  for (auto [entity, id, state] : view.vehicle_state_query()) states.insert_or_assign(id.id, state.props);
  return states;
}

// Adds a summary for each player who has none yet, and leaves existing ones untouched. A player
// whose vehicle, species or inventory is still missing is just skipped, so calling this again
// later picks that player up once the data is there.
void refresh_player_builds(const Provider& provider, const krev_core::GameVersion& version, SharedState& shared,
                           const krev_battle_world::BattlePlayers& players, const VehicleStates& vehicles) {
  std::vector<std::pair<EntityId, std::shared_ptr<const PlayerBuildSummary>>> added;
  for (const auto& [key, player] : players) {
    if (!player) continue;
    // The lock is held for this lookup alone and released before the summary is built, which takes
    // far longer than the check.
    const bool known = shared->with([&](const RendererSharedState& s) { return s.player_builds.contains(key); });
    if (known) continue;
    const auto vehicle = vehicles.find(key);
    if (vehicle == vehicles.end()) continue;
    const std::optional<gp::Species> species = ship_species(*player);
    if (!species) continue;
    auto inventory = inventory_of(provider, vehicle->second, *species);
    if (!inventory) continue;
    added.emplace_back(
        key, std::make_shared<const PlayerBuildSummary>(summarize_player_build(*inventory, provider, version)));
  }
  // When nothing is new the second lock is not taken at all. Otherwise all new summaries go in
  // under one lock, so a reader sees either none or all of this call's additions.
  if (added.empty()) return;
  shared->with([&](RendererSharedState& s) {
    for (auto& [key, summary] : added) s.player_builds.insert_or_assign(key, std::move(summary));
  });
}

std::vector<BridgePlayer> battle_roster(const krev_battle_world::BattlePlayers& players, const VehicleStates& vehicles,
                                        const Provider& provider) {
  std::vector<BridgePlayer> roster;
  roster.reserve(players.size());
  for (const auto& [key, player] : players) {
    if (!player) continue;
    BridgePlayer entry;
    entry.entity_id = key;
    entry.player_name = player->initial_state().username;
    entry.team_id = static_cast<std::uint64_t>(player->initial_state().team_id);
    // The first unit of the ship config serves as the vehicle id. It keeps its default value if
    // the vehicle is unknown, has no config or lists no units; the player is still put on the
    // roster.
    if (const auto vehicle = vehicles.find(key);
        vehicle != vehicles.end() && vehicle->second.ship_config && !vehicle->second.ship_config->units.empty()) {
      entry.vehicle_id = ParamId{vehicle->second.ship_config->units.front()};
    }
    if (player->vehicle()) {
      // A ship id the provider cannot resolve leaves the vehicle and ship name at their defaults.
      // Both the result and the record inside it are tested before use.
      if (auto param = provider.game_param_by_id(ParamId{player->vehicle()->id().value()}); param && *param) {
        // Parameters are immutable once loaded: sharing the record is as good as a copy.
        entry.vehicle = *param;
        entry.ship_name = provider.localized_param_name(**param).value_or("");
      }
    }
    roster.push_back(std::move(entry));
  }
  return roster;
}

// The roster is built once, before any bridge is locked, and copied into the bridges that have
// none. A bridge that already holds a roster keeps it, so repeated calls cost little more than
// building the list.
void fill_bridge_rosters(const krev_battle_world::BattlePlayers& players, const VehicleStates& vehicles,
                         const Provider& provider, std::span<const SharedArmorBridge> bridges) {
  if (bridges.empty() || players.empty()) return;
  const std::vector<BridgePlayer> roster = battle_roster(players, vehicles, provider);
  for (const SharedArmorBridge& bridge : bridges) {
    if (!bridge) continue;
    bridge->with([&](ArmorBridge& b) {
      if (b.roster.empty()) b.roster = roster;
    });
  }
}

void publish_frame(SharedState& shared, DrawCommands commands, float clock, std::uint64_t frame_index,
                   std::uint64_t frame_count, float end_clock) {
  // The session's copy is made and the previous frame released outside the lock, which the GUI thread
  // takes every frame; only moves happen under it.
  const bool to_session =
      shared->with([](const RendererSharedState& s) { return static_cast<bool>(s.session_frame_tx); });
  std::optional<DrawCommands> session_copy;
  // commands is needed twice, by the session and by the window, so the session's copy must be made
  // before the move further down.
  if (to_session) session_copy = commands;
  std::optional<RendererFrame> previous;
  shared->with([&](RendererSharedState& s) {
    // The sender is looked at again because the lock was released in between. If a session was
    // attached meanwhile there is no copy yet, and it is made here under the lock; if one was
    // detached, the copy made earlier goes unused.
    if (s.session_frame_tx) {
      if (!session_copy) session_copy = commands;
      // A session whose receiver is gone, or whose frame queue is full, drops the copy.
      static_cast<void>(s.session_frame_tx.try_send(SessionFrame{.replay_id = s.session_replay_id.value_or(0),
                                                                 .commands = std::move(*session_copy),
                                                                 .clock = clock,
                                                                 .frame_index = static_cast<std::uint32_t>(frame_index),
                                                                 .total_frames = static_cast<std::uint32_t>(frame_count),
                                                                 .game_duration = end_clock}));
    }
    // The exchange hands the old frame to previous, which is declared outside the lambda. Its draw
    // commands are therefore freed when the function returns, after the lock is gone. The replay
    // id is 0 here, since this frame comes from the window's own playback.
    previous =
        std::exchange(s.frame, RendererFrame{std::move(commands), 0, frame_index, frame_count, clock, end_clock});
  });
}

}  // namespace quillhaven::replay::window
