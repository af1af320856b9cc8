#pragma once
// The component types of the battle world. Markers are empty; their data lives in a companion component.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "dovuzeruro/rpc/enums.hpp"
#include "krev_battle_world/types.hpp"
#include "krev_replays/analyzer/decoded.hpp"
#include "krev_replays/analyzer/vehicle_props.hpp"

namespace krev_battle_world {

// Caps on lists whose growth an index from the replay drives; updates beyond them are dropped with a warning.
inline constexpr std::size_t kMaxSmokePoints = 4096;
inline constexpr std::size_t kMaxGuns = 64;

// The game entity id for which this world entity was spawned.
struct GameId {
  EntityId id{};
  friend bool operator==(const GameId&, const GameId&) = default;
};

// --- ships

struct Vehicle {
  friend bool operator==(const Vehicle&, const Vehicle&) = default;
};
// The ship's typed properties as last built or updated.
struct VehicleState {
  krev_replays::analyzer::VehicleProps props{};
  friend bool operator==(const VehicleState&, const VehicleState&) = default;
};
// The ship's captain (a crew parameter); null when the ship names none or the provider does not know it.
struct Captain {
  SharedParam param{};
  friend bool operator==(const Captain&, const Captain&) = default;
};
// The player sailing the ship; the same shared record as in BattlePlayers.
struct PlayerLink {
  SharedPlayer player{};
  friend bool operator==(const PlayerLink&, const PlayerLink&) = default;
};
struct Division {
  std::int64_t id = 0;     // the player's prebattle id, always above 0
  char32_t letter = U'A';  // 'A' for the team's lowest division id, then on; at most U+00FF
  friend bool operator==(const Division&, const Division&) = default;
};

// --- smoke screens and buildings

struct SmokeScreen {
  friend bool operator==(const SmokeScreen&, const SmokeScreen&) = default;
};
struct SmokeScreenState {
  std::vector<Vector3> points{};  // at creation the creation position alone; at most kMaxSmokePoints
  float radius = 0;
  Vector3 position{};  // the creation position
  friend bool operator==(const SmokeScreenState&, const SmokeScreenState&) = default;
};
struct Building {
  friend bool operator==(const Building&, const Building&) = default;
};
struct BuildingState {
  std::int64_t team_id = 0;
  GameParamId params_id{};
  Vector3 position{};
  bool is_alive = true;
  bool is_hidden = false;
  bool is_suppressed = false;
  friend bool operator==(const BuildingState&, const BuildingState&) = default;
};

// --- capture points and interactive zones

struct CapturePoint {
  friend bool operator==(const CapturePoint&, const CapturePoint&) = default;
};
// The default value is the placeholder of a slot without data (index set to the slot).
struct CapturePointData {
  std::optional<dovuzeruro::rpc::ControlPointType> control_point_type{};
  std::optional<Vector3> position{};  // y is 0 for points from the battle logic's state
  std::uint64_t index = 0;            // also the slot in CapturePointList
  std::int64_t team_id = 0;           // owner; negative: none
  std::int64_t invader_team = 0;      // negative: none
  std::array<double, 2> progress{};
  float radius = 0;
  bool has_invaders = false;
  bool both_inside = false;
  bool is_enabled = false;
  friend bool operator==(const CapturePointData&, const CapturePointData&) = default;
};
struct WeatherZone {
  friend bool operator==(const WeatherZone&, const WeatherZone&) = default;
};
struct WeatherZoneData {
  std::string name{};                   // matches battle-logic zones with interactive weather zones
  std::optional<EntityId> entity_id{};  // the bound interactive zone
  GameParamId params_id{};
  Vector3 position{};
  float radius = 0;
  friend bool operator==(const WeatherZoneData&, const WeatherZoneData&) = default;
};
// An interactive zone that is neither a weather zone nor a capture point.
struct BuffZone {
  friend bool operator==(const BuffZone&, const BuffZone&) = default;
};
struct BuffZoneData {
  std::optional<GameParamId> params_id{};
  std::int64_t team_id = -1;
  EntityId entity_id{};
  Vector3 position{};
  float radius = 0;
  bool is_enabled = false;
  friend bool operator==(const BuffZoneData&, const BuffZoneData&) = default;
};

// --- projectiles: one entity per salvo or torpedo, spawned with both components

struct Projectile {
  friend bool operator==(const Projectile&, const Projectile&) = default;
};
struct ProjectileArtillerySalvo {
  float spawn_clock = 0;
  AvatarId avatar_id{};
  krev_replays::analyzer::ArtillerySalvo salvo{};
  friend bool operator==(const ProjectileArtillerySalvo&, const ProjectileArtillerySalvo&) = default;
};

struct ProjectileTorpedo {
  float spawn_clock = 0;
  float update_clock = 0;  // the last course correction; spawn_clock at creation
  AvatarId avatar_id{};
  krev_replays::analyzer::TorpedoLaunch torpedo{};
  friend bool operator==(const ProjectileTorpedo&, const ProjectileTorpedo&) = default;
};

struct ProjectileState {
  using ArtillerySalvo = ProjectileArtillerySalvo;
  using Torpedo = ProjectileTorpedo;
  std::variant<ArtillerySalvo, Torpedo> value;
  friend bool operator==(const ProjectileState&, const ProjectileState&) = default;
};

// --- positions

struct Transform3d {
  Vector3 position{};  // x and z on the map plane, y the height
  Vector3 rotation{};  // element 0 is the yaw in radians
  float clock = 0;
  friend bool operator==(const Transform3d&, const Transform3d&) = default;
};
struct MinimapPlacement {
  std::optional<std::uint32_t> visibility_flags{};
  float x = 0;  // minimap units
  float y = 0;
  float heading = 0;  // degrees, -180 to below 180
  float clock = 0;
  bool seen = false;  // this update carried a current position
  bool is_invisible = false;
  friend bool operator==(const MinimapPlacement&, const MinimapPlacement&) = default;
};

// --- vehicle state

// The weapon of an ammunition choice, from the game's weapon number.
class AmmoWeapon {
 public:
  enum class Kind : std::uint8_t { Artillery, Atba, Torpedo, Airplanes, DepthCharges, Unknown };

