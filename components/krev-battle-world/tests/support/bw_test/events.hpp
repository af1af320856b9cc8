/*
 * Gives tests the inputs of event ingestion as plain values, from single arguments up to whole
 * decoded payloads. Calls nest from the inside out: an arg value goes into props or into an ev
 * builder, and a PlayerSpec goes through player_state into arena_state or new_players. The ev
 * builders take plain integers for entity ids and wrap them in the id type themselves. The
 * functions share no state, so they can be called in any order.
 */
#pragma once
// Builders of decoded events and entity-definition values for battle world tests.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dovuzeruro/rpc/arg_value.hpp"
#include "krev_replays/analyzer/decoded.hpp"
#include "krev_replays/packet.hpp"

namespace bw_test {

using dovuzeruro::rpc::ArgValue;
using dovuzeruro::rpc::Vector2;
using dovuzeruro::rpc::Vector3;
using krev_replays::PropertyMap;
using krev_replays::analyzer::DecodedPayload;
using krev_replays::analyzer::PlayerStateData;

namespace arg {
// The function chosen fixes the type held by the ArgValue, not just its number: u8(128) and
// i32(128) hold different alternatives.
ArgValue u8(std::uint8_t v);
ArgValue u16(std::uint16_t v);
ArgValue u32(std::uint32_t v);
ArgValue u64(std::uint64_t v);
ArgValue i8(std::int8_t v);
ArgValue i32(std::int32_t v);
ArgValue i64(std::int64_t v);
ArgValue f32(float v);
ArgValue f64(double v);
ArgValue vec2(float x, float y);
ArgValue vec3(float x, float y, float z);
ArgValue str(std::string_view bytes);  // the String kind (bytes)
ArgValue text(std::string_view utf8);  // the UnicodeString kind
ArgValue blob(std::vector<std::uint8_t> bytes);
ArgValue array(std::vector<ArgValue> elements);
ArgValue dict(std::vector<std::pair<std::string, ArgValue>> fields);
ArgValue null_dict();  // an absent nullable FixedDict
}  // namespace arg

PropertyMap props(std::initializer_list<std::pair<const std::string, ArgValue>> entries);

// One player of an arena state.
struct PlayerSpec {
  // Passed on as it is, even when 0; unlike ship_params_id and avatar_id, 0 does not mean absent
  // here.
  std::uint32_t ship_entity = 0;  // "shipId"
  // Also becomes the db_id of the built state.
  std::int64_t player_id = 0;     // "id"
  std::string name{};
  std::int64_t team_id = 0;
  std::int64_t max_health = 10000;
  std::uint64_t ship_params_id = 0;  // 0: none
  std::uint32_t avatar_id = 0;       // 0: a bot (no human properties)
  // Reaches the built state only when avatar_id is not 0, and the same goes for is_connected.
  std::int64_t prebattle_id = 0;
  bool is_connected = true;
};
PlayerStateData player_state(const PlayerSpec& spec);

namespace ev {
DecodedPayload entity_create(std::uint32_t id, std::string type, PropertyMap properties = {}, Vector3 position = {});
DecodedPayload entity_enter(std::uint32_t id);
DecodedPayload entity_leave(std::uint32_t id);
DecodedPayload entity_property(std::uint32_t id, std::string name, ArgValue value);
DecodedPayload nested_property(std::uint32_t id, std::string name, std::vector<krev_replays::PathElement> path,
                               krev_replays::NestedUpdate update);
DecodedPayload base_player_create(std::uint32_t id, PropertyMap properties);
// The yaw becomes the first component of the rotation vector; the other two are 0.
DecodedPayload position(std::uint32_t id, Vector3 position, float yaw = 0);
// A parent of 0 is still stored, as entity id 0.
DecodedPayload player_orientation(std::uint32_t id, Vector3 position, float yaw = 0, std::uint32_t parent = 0);
DecodedPayload zone_position(std::uint32_t id, Vector3 position);
DecodedPayload arena_state(std::uint64_t arena_id, std::vector<PlayerStateData> players,
                           std::vector<PlayerStateData> bots = {});
DecodedPayload new_players(std::vector<PlayerStateData> players, std::vector<PlayerStateData> bots = {});
DecodedPayload chat(std::uint32_t entity, std::uint64_t sender, std::string channel, std::string text);
DecodedPayload ribbon(dovuzeruro::rpc::Ribbon ribbon);
DecodedPayload vehicle_death(std::uint32_t victim, std::uint32_t killer,
                             dovuzeruro::rpc::DeathReason cause = dovuzeruro::rpc::DeathReason::NONE);
// std::nullopt and 0 give different events, because the event also records whether a winner was
// passed.
DecodedPayload battle_end(std::optional<std::uint8_t> winner);
DecodedPayload minimap_vision(std::vector<krev_replays::analyzer::MinimapVision> entries);
DecodedPayload shot_kills(std::uint32_t avatar, std::vector<krev_replays::analyzer::ShotKill> kills);
DecodedPayload consumable_used(std::uint32_t entity, dovuzeruro::rpc::ConsumableType kind, float duration);
// An entity method call that the decoder did not interpret.
DecodedPayload unknown_method(std::uint32_t entity, std::string method);
}  // namespace ev

// A packet whose payload the fake decoder ignores; only its clock matters.
krev_replays::Packet packet_at(float clock);

}  // namespace bw_test
