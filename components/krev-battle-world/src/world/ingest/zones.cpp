/*
 * Keeps team scores, mission settings, capture points, weather zones, buff drops and smoke
 * outlines in step with the replay's property events. A full battle-logic state fills scores,
 * settings and weather zones, and nested updates then change single fields or ranges, chosen by
 * the shape of their path. Capture points and weather zones are addressed by their position in a
 * list resource, which leads to the entity holding the data. Values are read leniently: what
 * cannot be read is skipped or replaced by a default. Growth of the score, weather and smoke lists
 * is checked against a cap first.
 */
#include "krev_battle_world/ingest/zones.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <spdlog/spdlog.h>

#include "krev_battle_world/ingest/caps.hpp"
#include "krev_core/utf8.hpp"
#include "world/ingest/zone_values.hpp"

namespace krev_battle_world {

namespace zv = zone_values;

std::string zone_values::name(const ArgValue* value) {
  if (value == nullptr) return {};
  if (const auto* text = value->get_if<dovuzeruro::rpc::StringValue>()) {
    return krev_core::utf8_lossy(
        std::string_view(reinterpret_cast<const char*>(text->bytes.data()), text->bytes.size()));
  }
  if (const auto* elements = value->as_array()) {
    std::string bytes;
    for (const ArgValue& element : *elements) {
      // Keeping the low byte makes signed and unsigned elements agree: -61 and 195 both give 0xC3.
      // Elements that are not integers are skipped.
      if (const auto bits = element.as_u32_bits()) bytes.push_back(static_cast<char>(*bits & 0xFFU));
    }
    // Checked only once all bytes are collected, because one character may span several elements.
    return krev_core::is_valid_utf8(bytes) ? bytes : std::string();
  }
  return {};
}

bool zone_values::weather_zones_fit(const ComponentWorld& world, std::uint64_t start, std::uint64_t count,
                                    log::Target target) {
  if (fits_within(start, count, kMaxWeatherZones)) return true;
  // Asked only after a range was refused, so updates that fit do not use up the single warning.
  if (first_cap_overflow(world, CappedList::WeatherZones)) {
    log::logger(target).warn(
        "dropping weather zones past the weather-zone cap; later ones are dropped silently start={} count={} cap={}",
        start, count, kMaxWeatherZones);
  }
  return false;
}

namespace {

using dovuzeruro::rpc::ArgValue;
using krev_replays::PathElement;
namespace nested = krev_replays::nested;

spdlog::logger& logger() { return log::logger(log::Target::Zones); }

// Joins several lambdas into one visitor for std::visit. An alternative that none of them accepts
// is a compile error, so a new kind of update has to be handled here explicitly.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};

bool is_key(const PathElement& element, std::string_view name) {
  const auto* key = std::get_if<std::string>(&element);
  return key != nullptr && *key == name;
}
// Callers test the pointer, not the number, so index 0 counts as an index too.
const std::uint64_t* index_of(const PathElement& element) { return std::get_if<std::uint64_t>(&element); }

// Slot `slot` of TeamScores, the list grown with zero scores up to it; null beyond the cap.
TeamScore* team_score_slot(ComponentWorld& world, std::uint64_t slot) {
  // The slot comes from replay data and drives the loop below, so it is bounded before anything
  // grows.
  if (slot >= kMaxTeams) {
    if (first_cap_overflow(world, CappedList::TeamScores)) {
      logger().warn("dropping team scores past the team cap; later ones are dropped silently team={} cap={}", slot,
                    kMaxTeams);
    }
    return nullptr;
  }
  auto& scores = world.res_mut<TeamScores>();
  while (scores.size() <= slot) scores.push_back(TeamScore{scores.size(), 0});
  // Points into the list, so use it before the list grows again.
  return &scores[slot];
}

// The component of listed entity `slot`, for changing; null when the slot, its entity or the component is
// missing. Nothing is marked changed unless it is returned.
template <class Component, class List>
Component* listed_mut(ComponentWorld& world, std::uint64_t slot) {
  const auto& list = world.res<List>();
  // The bounds test has to come first, as `list[slot]` is read right after it. The component is
  // looked up without mutable access, so a miss touches nothing.
  if (slot >= list.size() || !world.has<Component>(list[slot])) return nullptr;
  return world.get_mut<Component>(list[slot]);
}

MissionSettings read_missions(const zv::FixedDict& missions) {
  MissionSettings settings;
  // Read before the "hold" checks, so it is set even when there is no such mission. The fallbacks
  // for reward and period below apply only to a mission that lacks these fields; without a
  // mission, MissionSettings keeps its own initial values.
  settings.team_win_score = zv::integer(missions.get("teamWinScore")).value_or(1000);
  const auto* hold = zv::array(missions.get("hold"));
  if (hold == nullptr || hold->empty()) return settings;
  // Only the first "hold" mission counts.
  const zv::FixedDict* first = hold->front().as_dict();
  if (first == nullptr) return settings;
  settings.hold_reward = zv::integer(first->get("reward")).value_or(3);
  // Accepts a Float32 only; an integer or a Float64 period also ends up as 5.0.
  settings.hold_period = zv::float32(first->get("period")).value_or(5.0F);
  if (const auto* indices = zv::array(first->get("cpIndices"))) {
    for (const ArgValue& index : *indices) {
      if (const auto v = zv::integer(&index)) settings.hold_cp_indices.push_back(*v);
    }
  }
  return settings;
}

bool weather_zone_named(const ComponentWorld& world, std::string_view name) {
  const auto* store = world.store<WeatherZoneData>();
  // Without a store there is no weather-zone data in the world, hence no zone of that name.
  if (store == nullptr) return false;
  return std::ranges::any_of(store->values(), [&](const WeatherZoneData& zone) { return zone.name == name; });
}

// Entries are matched by their own "zoneId", so the start of the range plays no part. When one
// zone appears twice, the later entry wins.
void set_drop_data(ComponentWorld& world, const nested::SetRange& update) {
  for (const ArgValue& value : update.values) {
    const zv::FixedDict* drop = value.as_dict();
    // `drop` may be null here; `field` then gives null and the entry is skipped below.
    const auto zone = zv::integer(zv::field(drop, "zoneId"));
    const auto params = zv::unsigned_integer(zv::field(drop, "paramsId"));
    if (!zone || !params) continue;
    const EntityId zone_id{static_cast<std::uint32_t>(*zone)};
    // Stored by id even when the zone has no entity yet. A zone that already exists gets the same
    // value in its component below, so both places agree.
    world.res_mut<BuffZoneParams>().insert_or_assign(zone_id, GameParamId{*params});
    const auto& index = world.res<GameEntityIndex>();
    if (const auto it = index.find(zone_id); it != index.end() && world.has<BuffZoneData>(it->second)) {
      world.get_mut<BuffZoneData>(it->second)->params_id = GameParamId{*params};
    }
  }
}

void add_drop_pickups(ComponentWorld& world, const nested::SetRange& update, float clock) {
  for (const ArgValue& value : update.values) {
    const zv::FixedDict* pickup = value.as_dict();
    const auto params = zv::unsigned_integer(zv::field(pickup, "paramsId"));
    const auto* owners = zv::array(zv::field(pickup, "owners"));
    if (!params || owners == nullptr) continue;
    // The first integer among the owners is taken as the ship's id; other kinds of element are
    // passed over.
    const auto owner = std::ranges::find_if(*owners, [](const ArgValue& v) { return v.is_integer(); });
    if (owner == owners->end()) continue;
    const auto team = team_of_ship(world, EntityId{*owner->as_u32_bits()});
    if (!team) continue;
    // Reached only when the ship's team is known, so each recorded pickup can be credited to a
    // team.
    world.res_mut<BuffPickups>().push_back(BuffPickup{*params, *team, clock});
  }
}

// Despawns a zone; the game id it stood for no longer names an entity, so that a later event of that id
// starts a fresh one instead of reaching a despawned entity.
void release_and_despawn(ComponentWorld& world, Entity zone) {
  if (!world.is_alive(zone)) return;
  if (const GameId* id = world.get<GameId>(zone)) {
    const auto& index = world.res<GameEntityIndex>();
    // The id may by now stand for another entity; its entry is erased only while it still points
    // to this zone. This has to happen before the despawn, since the id is read from the zone's
    // own component.
    if (const auto it = index.find(id->id); it != index.end() && it->second == zone) {
      world.res_mut<GameEntityIndex>().erase(id->id);
    }
  }
  world.despawn(zone);
}

// `wanted` is the total length, not the number to add: with 2 zones listed, 5 spawns three.
// Callers check the cap first, because this loop does not.
void add_default_weather_zones(ComponentWorld& world, std::uint64_t wanted) {
  if (world.res<WeatherZoneList>().size() >= wanted) return;
  auto& list = world.res_mut<WeatherZoneList>();
  while (list.size() < wanted) list.push_back(world.spawn(WeatherZone{}, WeatherZoneData{}));
}

void replace_listed_weather_zone(ComponentWorld& world, std::uint64_t slot, const ArgValue& value) {
  auto record = weather_zone_from_value(value);
  // An unreadable record leaves the zone as it was, which for a slot just added means the default
  // data.
  if (!record) return;
  if (WeatherZoneData* zone = listed_mut<WeatherZoneData, WeatherZoneList>(world, slot)) *zone = std::move(*record);
}

void update_weather_list(ComponentWorld& world, const krev_replays::NestedUpdate& update) {
  std::visit(Overloaded{
                 [](const nested::SetKey&) {},
                 [&](const nested::SetElement& u) {
                   // Comes before `u.index + 1`, which could otherwise wrap around for a huge
                   // index.
                   if (!zv::weather_zones_fit(world, u.index, 1, log::Target::Zones)) return;
                   add_default_weather_zones(world, u.index + 1);
                   replace_listed_weather_zone(world, u.index, u.value);
                 },
                 [&](const nested::SetRange& u) {
                   if (!zv::weather_zones_fit(world, u.start, u.values.size(), log::Target::Zones)) return;
                   add_default_weather_zones(world, u.start + u.values.size());
                   for (std::size_t j = 0; j < u.values.size(); ++j) {
                     replace_listed_weather_zone(world, u.start + j, u.values[j]);
                   }
                 },
                 [&](const nested::RemoveRange& u) {
                   // The end is cut to the list length: with 4 zones, removing 2 to 9 takes slots
                   // 2 and 3. The test below then covers empty ranges and a start past the end.
                   const std::uint64_t end = std::min<std::uint64_t>(u.end, world.res<WeatherZoneList>().size());
                   if (u.start >= end) return;
                   auto& list = world.res_mut<WeatherZoneList>();
                   const auto first = list.begin() + static_cast<std::ptrdiff_t>(u.start);
                   const auto last = list.begin() + static_cast<std::ptrdiff_t>(end);
                   // The entities are despawned while the list still names them. Erasing
                   // afterwards moves later zones down, and following updates use the new
                   // positions.
                   for (auto it = first; it != last; ++it) release_and_despawn(world, *it);
                   list.erase(first, last);
                 },
             },
             update);
}

void set_local_weather_field(ComponentWorld& world, std::uint64_t slot, std::string_view key, const ArgValue& value) {
  // Called only once a value is readable, so a bad value does not take mutable access to the zone.
  auto write = [&](auto&& change) {
    if (WeatherZoneData* zone = listed_mut<WeatherZoneData, WeatherZoneList>(world, slot)) change(*zone);
  };
  if (key == "name") {
    // The exception among these fields: an unreadable name becomes empty, whereas radius, position
    // and params keep their old value.
    write([&](WeatherZoneData& zone) { zone.name = zv::name(&value); });
  } else if (key == "radius") {
    if (const auto radius = zv::float32(&value)) write([&](WeatherZoneData& zone) { zone.radius = *radius; });
  } else if (key == "position") {
    if (const auto position = position_from_value(value)) {
      write([&](WeatherZoneData& zone) { zone.position = *position; });
    }
  } else if (key == "paramsId") {
    if (const auto params = zv::unsigned_integer(&value)) {
      write([&](WeatherZoneData& zone) { zone.params_id = GameParamId{*params}; });
    }
  }
}

// Sets one of the three flags of a capture point from a flag value; false when `key` names none of them.
bool set_capture_flag(ComponentWorld& world, std::uint64_t slot, std::string_view key, const ArgValue& value) {
  // The key selects which member is written, so the three flags share one path for reading and
  // writing.
  bool CapturePointData::*member = nullptr;
  if (key == "hasInvaders") member = &CapturePointData::has_invaders;
  if (key == "bothInside") member = &CapturePointData::both_inside;
  if (key == "isEnabled") member = &CapturePointData::is_enabled;
  if (member == nullptr) return false;
  if (const auto on = zv::flag(&value)) {
    if (CapturePointData* point = listed_mut<CapturePointData, CapturePointList>(world, slot)) point->*member = *on;
  }
  // Also true when the value was unreadable or the slot missing: the key was recognised, and
  // callers must not try it as another field.
  return true;
}

// A field of the battle logic's "controlPoints" element `slot`.
void set_control_point_field(ComponentWorld& world, std::uint64_t slot, std::string_view key, const ArgValue& value) {
  if (set_capture_flag(world, slot, key, value)) return;
  auto write = [&](auto&& change) {
    if (CapturePointData* point = listed_mut<CapturePointData, CapturePointList>(world, slot)) change(*point);
  };
  if (key == "teamId" || key == "invaderTeam") {
    const auto team = zv::integer(&value);
    if (!team) return;
    write([&](CapturePointData& point) { (key == "teamId" ? point.team_id : point.invader_team) = *team; });
  } else if (key == "progress") {
    if (const auto* both = value.as_array(); both != nullptr && both->size() >= 2) {
      // An unreadable element of the pair counts as 0, so both halves are overwritten.
      const double first = zv::number(&(*both)[0]).value_or(0.0F);
      const double second = zv::number(&(*both)[1]).value_or(0.0F);
      write([&](CapturePointData& point) { point.progress = {first, second}; });
    } else if (const auto first = zv::number(&value)) {
      // A single number changes the first half only and keeps the second, unlike the
      // "captureLogic" form below, which resets it to 0.
      write([&](CapturePointData& point) { point.progress[0] = *first; });
    }
  }
}

// A field of an interactive capture point's "captureLogic"; its "teamId" names the invading team.
void set_capture_logic_field(ComponentWorld& world, std::uint64_t slot, std::string_view key, const ArgValue& value) {
  if (set_capture_flag(world, slot, key, value)) return;
  auto write = [&](auto&& change) {
    if (CapturePointData* point = listed_mut<CapturePointData, CapturePointList>(world, slot)) change(*point);
  };
  if (key == "teamId" || key == "invaderTeamId" || key == "invaderTeam") {
    if (const auto team = zv::integer(&value)) write([&](CapturePointData& point) { point.invader_team = *team; });
  } else if (key == "progress") {
    // Float32 only; here an integer or a Float64 is ignored.
    if (const auto progress = zv::float32(&value)) {
      write([&](CapturePointData& point) { point.progress = {*progress, 0.0}; });
    }
  }
}

void update_battle_logic_state(ComponentWorld& world, const events::NestedProperty& event, float clock) {
  const auto& path = event.path;
  const auto* set_key = std::get_if<nested::SetKey>(&event.update);
  const auto* set_range = std::get_if<nested::SetRange>(&event.update);

  // The size test leads each condition, so that the path elements after it exist. For example,
  // path "missions", "teamsScore", 1 with key "score" and value 350 sets slot 1 to 350.
  if (path.size() == 3 && is_key(path[0], "missions") && is_key(path[1], "teamsScore") && index_of(path[2]) &&
      set_key != nullptr && set_key->name == "score") {
    if (const auto score = zv::integer(&set_key->value)) {
      // The slot is requested only after the score was read, so a bad value cannot lengthen the
      // list.
      if (TeamScore* slot = team_score_slot(world, *index_of(path[2]))) slot->score = *score;
    }
  } else if (path.size() == 2 && is_key(path[0], "drop") && set_range != nullptr) {
    if (is_key(path[1], "data")) set_drop_data(world, *set_range);
    if (is_key(path[1], "picked")) add_drop_pickups(world, *set_range, clock);
  } else if (path.size() == 2 && is_key(path[0], "weather") && is_key(path[1], "localWeather")) {
    // Two path elements address the list as a whole, while three address a field of one zone,
    // handled in the next branch.
    update_weather_list(world, event.update);
  } else if (path.size() == 3 && is_key(path[0], "weather") && is_key(path[1], "localWeather") && index_of(path[2]) &&
             set_key != nullptr) {
    set_local_weather_field(world, *index_of(path[2]), set_key->name, set_key->value);
  } else if (path.size() == 2 && is_key(path[0], "controlPoints") && index_of(path[1]) && set_key != nullptr) {
    set_control_point_field(world, *index_of(path[1]), set_key->name, set_key->value);
  }
}

// A point of a smoke screen's outline; none for a value that gives no point.
std::optional<Vector3> smoke_point(const ArgValue& value) {
  if (const auto* full = value.get_if<Vector3>()) return *full;
  // The second coordinate of a flat point is the world's z; the height is set to 0.
  if (const auto* flat = value.get_if<Vector2>()) return Vector3{flat->x, 0.0F, flat->y};
  if (const auto* pair = value.as_array(); pair != nullptr && pair->size() >= 2) {
    const float* a = (*pair)[0].get_if<float>();
    const float* b = (*pair)[1].get_if<float>();
    // Both halves must be Float32, otherwise there is no point. This is stricter than
    // position_from_value, which puts 0 in place of an unreadable half.
    if (a != nullptr && b != nullptr) return Vector3{*a, 0.0F, *b};
  }
  return std::nullopt;
}

void update_smoke_points(ComponentWorld& world, EntityId id, const krev_replays::NestedUpdate& update) {
  const auto& index = world.res<GameEntityIndex>();
  const auto it = index.find(id);
  if (it == index.end() || !world.has<SmokeScreen>(it->second)) return;
  const Entity screen = it->second;
  const SmokeScreenState* state = world.get<SmokeScreenState>(screen);
  if (state == nullptr) return;

  if (const auto* remove = std::get_if<nested::RemoveRange>(&update)) {
    const std::uint64_t end = std::min<std::uint64_t>(remove->end, state->points.size());
    // Leaves before mutable access is taken when nothing would be removed.
    if (remove->start >= end) return;
    auto& points = world.get_mut<SmokeScreenState>(screen)->points;
    points.erase(points.begin() + static_cast<std::ptrdiff_t>(remove->start),
                 points.begin() + static_cast<std::ptrdiff_t>(end));
  } else if (const auto* range = std::get_if<nested::SetRange>(&update)) {
    // Bounds the sum computed below, so neither the addition nor the resize can run away on a huge
    // start.
    if (!zv::fits_within(range->start, range->values.size(), kMaxSmokePoints)) {
      if (first_cap_overflow(world, CappedList::SmokePoints)) {
        logger().warn(
            "dropping smoke points past the smoke-point cap; later ones are dropped silently entity={} start={} "
            "count={} cap={}",
            id.value(), range->start, range->values.size(), kMaxSmokePoints);
      }
      return;
    }
    SmokeScreenState& changed = *world.get_mut<SmokeScreenState>(screen);
    const std::size_t wanted = range->start + range->values.size();
    // Only grows, so points outside the range stay. With 3 points, a range of two values from 5 on
    // gives 7 points, where 3 and 4 are zero vectors.
    if (changed.points.size() < wanted) changed.points.resize(wanted, Vector3{});
    for (std::size_t j = 0; j < range->values.size(); ++j) {
      // A value that gives no point leaves its slot alone: the former point, or the zero vector if
      // the slot is new.
      if (const auto point = smoke_point(range->values[j])) changed.points[range->start + j] = *point;
    }
  }
}

}  // namespace

std::optional<Vector3> position_from_value(const ArgValue& value) {
  if (const auto* pair = value.as_array(); pair != nullptr && pair->size() >= 2) {
    // The pair holds x and z, so 12.5 and -40.0 give (12.5, 0, -40.0).
    return Vector3{zv::float32(&(*pair)[0]).value_or(0.0F), 0.0F, zv::float32(&(*pair)[1]).value_or(0.0F)};
  }
  if (const auto* flat = value.get_if<Vector2>()) return Vector3{flat->x, 0.0F, flat->y};
  return std::nullopt;
}

std::optional<WeatherZoneData> weather_zone_from_value(const ArgValue& value) {
  const zv::FixedDict* dict = zv::filled_dict(&value);
  if (dict == nullptr) return std::nullopt;
  const ArgValue* position_value = dict->get("position");
  const auto position = position_value != nullptr ? position_from_value(*position_value) : std::nullopt;
  // The position is the one required field. Without it there is no record, while a missing name,
  // params id or radius becomes empty, 0 and 0.
  if (!position) return std::nullopt;
  return WeatherZoneData{zv::name(dict->get("name")), std::nullopt,
                         GameParamId{zv::unsigned_integer(dict->get("paramsId")).value_or(0)}, *position,
                         zv::float32(dict->get("radius")).value_or(0.0F)};
}

// Searches the players one by one and skips entries without a player. The team comes from the
// player's initial state, so later changes to a capture point or score have no bearing on it.
std::optional<std::int64_t> team_of_ship(const ComponentWorld& world, EntityId ship) {
  for (const auto& [vehicle, player] : world.res<BattlePlayers>()) {
    if (player != nullptr && player->initial_state().entity_id == ship) return player->initial_state().team_id;
  }
  return std::nullopt;
}

void ingest_battle_logic_state(ComponentWorld& world, const krev_replays::PropertyMap& properties) {
  const auto state_value = properties.find("state");
  const zv::FixedDict* state = state_value != properties.end() ? zv::filled_dict(&state_value->second) : nullptr;
  if (state == nullptr) return;

  if (const zv::FixedDict* missions = zv::dict(state->get("missions"))) {
    if (const auto* scores = zv::array(missions->get("teamsScore"))) {
      for (std::size_t slot = 0; slot < scores->size(); ++slot) {
        const zv::FixedDict* team = (*scores)[slot].as_dict();
        if (team == nullptr) continue;  // leaves its slot as it is
        TeamScore* score = team_score_slot(world, slot);
        if (score == nullptr) break;  // every later slot is beyond the cap too
        // A team entry without a readable score sets the slot to 0, in contrast to an element that
        // is no dictionary.
        score->score = zv::integer(team->get("score")).value_or(0);
      }
    }
    // The settings are replaced as a whole, so fields absent from this state fall back to defaults
    // instead of keeping earlier values.
    world.res_mut<MissionSettingsState>().settings = read_missions(*missions);
  }

  const zv::FixedDict* weather = zv::filled_dict(state->get("weather"));
  const auto* local = zv::array(zv::field(weather, "localWeather"));
  if (local == nullptr) return;
  for (const ArgValue& element : *local) {
    auto zone = weather_zone_from_value(element);
    // Names identify zones here, so receiving the state again does not spawn the same zones twice.
    // Each zone is spawned before the next is tested, which catches repeats within one list as
    // well.
    if (!zone || weather_zone_named(world, zone->name)) continue;
    // Returns instead of skipping: the list is full, and no later element would fit either.
    if (!zv::weather_zones_fit(world, world.res<WeatherZoneList>().size(), 1, log::Target::Zones)) return;
    world.res_mut<WeatherZoneList>().push_back(world.spawn(WeatherZone{}, std::move(*zone)));
  }
}

void ingest_nested_zone_update(ComponentWorld& world, const events::NestedProperty& event, float clock,
                               const IngestContext& /*context*/) {
  if (event.property == "componentsState") {
    const auto& refs = world.res<ZoneRefMap>();
    const auto ref = refs.find(event.entity_id);
    // Only entities registered in ZoneRefMap can be traced to a capture point; others are ignored.
    if (ref == refs.end()) return;
    const auto* point = std::get_if<ZoneRef::CapturePoint>(&ref->second.value);
    const auto* set_key = std::get_if<nested::SetKey>(&event.update);
    // Only the first path element is checked. The name in the SetKey then decides which field
    // changes.
    if (point == nullptr || set_key == nullptr || event.path.empty() || !is_key(event.path.front(), "captureLogic")) {
      return;
    }
    set_capture_logic_field(world, point->index, set_key->name, set_key->value);
  } else if (event.property == "state") {
    update_battle_logic_state(world, event, clock);
  } else if (event.property == "points") {
    update_smoke_points(world, event.entity_id, event.update);
  }
}

void ingest_zone_team_property(ComponentWorld& world, const events::EntityProperty& event, float /*clock*/,
                               const IngestContext& /*context*/) {
  if (event.property != "teamId") return;
  const auto team = zv::integer(&event.value);
  if (!team) return;
  const auto& refs = world.res<ZoneRefMap>();
  const auto ref = refs.find(event.entity_id);
  if (ref == refs.end()) return;
  if (const auto* point = std::get_if<ZoneRef::CapturePoint>(&ref->second.value)) {
    // Writes the owning team, whereas "teamId" inside "captureLogic" writes the invading one. A
    // list slot without capture-point data is ignored.
    if (CapturePointData* data = listed_mut<CapturePointData, CapturePointList>(world, point->index)) {
      data->team_id = *team;
    }
  }
}

}  // namespace krev_battle_world
