#pragma once
// What the steps of one frame share: the world, the renderer, the map size, the frame clock and the list
// being built, with the look-ups that several steps make.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_battle_world/view.hpp"
#include "krev_minimap_renderer/renderer/minimap_renderer.hpp"

namespace krev_minimap_renderer::detail {

namespace gp = dovuzeruro::game_params;
namespace bw = krev_battle_world;

struct Frame {
  const bw::WorldView& world;
  MinimapRenderer& r;
  double space = 0;
  float clock = 0;
  DrawCommandList& out;

  const gp::Param* param(std::uint64_t id) const {
    if (!r.game_params) return nullptr;
    const auto found = r.game_params->game_param_by_id(gp::GameParamId{id});
    return found && *found ? found->get() : nullptr;
  }
  template <class Data>
  const Data* param_data(std::uint64_t id) const {
    const gp::Param* p = param(id);
    return p != nullptr ? std::get_if<Data>(&p->data) : nullptr;
  }

  // An entity without a relation counts as an enemy.
  std::uint32_t relation(EntityId id) const {
    auto it = r.relations.find(id);
    return it == r.relations.end() ? 2U : it->second;
  }
  // Recording player white, division mates gold, allies green, anyone else red.
  Rgb four_way(EntityId id) const {
    const std::uint32_t rel = relation(id);
    if (rel == 0) return kSelfColour;
    if (r.division_mates.contains(id)) return kDivisionColour;
    return rel == 1 ? kAllyColour : kEnemyColour;
  }
  // By owning team: none white, the recording player's team (team 0 while it is unknown) green.
  Rgb team_colour(std::int64_t team) const {
    if (team < 0) return kNeutralColour;
    return team == r.self_team.value_or(0) ? kAllyColour : kEnemyColour;
  }
  std::int64_t left_team() const { return r.self_team == 1 ? 1 : 0; }
  bool sunk_by_now(EntityId id) const {
    auto it = world.ship_deaths().find(id);
    return it != world.ship_deaths().end() && it->second.clock <= clock;
  }
  // The ship's current world position, else its decoded minimap placement, on the map.
  std::optional<Point> current_position(EntityId id) const;
};

template <class Map>
std::optional<typename Map::mapped_type> lookup(const Map& map, const typename Map::key_type& key) {
  auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

// Steps after the planes, in frame order.
// `placements`: the world's minimap placements of this frame.
void consumable_layer(Frame& f, const std::unordered_map<EntityId, bw::MinimapPlacement>& placements);
// `ships`: the ids of the world's position tables, ascending.
void range_circles(Frame& f, const std::vector<EntityId>& ships);
void kill_feed(Frame& f);
void chat_overlay(Frame& f);
void timer(Frame& f);
void battle_result(Frame& f);
void stats_panel(Frame& f);
void team_rosters(Frame& f);

// The feed records that the overlays and the event log share.
KillFeedEntry kill_feed_entry(const Frame& f, const bw::KillRecord& kill);
ChatLine chat_line(const Frame& f, const bw::ChatMessage& message, float opacity);

}  // namespace krev_minimap_renderer::detail
