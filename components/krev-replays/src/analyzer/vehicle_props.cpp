/*
 * Turns a vehicle's named, loosely typed property values into the typed fields of VehicleProps. A
 * full map goes through apply_properties, which hands each entry to apply_property;
 * from_properties does the same on a default-constructed object. A value that does not convert
 * leaves its field as it was, and a name with no branch is ignored. resolve_learned_skills stands
 * apart and looks skill ids up in a table.
 */
#include "krev_replays/analyzer/vehicle_props.hpp"

namespace krev_replays::analyzer {
namespace {

namespace rpc = dovuzeruro::rpc;

std::optional<std::uint32_t> u32(const ArgValue& v) { return v.as_u32_bits(); }

// Each key is applied on its own: a missing or non-integer `paramsId` does not stop the adaptation
// flag or the skills from being read.
void apply_crew(VehicleProps& props, const ArgValue& value) {
  const auto* dict = value.as_dict();
  if (dict == nullptr) return;
  if (const auto* id = dict->get("paramsId"); id != nullptr && id->as_u64()) {
    props.crew_params_id = krev_core::GameParamId(*id->as_u64());
  }
  if (const auto* adapting = dict->get("isInAdaptation"); adapting != nullptr && adapting->as_i64()) {
    props.crew_in_adaptation = *adapting->as_i64() != 0;
  }
  const auto* lists = dict->get("learnedSkills") ? dict->get("learnedSkills")->as_array() : nullptr;
  if (lists == nullptr) return;
  // Runs over the fixed class count, not the list's length, so no class keeps stale skills: with a
  // list of two, classes 0 and 1 are read, later ones are emptied, and entries beyond the count
  // are ignored.
  for (std::size_t c = 0; c < kSkillShipClassCount; ++c) {
    auto& out = props.learned_skills[c];
    out.clear();
    const auto* ids = c < lists->size() ? (*lists)[c].as_array() : nullptr;
    if (ids == nullptr) continue;
    for (const auto& id : *ids) {
      if (auto v = id.as_u32_bits()) out.push_back(static_cast<std::uint8_t>(*v));
    }
  }
}

void apply_config(VehicleProps& props, const ArgValue& value) {
  const auto bytes = value.as_bytes();
  if (!bytes) return;
  auto config = rpc::ShipConfig::from_bytes({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
  // Nothing has been written yet, so a blob that fails to parse leaves the earlier ship, modules
  // and config together.
  if (!config) return;
  props.ship_params_id = config->ship_params_id;
  // A config replaces the module list whole; without the clear, a second one would append to the
  // first's modules.
  props.modules.clear();
  for (auto unit : config->units) props.modules.emplace_back(unit);
  // Moved last, since the lines above still read from `config`.
  props.ship_config = std::move(*config);
}

}  // namespace

void VehicleProps::apply_property(std::string_view name, const ArgValue& value, const krev_core::GameVersion&,
                                  const rpc::GameConstants& constants) {
  if (name == "health") {
    if (auto v = value.as_f64()) health = static_cast<float>(*v);
  } else if (name == "maxHealth") {
    if (auto v = value.as_f64()) max_health = static_cast<float>(*v);
  } else if (name == "burningFlags") {
    if (auto v = u32(value)) burning_flags = static_cast<std::uint16_t>(*v);
  } else if (name == "visibilityFlags") {
    if (auto v = u32(value)) visibility_flags = *v;
  } else if (name == "isInvisible") {
    if (auto v = value.as_i64()) is_invisible = *v != 0;
  } else if (name == "isAlive") {
    if (auto v = value.as_i64()) alive = *v != 0;
  } else if (name == "teamId") {
    if (auto v = value.as_i64()) team_id = static_cast<std::int8_t>(*v);
  } else if (name == "selectedWeapon") {
    if (auto v = u32(value)) selected_weapon = rpc::WeaponType::from_id(*v, constants);
  } else if (name == "buoyancyState") {
    if (auto v = u32(value)) buoyancy_state = rpc::DepthState::from_id(*v, constants);
  } else if (name == "regenerationHealth") {
    if (auto v = value.as_f64()) regen_pool = static_cast<float>(*v);
  } else if (name == "highlight") {
    if (auto v = value.as_i64()) highlight = static_cast<std::int32_t>(*v);
  } else if (name == "serverSpeedRaw") {
    if (auto v = u32(value)) speed = static_cast<std::uint16_t>(*v);
  } else if (name == "crewModifiersCompactParams") {
    apply_crew(*this, value);
  } else if (name == "shipConfig") {
    apply_config(*this, value);
  }
}

VehicleProps VehicleProps::from_properties(const PropertyMap& properties, const krev_core::GameVersion& version,
                                           const rpc::GameConstants& constants) {
  VehicleProps props;
  apply_properties(props, properties, version, constants);
  return props;
}

void VehicleProps::apply_properties(VehicleProps& props, const PropertyMap& properties,
                                    const krev_core::GameVersion& version, const rpc::GameConstants& constants) {
  // No two names write the same field, so the map's order does not affect the result. Fields whose
  // names are absent keep their values, which lets a partial map act as an update.
  for (const auto& [name, value] : properties) props.apply_property(name, value, version, constants);
}

std::optional<std::vector<CrewSkill>> resolve_learned_skills(std::span<const std::uint8_t> skill_ids,
                                                             const CrewSkillTable* crew) {
  // No table gives nullopt, which callers can tell from an empty list, where the table was there
  // but no id matched.
  if (crew == nullptr) return std::nullopt;
  std::vector<CrewSkill> out;
  out.reserve(skill_ids.size());
  for (auto id : skill_ids) {
    // Ids the table lacks are dropped, so positions may not line up with `skill_ids`: three ids
    // with the middle one unknown give two skills.
    if (const auto* skill = crew->skill_by_type(id)) out.push_back(*skill);
  }
  return out;
}

}  // namespace krev_replays::analyzer
