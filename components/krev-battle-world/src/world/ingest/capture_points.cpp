// Capture points, weather zones and buff zones as their creation events bring them.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "dovuzeruro/rpc/constants.hpp"
#include "krev_battle_world/ingest/caps.hpp"
#include "krev_battle_world/ingest/entities.hpp"
#include "krev_battle_world/ingest/index.hpp"
#include "krev_battle_world/ingest/zones.hpp"
#include "world/ingest/zone_values.hpp"

namespace krev_battle_world {

namespace {

using dovuzeruro::rpc::ControlPointType;
using dovuzeruro::rpc::InteractiveZoneType;
namespace zv = zone_values;

spdlog::logger& logger() { return log::logger(log::Target::Entities); }

// The world's constants, or the built-in ones the world falls back to.
const dovuzeruro::rpc::GameConstants& constants_of(const IngestContext& context) {
  return context.constants != nullptr ? *context.constants : dovuzeruro::rpc::GameConstants::builtin();
}

// Gives nothing when the value is missing or holds no readable id, so the point is then kept
// without a type.
std::optional<ControlPointType> control_point_type(const zv::ArgValue* value, const IngestContext& context) {
  const auto id = zv::type_id(value);
  return id ? ControlPointType::from_id(*id, constants_of(context).battle) : std::nullopt;
}

// Whether capture point `index` may take its slot; the first refusal of a world is logged.
bool capture_point_fits(const ComponentWorld& world, std::uint64_t index) {
  // The cap bounds more than the list: add_capture_point fills gaps with placeholders, so one huge
  // index would otherwise spawn that many entities. An index equal to the cap is already refused.
  if (index < kMaxCapturePoints) return true;
  if (first_cap_overflow(world, CappedList::CapturePoints)) {
    logger().warn("dropping capture points past the capture-point cap; later ones are dropped silently index={} cap={}",
                  index, kMaxCapturePoints);
  }
  return false;
}

// The capture logic of an interactive zone; its values also reach a buff zone.
struct CaptureState {
  // Its presence decides what the zone becomes: with an index it is a capture point, without one a
  // buff zone.
  std::optional<std::uint64_t> index;
  std::optional<ControlPointType> type;
  bool has_invaders = false;
  std::int64_t invader_team = -1;
  double progress = 0;
  bool both_inside = false;
  // True unless the replay says otherwise, so a zone without capture logic counts as enabled.
  bool is_enabled = true;
};

// Missing parts are not errors: whatever cannot be read keeps its default, and without a filled
// "componentsState" the whole state is the default one.
CaptureState read_capture_state(const krev_replays::PropertyMap& properties, const IngestContext& context) {
  CaptureState state;
  const auto components = properties.find("componentsState");
  const zv::FixedDict* dict = components != properties.end() ? zv::filled_dict(&components->second) : nullptr;
  if (dict == nullptr) return state;
  if (const zv::FixedDict* point = zv::filled_dict(zv::field(dict, "controlPoint"))) {
    state.index = zv::unsigned_integer(zv::field(point, "index"));
    state.type = control_point_type(zv::field(point, "type"), context);
  }
  // Read independently of "controlPoint", because a zone without an index still passes its enabled
  // flag on to the buff zone.
  if (const zv::FixedDict* logic = zv::filled_dict(zv::field(dict, "captureLogic"))) {
    state.has_invaders = zv::flag(zv::field(logic, "hasInvaders")).value_or(false);
    state.invader_team = zv::integer(zv::field(logic, "invaderTeam")).value_or(-1);
    state.progress = zv::float32(zv::field(logic, "progress")).value_or(0.0F);
    state.both_inside = zv::flag(zv::field(logic, "bothInside")).value_or(false);
    state.is_enabled = zv::flag(zv::field(logic, "isEnabled")).value_or(true);
  }
  return state;
}

// Requires `state.index` to be set, which spawn_interactive_zone checks before the call.
void add_capture_point(ComponentWorld& world, const events::EntityCreate& event, const CaptureState& state,
                       std::int64_t team, float radius) {
  const std::uint64_t index = *state.index;
  // Checked before an entity is looked up, so a refused point leaves no trace in the world.
  if (!capture_point_fits(world, index)) return;
  const Entity entity = entity_for_game_id(world, event.entity_id);
  world.insert(entity, CapturePoint{});
  world.insert(entity, CapturePointData{state.type,
                                        event.position,
                                        index,
                                        team,
                                        state.invader_team,
                                        {state.progress, 0.0},
                                        radius,
                                        state.has_invaders,
                                        state.both_inside,
                                        state.is_enabled});
  auto& list = world.res_mut<CapturePointList>();
  // Keeps a point's position in the list equal to its index, in whatever order the points arrive.
  // With one point listed and index 3 arriving, placeholders take slots 1 and 2 and the point goes
  // to slot 3; when point 1 arrives later, it replaces its placeholder in the branch below.
  if (index >= list.size()) {
    // Slots before the point's own are held by placeholders until their points arrive.
    while (list.size() < index) {
      CapturePointData placeholder;
      placeholder.index = list.size();
      list.push_back(world.spawn(CapturePoint{}, std::move(placeholder)));
    }
    list.push_back(entity);
  } else {
    list[index] = entity;  // a displaced entity stays in the world, unlisted
  }
  // The reference holds the list index rather than the entity.
  world.res_mut<ZoneRefMap>().insert_or_assign(event.entity_id, ZoneRef{ZoneRef::CapturePoint{index}});
}

// Makes `entity` the world entity of game id `id`, so that later events of the id reach it. It carries the
// id as every indexed entity does; an id it stood for before is given up.
void stand_for_game_id(ComponentWorld& world, Entity entity, EntityId id) {
  auto& index = world.res_mut<GameEntityIndex>();
  // The old id has to be read before the new GameId is inserted over it. Its index entry is erased
  // only if it still leads to this entity, so another entity that has taken over the id stays
  // reachable.
  if (const GameId* previous = world.get<GameId>(entity); previous != nullptr && previous->id != id) {
    if (const auto it = index.find(previous->id); it != index.end() && it->second == entity) index.erase(it);
  }
  index.insert_or_assign(id, entity);
  world.insert(entity, GameId{id});
}

void add_weather_zone(ComponentWorld& world, const events::EntityCreate& event, float radius) {
  const auto name_value = event.properties.find("name");
  std::string name = zv::name(name_value != event.properties.end() ? &name_value->second : nullptr);

  // A zone of the battle logic's state with this name and nothing bound yet takes the interactive zone.
  if (const auto* store = world.store<WeatherZoneData>()) {
    const auto entities = store->entities();
    const auto values = store->values();
    for (std::size_t i = 0; i < entities.size(); ++i) {
      if (values[i].entity_id || values[i].name != name) continue;
      const Entity bound = entities[i];
      // The function returns right after these changes, so the spans taken from the store are not
      // read again once the world has been modified.
      stand_for_game_id(world, bound, event.entity_id);
      // Needs no null check, because the entity was just found in the store of this component.
      WeatherZoneData* data = world.get_mut<WeatherZoneData>(bound);
      // Marks the zone as bound. Only the id, position and radius are taken from the event; name
      // and params stay as the battle logic's state gave them.
      data->entity_id = event.entity_id;
      data->position = event.position;
      data->radius = radius;
      return;
    }
  }

  // Asks for room for one more zone, and does so before an entity is made for it. Binding to an
  // existing zone above needs no room and so is not subject to the cap.
  if (!zv::weather_zones_fit(world, world.res<WeatherZoneList>().size(), 1, log::Target::Entities)) return;
  const Entity entity = entity_for_game_id(world, event.entity_id);
  world.insert(entity, WeatherZone{});
  world.insert(entity, WeatherZoneData{std::move(name), event.entity_id, GameParamId{}, event.position, radius});
  world.res_mut<WeatherZoneList>().push_back(entity);
}

void add_buff_zone(ComponentWorld& world, const events::EntityCreate& event, std::int64_t team, float radius,
                   bool is_enabled) {
  // Stays empty unless params for this entity id were recorded before the zone was created.
  std::optional<GameParamId> params;
  const auto& buff_params = world.res<BuffZoneParams>();
  if (const auto it = buff_params.find(event.entity_id); it != buff_params.end()) params = it->second;
  const Entity entity = entity_for_game_id(world, event.entity_id);
  world.insert(entity, BuffZone{});
  world.insert(entity, BuffZoneData{params, team, event.entity_id, event.position, radius, is_enabled});
  world.res_mut<ZoneRefMap>().insert_or_assign(event.entity_id, ZoneRef{ZoneRef::BuffZone{}});
}

}  // namespace

// Only a value that is not a dictionary gives nullopt. An empty dictionary is still a point, with
// default values and the given index, so it takes up a slot.
std::optional<CapturePointData> capture_point_from_state(const dovuzeruro::rpc::ArgValue& value, std::uint64_t index,
                                                         const dovuzeruro::rpc::GameConstants& constants) {
  const zv::FixedDict* dict = value.as_dict();
  if (dict == nullptr) return std::nullopt;
  CapturePointData point;
  point.index = index;
  point.team_id = -1;
  point.invader_team = -1;
  point.is_enabled = true;
  if (dict->size() == 0) return point;

  // The position comes either as an array of at least two numbers or as a Vector2. Both are ground
  // coordinates, so the second number becomes z and the height is 0: [120, -45] gives {120, 0,
  // -45}. Anything else leaves the default position.
  const zv::ArgValue* position = dict->get("position");
  if (const auto* elements = zv::array(position); elements != nullptr && elements->size() >= 2) {
    point.position =
        Vector3{zv::number(&(*elements)[0]).value_or(0.0F), 0.0F, zv::number(&(*elements)[1]).value_or(0.0F)};
  } else if (const auto* flat = position != nullptr ? position->get_if<Vector2>() : nullptr) {
    point.position = Vector3{flat->x, 0.0F, flat->y};
  }
  point.radius = zv::number(dict->get("radius")).value_or(0.0F);
  point.team_id = zv::integer(dict->get("teamId")).value_or(-1);
  point.invader_team = zv::integer(dict->get("invaderTeam")).value_or(-1);
  point.has_invaders = zv::flag(dict->get("hasInvaders")).value_or(false);
  point.both_inside = zv::flag(dict->get("bothInside")).value_or(false);
  point.is_enabled = zv::flag(dict->get("isEnabled")).value_or(true);
  // An id the constants do not know leaves the point without a type but does not reject it.
  if (const auto id = zv::type_id(dict->get("controlPointType"))) {
    point.control_point_type = ControlPointType::from_id(*id, constants.battle);
  }
  // Both numbers are needed; a shorter array leaves the default progress.
  if (const auto* progress = zv::array(dict->get("progress")); progress != nullptr && progress->size() >= 2) {
    point.progress = {zv::number(&(*progress)[0]).value_or(0.0F), zv::number(&(*progress)[1]).value_or(0.0F)};
  }
  return point;
}

// Ingests the general state first and then makes capture points from "controlPoints", provided the
// list is still empty, so points that interactive zones brought earlier are not doubled.
void spawn_battle_logic(ComponentWorld& world, const events::EntityCreate& event, float /*clock*/,
                        const IngestContext& context) {
  logger().debug("BattleLogic create (entity_id={})", event.entity_id.value());
  ingest_battle_logic_state(world, event.properties);

  // The control points of the state are taken only while no source has filled the list.
  if (!world.res<CapturePointList>().empty() || event.properties.empty()) return;
  const auto state = event.properties.find("state");
  const zv::FixedDict* dict = state != event.properties.end() ? zv::filled_dict(&state->second) : nullptr;
  const auto* points = zv::array(zv::field(dict, "controlPoints"));
  if (points == nullptr) return;

  // Counts accepted points only. Since the list starts empty, `made` is also the next list
  // position: a dictionary, an unreadable element and another dictionary give the indices 0 and 1.
  std::uint64_t made = 0;
  for (const zv::ArgValue& element : *points) {
    auto point = capture_point_from_state(element, made, constants_of(context));
    if (!point) continue;  // uses no index: indices stay dense
    // Leaves the loop for good, as `made` would not change and each later point would be refused
    // as well.
    if (!capture_point_fits(world, made)) return;
    world.res_mut<CapturePointList>().push_back(world.spawn(CapturePoint{}, std::move(*point)));
    ++made;
  }
}

// Sorts a zone into one of three kinds: weather by its type, capture point by the presence of an
// index, and buff zone for whatever remains. A zone whose type is missing or unknown is therefore
// still added as one of the last two.
void spawn_interactive_zone(ComponentWorld& world, const events::EntityCreate& event, float /*clock*/,
                            const IngestContext& context) {
  const auto& properties = event.properties;
  auto property = [&](std::string_view name) -> const zv::ArgValue* {
    const auto it = properties.find(name);
    return it != properties.end() ? &it->second : nullptr;
  };
  const float radius = zv::float32(property("radius")).value_or(0.0F);
  // A missing team becomes -1, the same value capture_point_from_state uses.
  const std::int64_t team = zv::integer(property("teamId")).value_or(-1);
  std::optional<InteractiveZoneType> type;
  if (const auto id = zv::type_id(property("type"))) {
    type = InteractiveZoneType::from_id(*id, constants_of(context).battle);
  }

  if (type && *type == InteractiveZoneType::weatherZone) {
    add_weather_zone(world, event, radius);
    return;
  }
  const CaptureState state = read_capture_state(properties, context);
  if (state.index) {
    add_capture_point(world, event, state, team, radius);
  } else {
    add_buff_zone(world, event, team, radius, state.is_enabled);
  }
}

}  // namespace krev_battle_world
