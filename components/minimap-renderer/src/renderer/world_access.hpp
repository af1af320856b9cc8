#pragma once
// Look-ups of the frame builder into the battle world and the game parameters, in a stable order.

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_battle_world/view.hpp"

namespace krev_minimap_renderer::detail {

namespace gp = dovuzeruro::game_params;
using krev_core::EntityId;

// The players table in entity order, so that "the first player" does not depend on hashing.
inline std::vector<std::pair<EntityId, krev_battle_world::SharedPlayer>> sorted_players(
    const krev_battle_world::WorldView& world) {
  std::vector<std::pair<EntityId, krev_battle_world::SharedPlayer>> out;
  for (const auto& [id, player] : world.players()) {
    if (player) out.emplace_back(id, player);
  }
  std::ranges::sort(out, {}, [](const auto& p) { return p.first; });
  return out;
}

// An ability's variants in name order: the parameter keeps them in a hash table.
inline std::vector<const gp::AbilityCategory*> ordered_variants(const gp::Ability& ability) {
  std::vector<std::pair<const std::string*, const gp::AbilityCategory*>> named;
  for (const auto& [name, variant] : ability.categories) named.emplace_back(&name, &variant);
  std::ranges::sort(named, [](const auto& a, const auto& b) { return *a.first < *b.first; });
  std::vector<const gp::AbilityCategory*> out;
  for (const auto& entry : named) out.push_back(entry.second);
  return out;
}

inline const gp::AbilityCategory* first_variant(const gp::Ability& ability) {
  const auto variants = ordered_variants(ability);
  return variants.empty() ? nullptr : variants.front();
}

// Metres: the first variant with a hydrophone radius or a ship distance (in units of 30 m) decides.
inline std::optional<float> ability_range(const gp::Ability& ability) {
  for (const gp::AbilityCategory* v : ordered_variants(ability)) {
    if (v->hydrophone_wave_radius) return *v->hydrophone_wave_radius;
    if (v->dist_ship) return *v->dist_ship * 30.0F;
  }
  return std::nullopt;
}

inline const gp::Ability* ability_by_name(const gp::GameMetadataProvider& params, std::string_view name) {
  const auto found = params.game_param_by_name(name);
  if (!found || !*found) return nullptr;
  const auto* ability = std::get_if<gp::Ability>(&(*found)->data);
  return ability != nullptr && !ability->categories.empty() ? ability : nullptr;
}

// Per ship, the ability names of its consumable slots, in entity order.
inline std::vector<std::pair<EntityId, std::vector<std::string>>> ship_abilities(
    const krev_battle_world::WorldView& world) {
  std::vector<std::pair<EntityId, std::vector<std::string>>> out;
  for (auto [entity, id, consumables] : world.consumables_query()) {
    std::vector<std::string> names;
    for (const auto& slot : consumables.slots) {
      if (!slot.ability_name.empty()) names.push_back(slot.ability_name);
    }
    out.emplace_back(id.id, std::move(names));
  }
  std::ranges::sort(out, {}, [](const auto& p) { return p.first; });
  return out;
}

// The name a player is shown by: a bot's "IDS_" name translated when the build has a text for it.
inline std::string player_display_name(const krev_replays::analyzer::ReplayPlayer& player,
                                       const gp::GameMetadataProvider* params) {
  const auto& state = player.initial_state();
  if (state.is_bot && state.username.starts_with("IDS_") && params != nullptr) {
    if (auto translated = params->translate(state.username)) return std::move(*translated);
  }
  return state.username;
}

template <class Component>
const Component* component_of(const krev_battle_world::WorldView& world, EntityId id) {
  const auto& index = world.world().res<krev_battle_world::GameEntityIndex>();
  auto it = index.find(id);
  return it == index.end() ? nullptr : world.world().get<Component>(it->second);
}

inline const krev_battle_world::Transform3d* transform_of(const krev_battle_world::WorldView& world, EntityId id) {
  return component_of<krev_battle_world::Transform3d>(world, id);
}
inline const krev_battle_world::MinimapPlacement* placement_of(const krev_battle_world::WorldView& world, EntityId id) {
  return component_of<krev_battle_world::MinimapPlacement>(world, id);
}

}  // namespace krev_minimap_renderer::detail
