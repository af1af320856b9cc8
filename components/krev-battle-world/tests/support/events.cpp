/*
 * Implements the builders as thin wrappers that fill one event or value each and move their
 * by-value arguments into it. The ev functions wrap ids with id_of and hand the finished event
 * struct to of, which turns it into a DecodedPayload. Fields that a builder has no parameter for
 * get a fixed neutral value such as 0, false, std::nullopt or an empty object, so a test that
 * needs another value there must build the event struct itself.
 */
#include "bw_test/events.hpp"

#include "dovuzeruro/pickle/value.hpp"

namespace bw_test {

namespace ev_types = krev_replays::analyzer::events;

namespace arg {
ArgValue u8(std::uint8_t v) { return ArgValue{v}; }
ArgValue u16(std::uint16_t v) { return ArgValue{v}; }
ArgValue u32(std::uint32_t v) { return ArgValue{v}; }
ArgValue u64(std::uint64_t v) { return ArgValue{v}; }
ArgValue i8(std::int8_t v) { return ArgValue{v}; }
ArgValue i32(std::int32_t v) { return ArgValue{v}; }
ArgValue i64(std::int64_t v) { return ArgValue{v}; }
ArgValue f32(float v) { return ArgValue{v}; }
ArgValue f64(double v) { return ArgValue{v}; }
ArgValue vec2(float x, float y) { return ArgValue{Vector2{x, y}}; }
ArgValue vec3(float x, float y, float z) { return ArgValue{Vector3{x, y, z}}; }
// Copies by the view's length, so zero bytes inside the text are kept.
ArgValue str(std::string_view bytes) {
  return ArgValue{dovuzeruro::rpc::StringValue{dovuzeruro::rpc::Bytes(bytes.begin(), bytes.end())}};
}
ArgValue text(std::string_view utf8) { return ArgValue{dovuzeruro::rpc::UnicodeValue{std::string(utf8)}}; }
ArgValue blob(std::vector<std::uint8_t> bytes) { return ArgValue{dovuzeruro::rpc::BlobValue{std::move(bytes)}}; }
ArgValue array(std::vector<ArgValue> elements) { return ArgValue{std::move(elements)}; }
ArgValue dict(std::vector<std::pair<std::string, ArgValue>> fields) {
  dovuzeruro::rpc::FixedDict d;
  // Binding by reference lets each name and value be moved out of the local vector; the fields go
  // in in the order given.
  for (auto& [name, value] : fields) d.insert(std::move(name), std::move(value));
  return ArgValue{std::move(d)};
}
// A default-constructed NullableFixedDict stands for the absent dictionary, which differs from
// dict({}), a present one without fields.
ArgValue null_dict() { return ArgValue{dovuzeruro::rpc::NullableFixedDict{}}; }
}  // namespace arg

PropertyMap props(std::initializer_list<std::pair<const std::string, ArgValue>> entries) {
  // Elements of an initializer_list are const, so the arguments are copied into the map, not
  // moved.
  return PropertyMap(entries);
}

PlayerStateData player_state(const PlayerSpec& spec) {
  PlayerStateData s;
  s.entity_id = krev_core::EntityId(spec.ship_entity);
  s.player_id = spec.player_id;
  s.username = spec.name;
  s.team_id = spec.team_id;
  s.max_health = spec.max_health;
  // The spec has one number for both ids, so a test cannot tell player_id and db_id apart by
  // value.
  s.db_id = spec.player_id;
  // With 0 the field keeps its default instead of holding an id of 0.
  if (spec.ship_params_id != 0) s.ship_params_id = krev_core::GameParamId(spec.ship_params_id);
  // The avatar id decides between human and bot. For example, avatar_id 5 with prebattle_id 9
  // gives human properties {5, 9, true, is_connected} and leaves is_bot at its default; avatar_id
  // 0 sets is_bot and drops the 9.
  if (spec.avatar_id != 0) {
    s.human_properties =
        krev_replays::analyzer::HumanProperties{spec.avatar_id, spec.prebattle_id, true, spec.is_connected};
  } else {
    s.is_bot = true;
  }
  return s;
}

namespace ev {
namespace {
// The static type of the argument selects the payload's alternative, so callers must pass the
// exact event struct.
DecodedPayload of(auto event) { return DecodedPayload{std::move(event)}; }
krev_core::EntityId id_of(std::uint32_t id) { return krev_core::EntityId(id); }
}  // namespace

DecodedPayload entity_create(std::uint32_t id, std::string type, PropertyMap properties, Vector3 position) {
  // The position comes before the properties in the event, the reverse of the parameter order.
  return of(ev_types::EntityCreate{id_of(id), std::move(type), position, std::move(properties)});
}
DecodedPayload entity_enter(std::uint32_t id) { return of(ev_types::EntityEnter{id_of(id)}); }
DecodedPayload entity_leave(std::uint32_t id) { return of(ev_types::EntityLeave{id_of(id)}); }
DecodedPayload entity_property(std::uint32_t id, std::string name, ArgValue value) {
  return of(ev_types::EntityProperty{id_of(id), std::move(name), std::move(value)});
}
DecodedPayload nested_property(std::uint32_t id, std::string name, std::vector<krev_replays::PathElement> path,
                               krev_replays::NestedUpdate update) {
  return of(ev_types::NestedProperty{id_of(id), std::move(name), std::move(path), std::move(update)});
}
DecodedPayload base_player_create(std::uint32_t id, PropertyMap properties) {
  return of(ev_types::BasePlayerCreate{id_of(id), std::move(properties)});
}
DecodedPayload position(std::uint32_t id, Vector3 position, float yaw) {
  // A yaw of 0.5 is stored as the vector {0.5, 0, 0}.
  return of(ev_types::Position{id_of(id), position, Vector3{yaw, 0, 0}});
}
DecodedPayload player_orientation(std::uint32_t id, Vector3 position, float yaw, std::uint32_t parent) {
  // The parent follows the entity id in the event, although it is the last parameter here.
  return of(ev_types::PlayerOrientation{id_of(id), id_of(parent), position, Vector3{yaw, 0, 0}, false});
}
DecodedPayload zone_position(std::uint32_t id, Vector3 position) {
  return of(ev_types::EntityPositionUpdate{id_of(id), position});
}
DecodedPayload arena_state(std::uint64_t arena_id, std::vector<PlayerStateData> players,
                           std::vector<PlayerStateData> bots) {
  // Players and bots stay in the separate lists they were passed in; is_bot is not checked against
  // the list.
  return of(ev_types::ArenaStateReceived{arena_id, std::move(players), std::move(bots)});
}
DecodedPayload new_players(std::vector<PlayerStateData> players, std::vector<PlayerStateData> bots) {
  return of(ev_types::NewPlayerSpawnedInBattle{std::move(players), std::move(bots)});
}
DecodedPayload chat(std::uint32_t entity, std::uint64_t sender, std::string channel, std::string text) {
  return of(ev_types::ChatMessage{id_of(entity), sender, std::move(channel), std::move(text), std::nullopt});
}
DecodedPayload ribbon(dovuzeruro::rpc::Ribbon ribbon) { return of(ev_types::Ribbon{ribbon, 0}); }
DecodedPayload vehicle_death(std::uint32_t victim, std::uint32_t killer, dovuzeruro::rpc::DeathReason cause) {
  return of(ev_types::VehicleDeath{id_of(victim), id_of(killer), std::move(cause)});
}
DecodedPayload battle_end(std::optional<std::uint8_t> winner) {
  // The flag keeps "no winner given" apart from team 0: std::nullopt gives false and 0, while a
  // winner of 0 gives true and 0.
  return of(ev_types::BattleEnd{std::nullopt, winner.has_value(), winner.value_or(0)});
}
DecodedPayload minimap_vision(std::vector<krev_replays::analyzer::MinimapVision> entries) {
  return of(ev_types::MinimapVisionInfo{std::move(entries), ArgValue{}});
}
DecodedPayload shot_kills(std::uint32_t avatar, std::vector<krev_replays::analyzer::ShotKill> kills) {
  // This id is wrapped as an AvatarId, not as an EntityId like the ids of the other builders.
  return of(ev_types::ShotKills{std::move(kills), krev_core::AvatarId(avatar)});
}
DecodedPayload consumable_used(std::uint32_t entity, dovuzeruro::rpc::ConsumableType kind, float duration) {
  // The event carries no time of use; that comes from the clock given when it is ingested.
  return of(ev_types::ConsumableUsed{id_of(entity), std::move(kind), {}, duration});
}
DecodedPayload unknown_method(std::uint32_t entity, std::string method) {
  return of(ev_types::EntityMethod{id_of(entity), std::move(method), {}});
}
}  // namespace ev

krev_replays::Packet packet_at(float clock) {
  krev_replays::Packet packet;
  packet.clock = clock;
  return packet;
}

}  // namespace bw_test
