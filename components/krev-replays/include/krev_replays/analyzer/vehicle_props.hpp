#pragma once
// The typed properties of a ship entity, and the captain skills a crew has learned.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dovuzeruro/rpc/constants.hpp"
#include "dovuzeruro/rpc/enums.hpp"
#include "dovuzeruro/rpc/ship_config.hpp"
#include "krev_core/game_version.hpp"
#include "krev_core/ids.hpp"
#include "krev_replays/packet.hpp"

namespace krev_replays::analyzer {

// The ship classes a captain's skills are learned for, in the order the crew property lists them.
enum class SkillShipClass : std::uint8_t { AirCarrier, Battleship, Cruiser, Destroyer, Submarine, Auxiliary };
inline constexpr std::size_t kSkillShipClassCount = 6;

struct VehicleProps {
  krev_core::GameParamId crew_params_id;  // 0 = none
  krev_core::GameParamId ship_params_id;
  float health = 0;
  float max_health = 0;
  std::uint16_t burning_flags = 0;                         // "burningFlags"; the low four bits are the fire sections
  std::optional<std::uint32_t> visibility_flags;           // "visibilityFlags"; not 0 means detected
  bool is_invisible = false;                               // "isInvisible"
  bool alive = true;                                       // "isAlive"
  std::int8_t team_id = 0;                                 // "teamId"
  std::optional<dovuzeruro::rpc::ShipConfig> ship_config;  // "shipConfig"; set once the configuration was seen
  std::array<std::vector<std::uint8_t>, kSkillShipClassCount> learned_skills;  // by SkillShipClass
  bool crew_in_adaptation = false;
  std::optional<dovuzeruro::rpc::WeaponType> selected_weapon;  // "selectedWeapon"
  std::optional<dovuzeruro::rpc::DepthState> buoyancy_state;   // "buoyancyState"
  float regen_pool = 0;                                        // "regenerationHealth": health repairs can restore
  std::optional<std::int32_t> highlight;                       // "highlight"
  std::uint16_t speed = 0;                                     // "serverSpeedRaw"
  std::vector<krev_core::GameParamId> modules;                 // fitted modules, hull first

  const std::vector<std::uint8_t>& skills_for(SkillShipClass ship_class) const {
    return learned_skills[static_cast<std::size_t>(ship_class)];
  }

  // Applies one named property; names and values it does not know change nothing.
  void apply_property(std::string_view name, const ArgValue& value, const krev_core::GameVersion& version,
                      const dovuzeruro::rpc::GameConstants& constants);
  // The defaults (ids 0, health 0, burning flags 0) with every property of the map applied.
  static VehicleProps from_properties(const PropertyMap& properties, const krev_core::GameVersion& version,
                                      const dovuzeruro::rpc::GameConstants& constants);
  static void apply_properties(VehicleProps& props, const PropertyMap& properties,
                               const krev_core::GameVersion& version, const dovuzeruro::rpc::GameConstants& constants);

  bool operator==(const VehicleProps&) const = default;
};

// A captain skill and the tier it sits at for each ship class (a small positive number).
struct CrewSkill {
  std::uint8_t skill_type = 0;
  std::string name;
  struct Tiers {
    std::uint8_t aircarrier = 0, auxiliary = 0, battleship = 0, cruiser = 0, destroyer = 0, submarine = 0;
    bool operator==(const Tiers&) const = default;
  } tier;
  bool operator==(const CrewSkill&) const = default;
};

// The skill table of a captain's crew parameter; implemented by the game-parameter layer.
class CrewSkillTable {
 public:
  virtual ~CrewSkillTable() = default;
  virtual const CrewSkill* skill_by_type(std::uint8_t skill_type) const = 0;
};

// The definitions of the listed skill ids that the crew defines, in list order, unknown ids left out;
// nothing when there is no crew table to resolve against.
std::optional<std::vector<CrewSkill>> resolve_learned_skills(std::span<const std::uint8_t> skill_ids,
                                                             const CrewSkillTable* crew);

}  // namespace krev_replays::analyzer