  constexpr AmmoWeapon(Kind kind) : kind_(kind) {}  // NOLINT(google-explicit-constructor)
  // 0 Artillery, 1 Atba, 2 Torpedo, 3 Airplanes, 6 DepthCharges; every other number is Unknown with it.
  static constexpr AmmoWeapon from_number(std::uint32_t number) {
    switch (number) {
      case 0: return Kind::Artillery;
      case 1: return Kind::Atba;
      case 2: return Kind::Torpedo;
      case 3: return Kind::Airplanes;
      case 6: return Kind::DepthCharges;
      default: return AmmoWeapon(Kind::Unknown, number);
    }
  }
  constexpr Kind kind() const { return kind_; }
  // The carried number of an Unknown weapon; 0 for the others.
  constexpr std::uint32_t unknown_number() const { return number_; }
  friend constexpr bool operator==(const AmmoWeapon&, const AmmoWeapon&) = default;

 private:
  constexpr AmmoWeapon(Kind kind, std::uint32_t number) : kind_(kind), number_(number) {}
  Kind kind_{};
  std::uint32_t number_ = 0;
};

struct AmmoWeaponHash {
  std::size_t operator()(const AmmoWeapon& w) const noexcept {
    return (std::size_t{w.unknown_number()} << 8) | static_cast<std::size_t>(w.kind());
  }
};

struct Aim {
  std::vector<float> gun_yaws{};      // per main-battery gun index; at most kMaxGuns
  std::optional<float> target_yaw{};  // radians, -pi up to but not including pi
  std::unordered_map<AmmoWeapon, GameParamId, AmmoWeaponHash> ammo{};
  friend bool operator==(const Aim&, const Aim&) = default;
};

// --- consumables

// One observed use of a consumable.
struct ConsumableUse {
  dovuzeruro::rpc::ConsumableType kind = dovuzeruro::rpc::ConsumableType::crashCrew;
  std::array<std::uint8_t, 16> detail{};  // carried unchanged from the event
  float clock = 0;                        // start of the use
  float duration = 0;                     // its work time in seconds
  friend bool operator==(const ConsumableUse&, const ConsumableUse&) = default;
};
using ConsumableActivation = ConsumableUse;

// One consumable slot of a ship's inventory, as the seeding fills it; the ingest counts uses against it.
struct ConsumableSlot {
  std::string consumable_type_name{};
  std::string ability_name{};
  dovuzeruro::rpc::ConsumableType kind = dovuzeruro::rpc::ConsumableType::crashCrew;
  std::optional<std::uint32_t> max_charges{};  // none: unlimited
  std::optional<float> regeneration_hp_speed{};
  std::optional<float> regeneration_hp_speed_units{};
  std::optional<float> active_until{};  // until the first use: none
  std::uint32_t used = 0;               // saturates
  float work_time = 0;                  // seconds
  float reload_time = 0;                // seconds
  std::uint8_t slot_index = 0;
  friend bool operator==(const ConsumableSlot&, const ConsumableSlot&) = default;
};
using ConsumableEntry = ConsumableSlot;

struct Consumables {
  std::vector<ConsumableUse> uses{};    // in arrival order
  std::vector<ConsumableSlot> slots{};  // the inventory, in slot order
  friend bool operator==(const Consumables&, const Consumables&) = default;
};

// --- aviation and wards (these entities carry no GameId)

struct Plane {
  friend bool operator==(const Plane&, const Plane&) = default;
};
struct PlaneState {
  std::uint64_t squadron_id = 0;
  std::uint64_t team_id = 0;  // compared with the world's perspective filter on removal
  GameParamId params_id{};
  float x = 0;
  float y = 0;
  EntityId entity_id{};  // the entity the squadron was announced on
  float clock = 0;       // the latest add or update
  friend bool operator==(const PlaneState&, const PlaneState&) = default;
};
struct Ward {
  friend bool operator==(const Ward&, const Ward&) = default;
};
struct WardState {
  std::uint64_t ward_id = 0;
  Vector3 position{};
  float radius = 0;
  std::uint32_t owner_id = 0;
  friend bool operator==(const WardState&, const WardState&) = default;
};

// Every component type, with its name, in one list (tests and digests walk it).
#define KREV_BATTLE_WORLD_COMPONENTS(X) \
  X(GameId)                             \
  X(Vehicle)                            \
  X(VehicleState)                       \
  X(Captain)                            \
  X(PlayerLink)                         \
  X(Division)                           \
  X(SmokeScreen)                        \
  X(SmokeScreenState)                   \
  X(Building)                           \
  X(BuildingState)                      \
  X(CapturePoint)                       \
  X(CapturePointData)                   \
  X(WeatherZone)                        \
  X(WeatherZoneData)                    \
  X(BuffZone)                           \
  X(BuffZoneData)                       \
  X(Projectile)                         \
  X(ProjectileState)                    \
  X(Transform3d)                        \
  X(MinimapPlacement)                   \
  X(Aim)                                \
  X(Consumables)                        \
  X(Plane)                              \
  X(PlaneState)                         \
  X(Ward)                               \
  X(WardState)

}  // namespace krev_battle_world
