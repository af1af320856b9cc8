// The map's top layers: the reach and icons of running consumables, and the range circles of ships.

#include <algorithm>
#include <string_view>

#include "dovuzeruro/game_params/items.hpp"
#include "fmt/format.h"
#include "krev_core/saturating_cast.hpp"
#include "krev_replay_insights/player_build/resolver.hpp"
#include "renderer/frame_context.hpp"
#include "renderer/world_access.hpp"

namespace krev_minimap_renderer::detail {

namespace {

using dovuzeruro::rpc::ConsumableType;
using K = dovuzeruro::rpc::ConsumableTypeKind;

// Used when the ship's own ability parameter is not known.
std::optional<std::string_view> default_icon(const ConsumableType& consumable) {
  // Several kinds share an icon, and a kind that is unrecognised or not listed gives no icon, in
  // which case the caller adds none.
  const auto kind = consumable.known();
  if (!kind) return std::nullopt;
  switch (*kind) {
    case K::crashCrew: return "PCY001_CrashCrew";
    case K::scout: return "PCY005_Spotter";
    case K::airDefenseDisp: return "PCY003_AirDefenseDisp";
    case K::speedBoosters: return "PCY007_SpeedBooster";
    case K::artilleryBoosters: return "PCY021_ArtilleryBooster";
    case K::smokeGenerator: return "PCY006_SmokeGenerator";
    case K::regenCrew: return "PCY002_RegenCrew";
    case K::fighter: return "PCY004_Fighter";
    case K::sonar: return "PCY008_SonarSearch";
    case K::torpedoReloader: return "PCY017_TorpedoReloader";
    case K::rls: return "PCY019_RLSSearch";
    case K::callFighters: return "PCY004_Fighter";
    case K::regenerateHealth: return "PCY002_RegenCrew";
    case K::hydrophone: return "PCY045_Hydrophone";
    case K::fastRudders: return "PCY046_FastDeepRudders";
    case K::submarineLocator: return "PCY048_SubmarineLocator";
    default: return std::nullopt;
  }
}

// Detection kinds get their own hue per side so overlapping areas can be told apart. An
// unrecognised consumable is treated as Special, which lands in the default branch with the plain
// ally or enemy colour.
Rgb consumable_colour(const ConsumableType& consumable, bool friendly) {
  switch (consumable.known().value_or(K::Special)) {
    case K::sonar: return friendly ? Rgb{40, 180, 170} : Rgb{200, 90, 30};
    case K::rls: return friendly ? Rgb{40, 80, 200} : Rgb{180, 40, 50};
    case K::hydrophone: return friendly ? Rgb{70, 110, 180} : Rgb{170, 70, 50};
    case K::submarineLocator: return friendly ? Rgb{60, 60, 190} : Rgb{160, 30, 60};
    default: return friendly ? kAllyColour : kEnemyColour;
  }
}

std::uint8_t consumable_style(const ConsumableType& consumable) {
  switch (consumable.known().value_or(K::Special)) {
    case K::sonar:
    case K::hydrophone: return 1;
    case K::rls: return 0;
    default: return 2;
  }
}

// These kinds let consumable_layer draw a ship that is not currently seen on the minimap. The
// submarine locator is not among them, although it has its own colour.
bool is_detection(const ConsumableType& consumable) {
  return consumable == K::sonar || consumable == K::rls || consumable == K::hydrophone;
}

// The ship's parameter when the provider knows it as a ship.
const gp::Vehicle* ship_vehicle(const Frame& f, EntityId id, const gp::Param** param_out = nullptr) {
  // param_out is written only when the ship has a parameter id. It can then hold a parameter that
  // is not a ship, or null, so callers should rely on it only when the returned vehicle is
  // non-null.
  const auto id_entry = f.r.ship_param_ids.find(id);
  if (id_entry == f.r.ship_param_ids.end()) return nullptr;
  const gp::Param* param = f.param(id_entry->second.value());
  if (param_out != nullptr) *param_out = param;
  return param != nullptr ? std::get_if<gp::Vehicle>(&param->data) : nullptr;
}

// The ranges of the ship's fitted hull (the first fitted module).
gp::ShipRanges ranges_of(const Frame& f, EntityId id, const gp::Vehicle& ship) {
  std::optional<std::string_view> hull;
  // Without vehicle data, fitted modules or a known module parameter, the hull stays empty and
  // ship_ranges is called without a hull name.
  if (const auto* props = f.world.vehicle(id); props != nullptr && !props->modules.empty()) {
    if (const gp::Param* module = f.param(props->modules.front().value())) hull = module->name;
  }
  return gp::ship_ranges(ship, f.r.game_params.get(), hull);
}

// Finds the reach in metres from the most specific source first: the ship's own ability variant,
// then the recorded range, then the ship's radar or sonar range. Each failed look-up falls through
// to the next source, and an empty result means no area is drawn.
std::optional<float> consumable_reach(const Frame& f, EntityId id, const ConsumableType& consumable) {
  const ConsumableKey key{id, consumable};
  if (auto slot = f.r.consumable_slots.find(key); slot != f.r.consumable_slots.end() && f.r.game_params) {
    if (const gp::Ability* ability = ability_by_name(*f.r.game_params, slot->second.first)) {
      if (auto variant = ability->categories.find(slot->second.second); variant != ability->categories.end()) {
        // The wave radius is taken as metres already, while dist_ship is in map units of 30
        // metres: 100 becomes 3000. The hydrophone radius wins when both are set.
        if (variant->second.hydrophone_wave_radius) return *variant->second.hydrophone_wave_radius;
        if (variant->second.dist_ship) return *variant->second.dist_ship * 30.0F;
      }
    }
  }
  if (auto range = lookup(f.r.consumable_ranges, key)) return range;
  // Only sonar and radar have a matching range on the ship itself; other kinds end without a
  // reach.
  if (consumable == K::sonar || consumable == K::rls) {
    if (const gp::Vehicle* ship = ship_vehicle(f, id)) {
      const gp::ShipRanges ranges = ranges_of(f, id, *ship);
      return consumable == K::rls ? ranges.radar_range : ranges.sonar_range;
    }
  }
  return std::nullopt;
}

}  // namespace

void consumable_layer(Frame& f, const std::unordered_map<EntityId, bw::MinimapPlacement>& placements) {
  const auto activations = f.world.consumable_activations();
  std::vector<EntityId> ships;
  for (const auto& entry : activations) ships.push_back(entry.first);
  // Sorting by id gives the ships a fixed draw order that does not depend on how the activations
  // are stored.
  std::ranges::sort(ships);

  for (EntityId id : ships) {
    if (f.sunk_by_now(id)) continue;
    const auto& uses = activations.at(id);
    auto active = [&](const bw::ConsumableActivationRecord& a) {
      // The end is exclusive: a use that starts at 50 and lasts 20 is active from 50 up to, but
      // not including, 70.
      return a.start <= f.clock && f.clock < a.start + a.duration;
    };
    const bool detecting = std::ranges::any_of(
        uses, [&](const bw::ConsumableActivationRecord& a) { return active(a) && is_detection(a.consumable); });
    const auto placement = placements.find(id);
    // A ship is drawn when the minimap shows it as seen or when it runs a detection consumable, so
    // those areas stay visible for ships that are out of sight. It still needs a position below.
    if (!detecting && !(placement != placements.end() && placement->second.seen)) continue;
    const auto pos = f.current_position(id);
    if (!pos) continue;
    const auto relation = lookup(f.r.relations, id);
    // Relations 0 and 1 are friendly; a ship without a relation is not.
    const bool friendly = relation && *relation <= 1;
    const auto* props = f.world.vehicle(id);
    const bool has_health_bar = f.r.options.show_hp_bars && props != nullptr && props->max_health > 0;

    std::vector<std::string> icons;
    for (const auto& use : uses) {
      if (!active(use)) continue;
      // The name recorded for this ship and consumable takes precedence over the default icon.
      // With neither, the icon is left out, but the reach can still be drawn.
      if (auto name = lookup(f.r.consumable_param_names, ConsumableKey{id, use.consumable})) {
        icons.push_back(std::move(*name));
      } else if (auto fallback = default_icon(use.consumable)) {
        icons.emplace_back(*fallback);
      }
      // Fighters circle the ship on their own; their reach is not an area.
      if (use.consumable == K::fighter || use.consumable == K::callFighters) continue;
      const auto metres = consumable_reach(f, id, use.consumable);
      if (!metres) continue;
      // Metres become map units at 30 metres each, then a share of the map's width, then pixels on
      // a 768-pixel map. With a space of 1600, 12000 metres is 400 units, a quarter of the map, or
      // 192 pixels. The saturating cast below keeps oversized values within the integer range.
      const float pixels = *metres / 30.0F / static_cast<float>(f.space) * 768.0F;
      f.out.emplace_back(
          DrawCommand::ConsumableRange{*pos, id.value(), krev_core::saturating_cast<std::int32_t>(pixels), 0.15F,
                                       consumable_colour(use.consumable, friendly), consumable_style(use.consumable)});
    }
    // Each ship gets one command holding all its active icons, appended after its ranges so that
    // it comes later in the list.
    if (!icons.empty()) {
      f.out.emplace_back(DrawCommand::ConsumableIcons{std::move(icons), *pos, id.value(), friendly, has_health_bar});
    }
  }
}

namespace {

struct RangeKind {
  Rgb colour;
  float alpha;
  bool dashed;
};
// Indexed by the circle kind: detection, main battery, secondary, torpedo, radar, sonar. The
// values and selected arrays in range_circles use the same order, so a new or moved kind must
// change in all three places and in the loop's bound.
constexpr RangeKind kRangeKinds[] = {
    {{135, 206, 235}, 0.6F, true}, {{180, 180, 180}, 0.5F, false}, {{255, 165, 0}, 0.5F, false},
    {{0, 200, 200}, 0.5F, false},  {{255, 255, 100}, 0.5F, false}, {{100, 255, 100}, 0.5F, false},
};

// The three modifiers that stretch the drawn ranges, from the ship's resolved build.
struct RangeFactors {
  // A factor of 1 leaves the range as it is.
  float detection = 1, main_battery = 1, secondary = 1;
};

// Rebuilds the ship's inventory from its modules, upgrades, captain, skills and other fitted
// items, then reads the three multipliers from its totals. If the vehicle data, species, provider
// or inventory is missing, the neutral factors are returned and the base ranges are drawn.
RangeFactors range_factors(const Frame& f, EntityId id, const gp::Param& param) {
  RangeFactors factors;
  const auto* props = f.world.vehicle(id);
  const gp::Species* species = param.species ? param.species->known() : nullptr;
  if (props == nullptr || species == nullptr || !f.r.game_params) return factors;
  using krev_replays::analyzer::SkillShipClass;
  // Static so that the pointer below stays valid; it also serves as the skill list for species
  // outside the switch.
  static const std::vector<std::uint8_t> kNoSkills;
  const std::vector<std::uint8_t>* skills = &kNoSkills;
  // Skills are kept per ship class, so only the list matching this ship's species may count
  // towards its modifiers.
  switch (*species) {
    case gp::Species::AirCarrier: skills = &props->skills_for(SkillShipClass::AirCarrier); break;
    case gp::Species::Battleship: skills = &props->skills_for(SkillShipClass::Battleship); break;
    case gp::Species::Cruiser: skills = &props->skills_for(SkillShipClass::Cruiser); break;
    case gp::Species::Destroyer: skills = &props->skills_for(SkillShipClass::Destroyer); break;
    case gp::Species::Submarine: skills = &props->skills_for(SkillShipClass::Submarine); break;
    case gp::Species::Auxiliary: skills = &props->skills_for(SkillShipClass::Auxiliary); break;
    default: break;
  }
  const auto ids = [](const auto& raw) {
    std::vector<gp::GameParamId> out;
    out.reserve(raw.size());
    for (const auto value : raw) out.push_back(gp::GameParamId{static_cast<std::uint64_t>(value)});
    return out;
  };
  std::vector<gp::GameParamId> units;
  for (const auto& module : props->modules) units.push_back(gp::GameParamId{module.value()});
  // A ship without a recorded configuration is resolved with an empty default one, so its modules,
  // captain and skills still count.
  const auto config = props->ship_config.value_or(dovuzeruro::rpc::ShipConfig{});
  std::optional<gp::GameParamId> captain;
  // A crew id of 0 means no captain, which is passed on as an empty optional instead of as an id
  // to look up.
  if (props->crew_params_id.value() != 0) captain = gp::GameParamId{props->crew_params_id.value()};
  const auto inventory = krev_replay_insights::player_build::build_inventory_from_facts(
      *f.r.game_params, param.id, units, ids(config.modernization), captain, *skills, ids(config.exteriors),
      ids(config.abilities), *species);
  if (!inventory) return factors;
  const auto& multipliers = inventory->modifier_totals.multipliers;
  auto factor = [&](std::string_view name) {
    auto it = multipliers.find(std::string(name));
    // A modifier that the build does not touch is absent from the map and must act as 1; a 0 here
    // would collapse the circle.
    return it == multipliers.end() ? 1.0F : it->second;
  };
  factors.detection = factor("visibilityDistCoeff");
  factors.main_battery = factor("GMMaxDist");
  factors.secondary = factor("GSMaxDist");
  return factors;
}

}  // namespace

// Draws up to six circles per ship that is afloat, placed, named and known to the provider. A
// filter, when set, decides the kinds for each ship, including the recording player's own; without
// one only that own ship gets circles.
void range_circles(Frame& f, const std::vector<EntityId>& ships) {
  for (EntityId id : ships) {
    if (f.sunk_by_now(id)) continue;
    const auto pos = f.current_position(id);
    if (!pos) continue;
    const auto name = f.r.player_names.find(id);
    if (name == f.r.player_names.end()) continue;
    // An absent relation compares unequal to 0, so an unknown ship is never taken for the
    // recording player's own.
    const bool own = lookup(f.r.relations, id) == 0U;
    const gp::Param* param = nullptr;
    // A non-null ship implies that param was set too, which the dereference for range_factors
    // below relies on.
    const gp::Vehicle* ship = ship_vehicle(f, id, &param);
    if (ship == nullptr) continue;

    RangeVisibility shown;
    // Both the optional and the callable inside it are tested, because calling an empty function
    // would throw. An empty answer hides the ship altogether.
    if (f.r.options.range_filter && *f.r.options.range_filter) {
      const auto answer = (*f.r.options.range_filter)(id);
      if (!answer) continue;
      shown = *answer;
    } else if (own) {
      shown = {true, true, true, true, true, true};
    } else {
      continue;
    }
    const gp::ShipRanges ranges = ranges_of(f, id, *ship);
    const RangeFactors factors = range_factors(f, id, *param);
    // A range the ship lacks stays empty, so its circle is skipped. Only the first three ranges
    // are scaled; torpedo, radar and sonar keep their base values.
    const auto scaled = [](std::optional<float> v, float factor) { return v ? std::optional(*v * factor) : v; };
    // Kilometres for detection, metres for the others.
    const std::optional<float> values[] = {scaled(ranges.detection_km, factors.detection),
                                           scaled(ranges.main_battery_m, factors.main_battery),
                                           scaled(ranges.secondary_battery_m, factors.secondary),
                                           ranges.torpedo_range,
                                           ranges.radar_range,
                                           ranges.sonar_range};
    const bool selected[] = {shown.detection, shown.main_battery, shown.secondary,
                             shown.torpedo,   shown.radar,        shown.hydro};
    const auto space = static_cast<float>(f.space);
    for (std::uint8_t kind = 0; kind < 6; ++kind) {
      if (!selected[kind] || !values[kind]) continue;
      // Kind 0 is held in kilometres, so it is converted here for the radius, while the other
      // kinds are converted for the label. A detection range of 12.5 gives 12500 metres and "12.5
      // km"; a gun range of 9200 gives "9.2 km".
      const float metres = kind == 0 ? *values[kind] * 1000.0F : *values[kind];
      const float km = kind == 0 ? *values[kind] : *values[kind] / 1000.0F;
      DrawCommand::RangeCircle circle;
      circle.player_name = name->second;
      circle.label = fmt::format("{:.1f} km", km);
      circle.centre = *pos;
      circle.entity_id = id.value();
      // Uses the same scale as the consumable areas but keeps the fraction: 12500 metres on a
      // space of 1600 gives a radius of 200 pixels.
      circle.radius = metres / 30.0F / space * 768.0F;
      circle.alpha = kRangeKinds[kind].alpha;
      circle.dashed = kRangeKinds[kind].dashed;
      circle.is_self = own;
      circle.kind = kind;
      circle.colour = kRangeKinds[kind].colour;
      f.out.emplace_back(std::move(circle));
    }
  }
}

}  // namespace krev_minimap_renderer::detail
