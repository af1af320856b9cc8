#pragma once
// The typed battle events that the decoder makes of replay packets.

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dovuzeruro/rpc/enums.hpp"
#include "dovuzeruro/rpc/ribbon.hpp"
#include "krev_core/enum_table.hpp"
#include "krev_core/ids.hpp"
#include "krev_replays/analyzer/player_state.hpp"
#include "krev_replays/packet.hpp"

namespace krev_replays::analyzer {

using dovuzeruro::rpc::Vector2;
using krev_core::AvatarId;
using krev_core::EntityId;
using krev_core::GameParamId;

// "AvatarId(7)".
std::string debug_string(AvatarId id);

// A span of battle time.
struct GameDuration {
  std::uint64_t secs = 0;
  std::uint32_t nanos = 0;
  auto operator<=>(const GameDuration&) const = default;
};

struct ArtilleryShot {
  Vector3 pos;
  float pitch = 0;
  float speed = 0;
  Vector3 tar_pos;
  std::uint32_t shot_id = 0;
  float server_time_left = 0;
  float shooter_height = 0;
  float hit_distance = 0;
  std::uint16_t gun_barrel_id = 0;
  bool operator==(const ArtilleryShot&) const = default;
};

struct ArtillerySalvo {
  std::vector<ArtilleryShot> shots;
  std::uint64_t params_id = 0;
  std::uint32_t owner_id = 0;
  std::uint32_t salvo_id = 0;
  bool operator==(const ArtillerySalvo&) const = default;
};

struct TorpedoManeuver {
  float target_yaw = 0, change_time = 0, stop_time = 0, current_time = 0, yaw_speed = 0;
  Vector3 arm_pos, final_pos;
  bool operator==(const TorpedoManeuver&) const = default;
};

struct TorpedoAcoustic {
  float activation_time = 0, degradation_time = 0, speed_coef = 0, rotation_yaw = 0, vertical_speed = 0, target_yaw = 0,
        target_depth = 0;
  std::uint8_t modificators_level = 0;
  bool is_chasing_target = false;
  bool prediction_lost = false;
  bool operator==(const TorpedoAcoustic&) const = default;
};

struct TorpedoLaunch {
  std::uint64_t params_id = 0;
  std::uint64_t skin_id = 0;
  std::uint32_t owner_id = 0;
  std::uint32_t salvo_id = 0;
  std::uint32_t shot_id = 0;
  Vector3 pos, dir;
  bool armed = false;
  std::optional<TorpedoManeuver> maneuver;
  TorpedoAcoustic acoustic;  // all zero when the launch carries none
  bool operator==(const TorpedoLaunch&) const = default;
};

struct TerminalBallistics {
  Vector3 position, velocity;
  float material_angle = 0;
  bool detonator_activated = false;
  bool operator==(const TerminalBallistics&) const = default;
};

struct ShotKill {
  dovuzeruro::rpc::HitKind hit_type = dovuzeruro::rpc::HitKind::NO_HIT;
  // The server's verdict on a shell that hit a ship; the empty text when the kill does not carry one.
  dovuzeruro::rpc::ShellHitType shell_hit_type = dovuzeruro::rpc::ShellHitType::other("");
  TerminalBallistics terminal;
  std::uint32_t owner_id = 0;
  std::uint32_t shot_id = 0;
  Vector3 pos;
  bool operator==(const ShotKill&) const = default;
};

struct MinimapVision {
  EntityId vehicle_id;
  float x = 0;  // map plane, -1.5 .. 2.5
  float y = 0;
  float heading = 0;  // degrees, -180 .. 180
  bool no_position = false;
  bool lost = false;
  bool flag = false;  // bit 30 of the packed data
  bool operator==(const MinimapVision&) const = default;
};

struct SurfaceHydrophoneTarget {
  EntityId entity_id;
  Vector2 position;
  std::optional<std::uint8_t> zone_id;
  bool operator==(const SurfaceHydrophoneTarget&) const = default;
};

struct SubmarineHydrophoneTarget {
  std::uint64_t params_id = 0;
  EntityId entity_id;
  Vector3 position;
  float yaw = 0;
  float pitch = 0;
  bool operator==(const SubmarineHydrophoneTarget&) const = default;
};

struct DamageStatEntry {
  dovuzeruro::rpc::DamageStatWeapon weapon = dovuzeruro::rpc::DamageStatWeapon::DEFAULT;
  dovuzeruro::rpc::DamageStatCategory category = dovuzeruro::rpc::DamageStatCategory::ENEMY;
  std::int64_t count = 0;
  double amount = 0;
  bool operator==(const DamageStatEntry&) const = default;
};

struct DamageOnShip {
  std::uint32_t vehicle_id = 0;
  float damage = 0;
  bool operator==(const DamageOnShip&) const = default;
};

// The event kinds; DecodedPayload names each under the names the readers use.
namespace events {
struct EntityCreate {
  EntityId entity_id;
  std::string entity_type;
  Vector3 position;
  PropertyMap properties;
};
struct EntityEnter {
  EntityId entity_id;
};
struct EntityLeave {
  EntityId entity_id;
};
struct EntityProperty {
  EntityId entity_id;
  std::string property;
  ArgValue value;
};
struct NestedProperty {
  EntityId entity_id;
  std::string property;
  std::vector<PathElement> path;
  NestedUpdate update;
};
struct BasePlayerCreate {
  EntityId entity_id;
  PropertyMap properties;
};
struct CellPlayerCreate {
  EntityId entity_id;
  PropertyMap properties;
};
struct Position {
  EntityId entity_id;
  Vector3 position;  // x and z on the map plane, y up
  Vector3 rotation;  // the first is the yaw in radians
};
struct PlayerOrientation {
  EntityId entity_id;
  EntityId parent_id;
  Vector3 position;
  Vector3 rotation;
  // Set when the orientation is relative to a parent entity: the parent's own positions place the ship.
  bool skip = false;
};
struct EntityPositionUpdate {
  EntityId entity_id;
  Vector3 position;
};
struct BattleResults {
  std::vector<std::uint8_t> bytes;  // the results document (JSON)
  std::string_view text() const { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }
};
// The two player lists are read when first asked for; a call whose lists do not read is one the decoder would
// have refused, and its readers drop it whole.
struct ArenaStateReceived {
  std::uint64_t arena_id = 0;
  PlayerStates players;
  PlayerStates bots;
  // Why the players, else the bots, do not read; null when both do.
  const std::string* unreadable() const { return players.error() != nullptr ? players.error() : bots.error(); }
};
struct GameRoomStateChanged {
  std::vector<RawPlayerState> player_states;
};
struct NewPlayerSpawnedInBattle {
  PlayerStates players;
  PlayerStates bots;
  const std::string* unreadable() const { return players.error() != nullptr ? players.error() : bots.error(); }
};
struct ChatMessage {
  EntityId entity_id;
  std::uint64_t sender_id = 0;
  std::string channel;                     // "" when not valid UTF-8
  std::string text;                        // "" when not valid UTF-8
  std::optional<std::string> sender_info;  // only when sender_id is 0
};
struct Ribbon {
  dovuzeruro::rpc::Ribbon ribbon = dovuzeruro::rpc::RibbonKind::Plane;
  std::int8_t raw_id = 0;
};
struct DamageStat {
  std::vector<DamageStatEntry> entries;
};
struct VehicleDeath {
  EntityId victim;
  EntityId killer;
  dovuzeruro::rpc::DeathReason cause = dovuzeruro::rpc::DeathReason::NONE;
};
struct DamagesOnShip {
  EntityId entity_id;
  std::vector<DamageOnShip> damages;
};
struct ConsumableUsed {
  EntityId entity_id;
  dovuzeruro::rpc::ConsumableType consumable = dovuzeruro::rpc::ConsumableType::crashCrew;
  std::array<std::uint8_t, 16> detail{};  // the usage blob: form, type id, padding, f32, u64
  float duration = 0;                     // the work time in seconds
};
struct SyncGun {
  EntityId entity_id;
  std::uint32_t weapon = 0;
  std::uint32_t gun = 0;
  float yaw = 0;
  float pitch = 0;
};
struct SetAmmoForWeapon {
  EntityId entity_id;
  std::uint32_t weapon = 0;
  GameParamId ammo_params_id;
  bool flag = false;
};
struct ArtilleryShots {
  std::vector<ArtillerySalvo> salvos;
  AvatarId avatar_id;
};
struct Torpedoes {
  std::vector<TorpedoLaunch> torpedoes;
  AvatarId avatar_id;
};
struct TorpedoDirection {
  std::uint32_t owner_id = 0;
  std::uint32_t shot_id = 0;
  Vector3 position;
  float yaw = 0;
  float speed_factor = 1.0f;
};
struct ShotKills {
  std::vector<ShotKill> kills;
  AvatarId avatar_id;
};
struct MinimapVisionInfo {
  std::vector<MinimapVision> vehicles;
  ArgValue buildings;  // the call's second argument, kept as it came
};
struct DetectionBySurfaceHydrophone {
  bool detected = false;
};
struct SurfaceHydrophoneUpdate {
  std::vector<SurfaceHydrophoneTarget> targets;
  bool broadcast = false;
};
struct SurfaceHydrophoneRemoveTarget {
  EntityId entity_id;
};
struct HydrophoneCleared {};
struct SubmarineHydrophoneTargets {
  std::vector<SubmarineHydrophoneTarget> targets;
  std::optional<GameDuration> lifetime;
  EntityId source_id;
};
struct AddMinimapSquadron {
  std::uint64_t squadron_id = 0;
  std::uint32_t team = 0;  // the second argument
  GameParamId params_id;
  float x = 0, y = 0;
  EntityId entity_id;
};
struct UpdateMinimapSquadron {
  std::uint64_t squadron_id = 0;
  float x = 0, y = 0;
  EntityId entity_id;
};
struct RemoveMinimapSquadron {
  std::uint64_t squadron_id = 0;
  EntityId entity_id;
};
struct WardAdded {
  std::uint64_t ward_id = 0;
  Vector3 position;
  float radius = 0;         // the fourth argument
  std::uint32_t owner = 0;  // the sixth argument
  EntityId entity_id;
};
struct WardRemoved {
  std::uint64_t ward_id = 0;
  EntityId entity_id;
};
struct BattleEnd {
  std::optional<dovuzeruro::rpc::FinishType> finish_type;
  bool has_winner = false;
  std::uint8_t winner = 0;  // the game's signed team id; 128 and above mean none
};
// A method call the decoder does not interpret, or could not read and passed on.
struct EntityMethod {
  EntityId entity_id;
  std::string method;
  std::vector<ArgValue> args;
};
// A value that could not be interpreted; only with the strict flag.
struct Invalid {
  std::string method;
  std::string reason;
};
// Packet-level kinds that pass through unchanged.
using CameraMode = packets::CameraMode;
using CameraFreeLook = packets::CameraFreeLook;
using CruiseState = packets::CruiseState;
using Map = packets::Map;
struct ShipCracks {
  EntityId entity_id;
};
struct CommonCommand {
  EntityId entity_id;
};
struct CheckGamePing {
  std::uint64_t ping_id = 0;
};
struct ShootOnClient {
  EntityId entity_id;
  std::string method;  // shootOnClient or shootATBAGuns
};
struct UnknownPacket {
  std::uint32_t type_id = 0;
  std::vector<std::uint8_t> bytes;
};
}  // namespace events

// Every kind of decoded payload, in the order of the payload's variant; a kind's name is its type's name.
#define KREV_REPLAYS_DECODED_PAYLOAD_KINDS(X) \
  X(EntityCreate)                             \
  X(EntityEnter)                              \
  X(EntityLeave)                              \
  X(EntityProperty)                           \
  X(NestedProperty)                           \
  X(BasePlayerCreate)                         \
  X(CellPlayerCreate)                         \
  X(Position)                                 \
  X(PlayerOrientation)                        \
  X(EntityPositionUpdate)                     \
  X(BattleResults)                            \
  X(ArenaStateReceived)                       \
  X(GameRoomStateChanged)                     \
  X(NewPlayerSpawnedInBattle)                 \
  X(ChatMessage)                              \
  X(Ribbon)                                   \
  X(DamageStat)                               \
  X(VehicleDeath)                             \
  X(DamagesOnShip)                            \
  X(ConsumableUsed)                           \
  X(SyncGun)                                  \
  X(SetAmmoForWeapon)                         \
  X(ArtilleryShots)                           \
  X(Torpedoes)                                \
  X(TorpedoDirection)                         \
  X(ShotKills)                                \
  X(MinimapVisionInfo)                        \
  X(DetectionBySurfaceHydrophone)             \
  X(SurfaceHydrophoneUpdate)                  \
  X(SurfaceHydrophoneRemoveTarget)            \
  X(HydrophoneCleared)                        \
  X(SubmarineHydrophoneTargets)               \
  X(AddMinimapSquadron)                       \
  X(UpdateMinimapSquadron)                    \
  X(RemoveMinimapSquadron)                    \
  X(WardAdded)                                \
  X(WardRemoved)                              \
  X(BattleEnd)                                \
  X(EntityMethod)                             \
  X(Invalid)                                  \
  X(CameraMode)                               \
  X(CameraFreeLook)                           \
  X(CruiseState)                              \
  X(Map)                                      \
  X(ShipCracks)                               \
  X(CommonCommand)                            \
  X(CheckGamePing)                            \
  X(ShootOnClient)                            \
  X(UnknownPacket)

struct DecodedPayload {
#define KREV_REPLAYS_KIND_ALIAS(kind) using kind = events::kind;
  KREV_REPLAYS_DECODED_PAYLOAD_KINDS(KREV_REPLAYS_KIND_ALIAS)
#undef KREV_REPLAYS_KIND_ALIAS
  // Other names of some kinds.
  using PlayerPosition = events::PlayerOrientation;
  using ZonePosition = events::EntityPositionUpdate;
  using ArenaState = events::ArenaStateReceived;
  using Chat = events::ChatMessage;
  using GunSync = events::SyncGun;
  using AmmoForWeapon = events::SetAmmoForWeapon;
  using HydrophoneDetection = events::DetectionBySurfaceHydrophone;
  using SurfaceHydrophone = events::SurfaceHydrophoneUpdate;
  using SquadronAdded = events::AddMinimapSquadron;
  using SquadronUpdated = events::UpdateMinimapSquadron;
  using SquadronRemoved = events::RemoveMinimapSquadron;
  using GamePing = events::CheckGamePing;
  using GunShot = events::ShootOnClient;

#define KREV_REPLAYS_KIND_TYPE(kind) , kind
  using Variant = krev_core::VariantOfRest<void KREV_REPLAYS_DECODED_PAYLOAD_KINDS(KREV_REPLAYS_KIND_TYPE)>;
#undef KREV_REPLAYS_KIND_TYPE
  Variant value;

  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&value);
  }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
};

// The kind's name ("ArenaStateReceived").
std::string_view kind_name(const DecodedPayload& payload);

struct DecodedPacket {
  std::uint32_t packet_type = 0;
  float clock = 0;
  std::optional<EntityId> entity_id;
  DecodedPayload payload;
};

}  // namespace krev_replays::analyzer
