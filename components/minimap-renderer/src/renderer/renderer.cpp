/*
 * Gathers what the frames need to know about players, ships, planes and consumables, and converts
 * world positions to map points. The refresh methods copy facts from the world and the game
 * parameters into the renderer's tables and return early when there is nothing new to add. Vehicle
 * information has to be refreshed before team_advantage, which reads the species names and the
 * recording player's team from those tables. Positions come from the recorded history when the
 * clock is overridden, and otherwise from the world's present state.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "dovuzeruro/game_params/icons.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "krev_battle_world/view.hpp"
#include "krev_core/saturating_cast.hpp"
#include "krev_minimap_renderer/renderer/minimap_renderer.hpp"
#include "renderer/world_access.hpp"

namespace krev_minimap_renderer {

namespace gp = dovuzeruro::game_params;
using dovuzeruro::rpc::ConsumableType;

// Starts from the struct's own defaults and only switches options off, so an option not named here
// keeps its default.
MinimapOptions MinimapOptions::playback_defaults() {
  MinimapOptions o;
  o.show_kill_feed = o.show_armament = o.show_trails = o.show_speed_trails = o.show_ship_config = false;
  o.show_dead_ship_names = o.show_chat = o.show_team_rosters = false;
  return o;
}

MinimapOptions MinimapOptions::frame_track_defaults() {
  MinimapOptions o;
  o.show_trails = o.show_speed_trails = o.show_ship_config = o.show_dead_ship_names = false;
  o.show_stats_panel = o.show_team_rosters = false;
  return o;
}

// The map is 768 units wide: a length of 100 in a space of 1200 becomes 64. The space must not be
// 0, as it is the divisor.
float map_length(double length, double space) { return static_cast<float>(length / space * 768); }

std::int32_t map_radius(double length, double space) {
  return krev_core::saturating_cast<std::int32_t>(map_length(length, space));
}

// Maps the packed range linearly onto -2500 to 2500: -1.5 gives -2500, and 0.5 gives 1024 / 2047 *
// 5000 - 2500, about 1.2.
double decode_packed(float packed) {
  const float scaled = (packed + 1.5F) * 512.0F;
  return static_cast<double>(scaled) / 2047.0 * 5000.0 - 2500.0;
}

// A space size of 0 is stored as absent, so a stored size can be used as a divisor.
MinimapRenderer::MinimapRenderer(std::optional<std::uint32_t> space_size_,
                                 std::shared_ptr<const gp::GameMetadataProvider> game_params_,
                                 krev_core::GameVersion game_version_, MinimapOptions options_)
    : space_size(space_size_ == 0U ? std::nullopt : space_size_),
      options(std::move(options_)),
      game_params(std::move(game_params_)),
      game_version(game_version_) {}

float MinimapRenderer::frame_clock(const krev_battle_world::WorldView& world) const {
  return clock_override.value_or(world.clock());
}

// Fills the player and ship tables once. An empty player list returns without setting the done
// flag, so later calls try again until the players have arrived.
void MinimapRenderer::refresh_vehicle_info(const krev_battle_world::WorldView& world) {
  if (vehicle_info_done) return;
  const auto players = detail::sorted_players(world);
  if (players.empty()) return;

  for (const auto& [entity, player] : players) {
    relations[entity] = player->relation();
    const auto& ship = player->vehicle();
    if (ship) {
      if (auto species = gp::species_from_name(ship->species())) {
        species_names[entity] = std::string(gp::species_name(*species));
      }
    }
    const auto& state = player->initial_state();
    player_names[entity] = detail::player_display_name(*player, game_params.get());
    if (!state.clan.empty()) clan_tags[entity] = state.clan;
    const std::uint32_t c = player->clan_color();
    // An entry is written for each player, even without a colour. Readers therefore have to test
    // the stored value as well as the presence of the entry.
    clan_colors[entity] =
        c != 0 ? OptionalColour(Rgb{static_cast<std::uint8_t>((c >> 16) & 255U),
                                    static_cast<std::uint8_t>((c >> 8) & 255U), static_cast<std::uint8_t>(c & 255U)})
               : std::nullopt;
    // Name, clan and relation are already stored at this point; everything that follows depends on
    // the ship.
    if (!ship) continue;
    ship_param_ids[entity] = ship->id();
    if (!game_params) continue;
    const auto param = game_params->game_param_by_id(gp::GameParamId{ship->id().value()});
    // Both the lookup and the pointer it yields can be empty. The local variable keeps the
    // parameter alive while the vehicle and its slots are read below.
    if (!param || !*param) continue;
    if (auto text = game_params->localized_param_name(**param)) ship_names[entity] = std::move(*text);
    const auto* vehicle = std::get_if<gp::Vehicle>(&(*param)->data);
    if (vehicle == nullptr || !vehicle->abilities || game_params->params().empty()) continue;
    for (const gp::AbilitySlot& slot : *vehicle->abilities) {
      for (const auto& [ability_name, variant_name] : slot) {
        const auto* ability = detail::ability_by_name(*game_params, ability_name);
        if (ability == nullptr) continue;
        const auto* first = detail::first_variant(*ability);
        if (first == nullptr) continue;
        // The slot names only the ability and its variant; the consumable type that forms the key
        // comes from the ability's first variant. If two abilities of a ship have the same type,
        // the later one replaces the earlier.
        consumable_slots[{entity, ConsumableType::from_str(first->consumable_type)}] = {ability_name, variant_name};
      }
    }
  }

  const auto self = std::ranges::find_if(players, [](const auto& p) { return p.second->relation() == 0; });
  if (!self_team && self != players.end()) {
    self_entity = self->first;
    // The team comes from the live vehicle, so it stays unset while the world has no state for
    // this ship.
    if (const auto* props = world.vehicle(self->first)) self_team = props->team_id;
  }
  // In clan battles, or when the recording player is not in the list, no division mates are
  // collected.
  if (world.game_type() == dovuzeruro::rpc::GameType::ClanBattle || self == players.end()) {
    vehicle_info_done = true;
    return;
  }
  const auto division = self->second->division();
  if (division && *division > 0) {
    for (const auto& [entity, player] : players) {
      // A player without a division counts as 0, which cannot equal the positive number tested
      // above.
      if (entity != self->first && player->division().value_or(0) == *division) division_mates.insert(entity);
    }
  }
  vehicle_info_done = true;
}

namespace {

// Chooses an icon's base name and category folder from the plane's species, aircraft category and
// ammunition. The category is settled first, because the same species gets a different name as a
// consumable than as a controlled squadron.
PlaneIconInfo plane_icon_for(const gp::GameMetadataProvider* params, krev_core::GameParamId id) {
  std::optional<gp::SharedParam> param;
  if (params != nullptr) param = params->game_param_by_id(gp::GameParamId{id.value()});
  const gp::Param* p = param && *param ? param->get() : nullptr;
  const gp::Species* species = p != nullptr && p->species ? p->species->known() : nullptr;
  const auto* aircraft = p != nullptr ? std::get_if<gp::Aircraft>(&p->data) : nullptr;

  gp::AircraftCategory category = gp::AircraftCategory::Consumable;
  bool consumable = true;
  if (aircraft != nullptr) {
    // These two species are controllable whatever category their data gives.
    if (species != nullptr && (*species == gp::Species::Airship || *species == gp::Species::Auxiliary)) {
      category = gp::AircraftCategory::Controllable;
      consumable = false;
    } else {
      category = aircraft->category;
      // A controllable aircraft without an ammunition type is treated as a consumable plane.
      if (category == gp::AircraftCategory::Controllable && aircraft->ammo_type.empty()) {
        category = gp::AircraftCategory::Consumable;
      }
      consumable = category == gp::AircraftCategory::Consumable;
    }
  }
  std::string ammo = aircraft != nullptr ? gp::snake_case(aircraft->ammo_type) : std::string();
  // Brings two ammunition names into the spelling the icon names use, so a dive bomber with
  // "depthcharge" gets "bomber_depth_charge".
  if (ammo == "depthcharge") ammo = "depth_charge";
  if (ammo == "sea_mine") ammo = "mine";
  auto with_ammo = [&](std::string_view base) {
    return ammo.empty() ? std::string(base) : std::string(base) + "_" + ammo;
  };

  std::string base;
  // Without a parameter or a known species there is nothing to build a name from, so the plain
  // fighter icon is used. This changes the category only; the consumable flag keeps the value
  // decided above.
  if (p == nullptr || species == nullptr) {
    base = "fighter";
    category = gp::AircraftCategory::Consumable;
  } else if (consumable) {
    base = *species == gp::Species::Dive ? with_ammo("bomber") : gp::snake_case(gp::species_name(*species));
  } else {
    switch (*species) {
      case gp::Species::Airship:
      case gp::Species::Auxiliary: base = "auxiliary"; break;
      // Torpedo bombers have just two icons: any ammunition other than the deepwater torpedo gets
      // the regular one.
      case gp::Species::Bomber: base = ammo == "torpedo_deepwater" ? "torpedo_deepwater" : "torpedo_regular"; break;
      case gp::Species::Dive: base = with_ammo("bomber"); break;
      case gp::Species::Skip: base = with_ammo("skip"); break;
      default: base = with_ammo("fighter"); break;
    }
  }
  std::string category_name = category == gp::AircraftCategory::Consumable   ? "consumables"
                              : category == gp::AircraftCategory::Airsupport ? "airsupport"
                                                                             : "controllable";
  // A parameter that is missing or not an aircraft counts as a consumable plane.
  return {std::move(base), std::move(category_name), consumable};
}

}  // namespace

namespace {

// Whether the squadrons in the air are exactly the ones with an icon: then a refresh changes nothing. Runs
// once per game tick during playback, so it allocates nothing; many squadrons at once take the full refresh.
bool plane_icons_current(const krev_battle_world::WorldView& world,
                         const std::unordered_map<std::uint64_t, PlaneIconInfo>& icons) {
  constexpr std::size_t kMaxChecked = 64;
  std::array<std::uint64_t, kMaxChecked> seen;  // only the first `count` are read
  std::size_t count = 0;
  for (auto [entity, plane] : world.plane_query()) {
    // One squadron without an icon is enough to need a refresh. The limit is tested first, so the
    // array is never written past its end.
    if (count == kMaxChecked || !icons.contains(plane.squadron_id)) return false;
    seen[count++] = plane.squadron_id;
  }
  // Several entities may carry the same squadron id, so ids are counted once each. Every id seen
  // has an icon, hence equal counts mean equal sets: ids 7, 7, 9 against icons for 7 and 9 give 2
  // and 2.
  std::sort(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(count));
  const auto distinct = std::unique(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(count)) - seen.begin();
  return static_cast<std::size_t>(distinct) == icons.size();
}

}  // namespace

void MinimapRenderer::refresh_plane_icons(const krev_battle_world::WorldView& world) {
  if (plane_icons_current(world, plane_icons)) return;
  std::unordered_map<std::uint64_t, krev_core::GameParamId> present;
  // emplace keeps the first parameter id when a squadron id appears again.
  for (auto [entity, plane] : world.plane_query()) present.emplace(plane.squadron_id, plane.params_id);
  std::erase_if(plane_icons, [&](const auto& entry) { return !present.contains(entry.first); });
  for (const auto& [squadron, params_id] : present) {
    // A squadron that already has an icon keeps it; the parameter lookup runs only for new ones.
    if (!plane_icons.contains(squadron)) plane_icons.emplace(squadron, plane_icon_for(game_params.get(), params_id));
  }
}

// Resolves each ship's ability names into consumable ranges and parameter names. Ships are handled
// once and remembered in params_resolved, and a stamp of the world and its two stores lets later
// calls return at once.
void MinimapRenderer::refresh_vehicle_params(const krev_battle_world::WorldView& world) {
  if (!game_params) return;
  // Once every ship's slots are resolved a refresh changes nothing; checking that first keeps the per-tick
  // refresh of playback from copying every ship's ability names, and the stores' revisions spare the check
  // while neither store changed.
  const auto revision_of = [&](const auto* store) { return store == nullptr ? 0 : store->revision() + 1; };
  const std::array<std::uint64_t, 3> stamp{world.world().id(),
                                           revision_of(world.world().store<krev_battle_world::GameId>()),
                                           revision_of(world.world().store<krev_battle_world::Consumables>())};
  if (params_settled_at == stamp) return;
  bool pending = false;
  for (auto [entity, id, consumables] : world.consumables_query()) {
    if (params_resolved.contains(id.id)) continue;
    // An unresolved ship counts as pending only when one of its slots has a name. Ships with
    // unnamed slots do not hold up the settling, because naming a slot later has to change the
    // store's revision to be noticed.
    pending = std::ranges::any_of(consumables.slots, [](const auto& slot) { return !slot.ability_name.empty(); });
    if (pending) break;
  }
  if (!pending) {
    // The stamp is saved only when nothing is pending, so after the full pass below one more check
    // is made before calls become cheap.
    params_settled_at = stamp;
    return;
  }
  for (const auto& [entity, abilities] : detail::ship_abilities(world)) {
    if (params_resolved.contains(entity)) continue;
    // Marked before the lookups, so a name that cannot be resolved is not tried again in every
    // tick. A ship without names stays unmarked and can be resolved once they arrive.
    if (!abilities.empty()) params_resolved.insert(entity);
    for (const std::string& name : abilities) {
      const auto found = game_params->game_param_by_name(name);
      if (!found || !*found) continue;
      const auto* ability = std::get_if<gp::Ability>(&(*found)->data);
      if (ability == nullptr) continue;
      const auto* first = detail::first_variant(*ability);
      if (first == nullptr) continue;
      const ConsumableKey key{entity, ConsumableType::from_str(first->consumable_type)};
      // An ability without a range leaves no entry, so readers must expect the key to be absent.
      if (auto range = detail::ability_range(*ability)) consumable_ranges[key] = *range;
      consumable_param_names[key] = (*found)->name;
    }
  }
}

namespace {

// The first sample at or before g, or an interpolation between the two around it; nothing outside the
// list or across a gap longer than 2 seconds.
template <class Sample, class Lerp>
std::optional<Sample> sample_at(const std::vector<Sample>& samples, float g, Lerp lerp) {
  // The binary search below needs samples sorted by clock. Written this way, the test also rejects
  // a NaN clock. With samples at 10, 11 and 14, a clock of 10.5 lies halfway between the first
  // two, 11 returns its own sample, and 12 returns nothing because the gap is 3 seconds.
  if (samples.empty() || !(samples.front().clock <= g && g <= samples.back().clock)) return std::nullopt;
  const auto u = static_cast<std::size_t>(
      std::ranges::upper_bound(samples, g, {}, [](const Sample& s) { return s.clock; }) - samples.begin());
  if (u == 0) return samples.front();
  const Sample& p = samples[u - 1];
  // An exact hit is returned before the gap is checked, so a sample next to a long gap is still
  // usable at its own clock.
  if (g == p.clock || u == samples.size()) return p;
  const Sample& n = samples[u];
  const float d = n.clock - p.clock;
  if (!(d > 0) || d > 2.0F) return std::nullopt;
  return lerp(p, n, (g - p.clock) / d);
}

}  // namespace

// Tries four sources in turn: recorded world samples, recorded packed samples, the live transform
// and the live packed placement. The first that answers wins, and if none does the entity has no
// position.
std::optional<Point> MinimapRenderer::entity_position(EntityId id, double space,
                                                      const krev_battle_world::WorldView& world) const {
  std::optional<std::pair<double, double>> xz;
  // The history is consulted only when the clock is overridden; otherwise the world already stands
  // at the moment being drawn.
  if (clock_override && position_history) {
    const float g = *clock_override;
    if (auto it = position_history->world.find(id); it != position_history->world.end()) {
      using S = PositionHistory::WorldSample;
      if (auto s = sample_at(it->second, g, [](const S& a, const S& b, float t) {
            return S{a.clock, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
          })) {
        xz = {s->x, s->z};
      }
    }
    if (!xz) {
      if (auto it = position_history->packed.find(id); it != position_history->packed.end()) {
        using S = PositionHistory::PackedSample;
        if (auto s = sample_at(it->second, g, [](const S& a, const S& b, float t) {
              return S{a.clock, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
            })) {
          // The interpolation runs on packed values and decodes once afterwards. Decoding is
          // linear, so apart from rounding the result is the same as interpolating decoded
          // positions.
          xz = {decode_packed(s->x), decode_packed(s->y)};
        }
      }
    }
  }
  // Reached also when the history has no usable sample, for instance inside a long gap; the entity
  // then appears where the world has it now.
  if (!xz) {
    if (const auto* t = detail::transform_of(world, id)) {
      xz = {t->position.x, t->position.z};
    } else if (const auto* p = detail::placement_of(world, id)) {
      xz = {decode_packed(p->x), decode_packed(p->y)};
    }
  }
  if (!xz) return std::nullopt;
  return map_transform(xz->first, xz->second, space);
}

void MinimapRenderer::record_trail_point(EntityId id, float x, float y, float clock, std::uint16_t speed) {
  auto& points = trails[id];
  // A new point is dropped when it is within 0.25 of the last one on both axes. The comparison is
  // with the last kept point, so slow movement adds up and is recorded: after (100, 100), the
  // point (100.2, 100.1) is dropped and (100.3, 100) is kept.
  if (!points.empty() && std::abs(points.back().x - x) < 0.25F && std::abs(points.back().y - y) < 0.25F) return;
  points.push_back({x, y, clock, speed});
}

// Sums up scores, held points, ships and health per team, has the estimate made from them, and
// returns it from the recording player's side.
krev_core::TeamAdvantage MinimapRenderer::team_advantage(const krev_battle_world::WorldView& world) const {
  std::array<krev_core::TeamStats, 2> teams{};
  const auto& scores = world.team_scores();
  if (scores.size() >= 2) {
    teams[0].score = scores[0].score;
    teams[1].score = scores[1].score;
  }
  for (const auto& point : world.capture_points()) {
    // An owned point counts while nobody contests it.
    if (point.team_id >= 0 && point.team_id <= 1 && !point.has_invaders) ++teams[point.team_id].capture_points_held;
  }
  for (const auto& [entity, player] : world.players()) {
    if (!player) continue;
    const std::int64_t team = player->initial_state().team_id;
    // Only teams 0 and 1 take part, which also keeps the array index in range.
    if (team != 0 && team != 1) continue;
    auto& stats = teams[static_cast<std::size_t>(team)];
    ++stats.players;
    std::optional<krev_core::AdvantageShipClass> ship_class;
    if (auto it = species_names.find(entity); it != species_names.end()) {
      using C = krev_core::AdvantageShipClass;
      const std::string& s = it->second;
      if (s == "Cruiser") ship_class = C::Cruiser;
      if (s == "Battleship") ship_class = C::Battleship;
      if (s == "AirCarrier") ship_class = C::AirCarrier;
      if (s == "Destroyer") ship_class = C::Destroyer;
      if (s == "Submarine") ship_class = C::Submarine;
    }
    const auto* props = world.vehicle(entity);
    // A player whose ship has no live state counts in players but not in players_known, so the
    // estimate can tell how complete the health figures are.
    if (props == nullptr) continue;
    ++stats.players_known;
    // The team's maximum includes sunk ships, while the maximum per class below adds only those
    // still alive. The class total, like the team's maximum, counts both.
    stats.max_health += props->max_health;
    if (ship_class) ++stats.of(*ship_class).total;
    if (!props->alive) continue;
    ++stats.alive_ships;
    stats.health += props->health;
    if (ship_class) {
      auto& c = stats.of(*ship_class);
      ++c.alive;
      c.health += props->health;
      c.max_health += props->max_health;
    }
  }
  // Without scoring data from the world, the default rules stay in force.
  krev_core::ScoringRules rules;
  if (const auto* s = world.scoring()) {
    rules = {s->team_win_score, s->hold_reward, s->hold_period};
  }
  auto result = krev_core::estimate_team_advantage(teams[0], teams[1], rules, world.time_left());
  // The estimate is in the order of team ids. When the recording player is on team 1, the pairs
  // and the leading side are swapped so that index 0 is the player's own team: {600, 800} becomes
  // {800, 600}. An unset team leaves the order as it is.
  if (self_team == 1) {
    auto swap = [](auto& pair) { std::swap(pair[0], pair[1]); };
    swap(result.score_projection);
    swap(result.fleet_power);
    swap(result.strategic_threat);
    swap(result.total);
    swap(result.capture_rate);
    using S = krev_core::AdvantageSide;
    // Only First and Second are exchanged; any other value of side stays unchanged.
    if (result.side == S::First) {
      result.side = S::Second;
    } else if (result.side == S::Second) {
      result.side = S::First;
    }
  }
  return result;
}

}  // namespace krev_minimap_renderer
