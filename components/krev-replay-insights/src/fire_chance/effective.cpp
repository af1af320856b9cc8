/*
 * Gathers what the fire-chance analysis needs from one battle report and the game parameters, then
 * runs it. build_fire_chance_input resolves the recording player's build and ammo names, then
 * makes one target for each other player whose build, hull, burn nodes and model path resolve. A
 * failure on the recording player's side ends the work with an error, while a failure on a
 * target's side only raises a counter and skips that target. effective_fire_chance_with turns the
 * targets into section requests, has an injected resolver answer them and hands everything to
 * analyze_fire_chance in a context that points at its own locals. effective_fire_chance is the
 * same path with resolve_fire_sections as the resolver.
 */
#include "krev_replay_insights/fire_chance/effective.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "dovuzeruro/game_params/crew_skills.hpp"
#include "dovuzeruro/game_params/helpers.hpp"
#include "krev_battle_world/report/battle_report.hpp"
#include "krev_core/logging.hpp"
#include "krev_replay_insights/player_build/seed.hpp"

namespace krev_replay_insights::fire_chance {
namespace {

namespace gp = dovuzeruro::game_params;

constexpr std::string_view kLogTarget = "krev_replay_insights::fire_chance::sections";

std::shared_ptr<spdlog::logger> logger() { return krev_core::logging::get(kLogTarget); }

// Folds only the letters A to Z, so the result does not depend on a locale and other bytes must
// match exactly. "_HULL" equals "_Hull", while "_Hull1" fails on length before a character is
// compared.
bool equals_ascii_case_insensitive(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::ranges::equal(a, b, {}, lower, lower);
}

// The views borrow the keys of the table, so the table must outlive the result and must not lose
// entries while it is in use.
template <class Table>
std::vector<std::string_view> keys_of(const Table& table) {
  std::vector<std::string_view> keys;
  keys.reserve(table.size());
  for (const auto& [key, value] : table) keys.emplace_back(key);
  return keys;
}

// The default upgrade_kind is only a filler: the kinds raised without naming one have texts in
// to_string that do not print it.
FireChanceInputError input_error(FireChanceInputError::Kind kind, std::string ship = {},
                                 UpgradeKind upgrade_kind = UpgradeKind::Artillery, std::string upgrade = {}) {
  return FireChanceInputError{kind, std::move(ship), upgrade_kind, std::move(upgrade)};
}

// Whether section 2 of the target burns on its own: a learned skill of the "DefenceFireProbability"
// kind merges it into section 1.
MiddleSplit middle_split_of(const player_build::BuildInventory& build) {
  // A build without a captain, with a captain that is not a Crew, or with no learned skills at all
  // gives Unknown. An empty skill list is not read as proof of a separate section.
  const auto* crew = build.captain ? std::get_if<gp::Crew>(&build.captain->data) : nullptr;
  if (crew == nullptr || build.captain_skills.empty()) return MiddleSplit::Unknown;
  // The order of the ids matters. A matching skill returns Merged at once, even if a later id
  // could not be resolved, but an unresolvable id that comes first returns Unknown. With ids {3,
  // 7} and no entry for 3, the result is Unknown whatever 7 is.
  for (const std::uint8_t id : build.captain_skills) {
    if (!crew->skills) return MiddleSplit::Unknown;
    const auto skill = std::ranges::find(*crew->skills, std::uint32_t{id}, &gp::CrewSkill::skill_type);
    if (skill == crew->skills->end()) return MiddleSplit::Unknown;
    if (gp::CrewSkillKind::from_name(skill->internal_name, skill->skill_type).known() ==
        gp::KnownCrewSkill::DefenceFireProbability)
      return MiddleSplit::Merged;
  }
  // Reached only when every learned id was found and none was of the merging kind, so Separate is
  // a positive finding and not a fallback.
  return MiddleSplit::Separate;
}

}  // namespace

// These strings serve two purposes: they appear in error messages, and select_upgrade compares
// them with the uc_type of installed units. Rewording them for display would stop the equipped
// modules from matching.
std::string_view upgrade_kind_text(UpgradeKind kind) { return kind == UpgradeKind::Hull ? "_Hull" : "_Artillery"; }

std::string FireChanceInputError::to_string() const {
  const std::string_view part = upgrade_kind_text(upgrade_kind);
  switch (kind) {
    case Kind::NoVehicleEntity:
      return "the recording player has no vehicle entity, so there is nothing to attribute hits to";
    case Kind::BuildUnresolved: return "the recording player's build did not resolve from GameParams";
    case Kind::NotAVehicle: return fmt::format("{} is not a vehicle in this build's GameParams", ship);
    case Kind::NoComponents: return fmt::format("{} carries no extracted TTX components, so no battery resolves", ship);
    case Kind::NoUpgrade: return fmt::format("{} has no {} upgrade at all, so it carries no main battery", ship, part);
    case Kind::AmbiguousModule:
      return fmt::format("{} has no equipped {} module and more than one to choose from", ship, part);
    case Kind::NoComponentEntry:
      return fmt::format("{}: {} upgrade {} has no TTX component entry", ship, part, upgrade);
    case Kind::EmptyAmmoList: return fmt::format("{}: {} upgrade {} carries an empty ammoList", ship, part, upgrade);
    // For this kind the upgrade field carries the hull name, and the text prints the ship twice.
    case Kind::NoSecondaryComponent:
      return fmt::format("{}: hull {} names no ATBA component, but {} carries secondary ammo elsewhere", ship, upgrade,
                         ship);
  }
  return {};
}

// Picks a module name in two steps: the first installed unit of the wanted kind wins, and
// otherwise a table with exactly one key supplies it. If neither applies, the flag tells the two
// failures apart: keys {A, B} give no name and true, an empty table gives no name and false.
// Callers that report errors map these to AmbiguousModule and NoUpgrade.
UpgradeChoice select_upgrade(std::span<const SharedParam> installed, std::span<const std::string_view> table_keys,
                             UpgradeKind kind) {
  // The installed unit's name is returned without a check against table_keys, so a caller must
  // still expect its own table lookup to miss.
  for (const SharedParam& param : installed) {
    const auto* unit = param ? std::get_if<gp::Unit>(&param->data) : nullptr;
    if (unit != nullptr && unit->uc_type && equals_ascii_case_insensitive(*unit->uc_type, upgrade_kind_text(kind)))
      return {param->name, false};
  }
  if (table_keys.size() == 1) return {std::string(table_keys.front()), false};
  return {std::nullopt, table_keys.size() >= 2};
}

// Lists the ammo of all guns in the order first seen, without repeats: two guns that both carry
// {X, Y} give {X, Y}. A null component is an accepted argument and becomes NoComponentEntry, which
// lets callers pass on a failed table lookup directly.
std::expected<std::vector<std::string>, FireChanceInputError> collect_ammo_names(const gp::GunGroup* component,
                                                                                 std::string_view ship,
                                                                                 UpgradeKind kind,
                                                                                 std::string_view upgrade) {
  using Kind = FireChanceInputError::Kind;
  if (component == nullptr)
    return std::unexpected(input_error(Kind::NoComponentEntry, std::string(ship), kind, std::string(upgrade)));
  std::vector<std::string> names;
  for (const gp::Gun& gun : component->guns) {
    for (const std::string& name : gun.ammo) {
      if (std::ranges::find(names, name) == names.end()) names.push_back(name);
    }
  }
  // Because an empty list is turned into an error here, a successful result has at least one name.
  if (names.empty())
    return std::unexpected(input_error(Kind::EmptyAmmoList, std::string(ship), kind, std::string(upgrade)));
  return names;
}

// Tells "has no secondaries" apart from "could not be resolved". A component entry for the hull
// decides the matter when there is one, including an EmptyAmmoList error if it holds no ammo.
std::expected<std::vector<std::string>, FireChanceInputError> secondary_ammo_names(const gp::Vehicle& ship_data,
                                                                                   std::string_view ship,
                                                                                   std::string_view hull) {
  if (ship_data.ttx_components) {
    const auto& secondaries = ship_data.ttx_components->secondaries;
    if (const auto found = secondaries.find(std::string(hull)); found != secondaries.end())
      return collect_ammo_names(&found->second, ship, UpgradeKind::Hull, hull);
  }
  // Success with an empty list needs config_data to be present and to list no secondary ammo.
  // Without config_data the absence cannot be confirmed, so the call falls through to the error.
  if (ship_data.config_data && ship_data.config_data->secondary_battery_ammo.empty()) return std::vector<std::string>{};
  return std::unexpected(input_error(FireChanceInputError::Kind::NoSecondaryComponent, std::string(ship),
                                     UpgradeKind::Hull, std::string(hull)));
}

std::expected<FireChanceInput, FireChanceInputError> build_fire_chance_input(const BattleReport& report,
                                                                             const GameParamLookup& game_data) {
  using Kind = FireChanceInputError::Kind;
  // A report without a self player and a self player without a battle summary both end up as null
  // here and give the same error.
  const auto* self = report.self_player ? krev_battle_world::report::battle_summary(*report.self_player) : nullptr;
  if (self == nullptr) return std::unexpected(input_error(Kind::NoVehicleEntity));
  auto attacker = player_build::build_inventory_for_vehicle(*report.self_player, game_data);
  if (!attacker) return std::unexpected(input_error(Kind::BuildUnresolved));
  const std::string ship = attacker->ship ? attacker->ship->name : std::string();
  const auto* vehicle = attacker->ship ? std::get_if<gp::Vehicle>(&attacker->ship->data) : nullptr;
  if (vehicle == nullptr) return std::unexpected(input_error(Kind::NotAVehicle, ship));
  if (!vehicle->ttx_components) return std::unexpected(input_error(Kind::NoComponents, ship));
  const gp::TtxComponents& components = *vehicle->ttx_components;

  // Wraps select_upgrade for the recording player's ship and turns a missing name into the
  // matching error. It reads attacker->units by reference, so attacker must stay intact until the
  // last call of this lambda.
  const auto choose = [&](const auto& table, UpgradeKind kind) -> std::expected<std::string, FireChanceInputError> {
    const auto keys = keys_of(table);
    UpgradeChoice choice = select_upgrade(attacker->units, keys, kind);
    if (!choice.name)
      return std::unexpected(input_error(choice.several ? Kind::AmbiguousModule : Kind::NoUpgrade, ship, kind));
    return std::move(*choice.name);
  };

  FireChanceInput input;
  const auto artillery = choose(components.artillery, UpgradeKind::Artillery);
  if (!artillery) return std::unexpected(artillery.error());
  // The chosen name may come from an installed unit that the artillery table does not list. The
  // miss is passed on as a null pointer, and collect_ammo_names reports it.
  const auto gun_group = components.artillery.find(*artillery);
  auto main = collect_ammo_names(gun_group == components.artillery.end() ? nullptr : &gun_group->second, ship,
                                 UpgradeKind::Artillery, *artillery);
  if (!main) return std::unexpected(main.error());
  input.main_battery_ammo = std::move(*main);

  const auto hull = choose(components.hulls, UpgradeKind::Hull);
  if (!hull) return std::unexpected(hull.error());
  // The hull entry is checked before the secondaries are read. Without this test an unlisted hull
  // could pass unnoticed on a ship whose config_data lists no secondary ammo, since
  // secondary_ammo_names would then return an empty list as success.
  if (!components.hulls.contains(*hull))
    return std::unexpected(input_error(Kind::NoComponentEntry, ship, UpgradeKind::Hull, *hull));
  auto secondary = secondary_ammo_names(*vehicle, ship, *hull);
  if (!secondary) return std::unexpected(secondary.error());
  input.secondary_ammo = std::move(*secondary);

  const EntityId attacker_entity = self->entity_id;
  for (const auto& player : report.players) {
    // Only empty entries and the recording player are dropped here. There is no test for team, so
    // allied ships become targets too.
    if (!player || player->initial_state().entity_id == attacker_entity) continue;
    auto target_build = player_build::build_inventory_for_vehicle(*player, game_data);
    const auto* target_vehicle =
        target_build && target_build->ship ? std::get_if<gp::Vehicle>(&target_build->ship->data) : nullptr;
    if (target_vehicle == nullptr) {
      // A player who is skipped from here on raises exactly one of four counters, namely the one
      // for the first step that failed. This one also covers a build without a ship and a ship
      // that is not a Vehicle.
      ++input.builds_unresolved;
      continue;
    }
    // Points into the hull table of the target's ship, so it is used only within this iteration,
    // while target_build is alive.
    const gp::HullTtx* hull_entry = nullptr;
    std::string hull_name;
    if (target_vehicle->ttx_components) {
      const auto& hulls = target_vehicle->ttx_components->hulls;
      const auto keys = keys_of(hulls);
      UpgradeChoice choice = select_upgrade(target_build->units, keys, UpgradeKind::Hull);
      if (choice.name) {
        if (const auto found = hulls.find(*choice.name); found != hulls.end()) {
          hull_entry = &found->second;
          hull_name = std::move(*choice.name);
        }
      }
    }
    if (hull_entry == nullptr) {
      ++input.hulls_unresolved;
      continue;
    }
    if (hull_entry->burn_nodes.empty()) {
      ++input.hulls_without_burn_nodes;
      continue;
    }
    const auto model = gp::hull_model_path(*target_vehicle, hull_name);
    if (!model) {
      ++input.hulls_without_model;
      continue;
    }

    FireTarget target;
    target.entity = player->initial_state().entity_id;
    target.grouping_name = target_build->ship->index;
    target.label = target_build->ship->name;
    target.hull_model_path = std::string(*model);
    // Coefficients keep the order of the burn nodes. Their number is later sent as the node count
    // when the geometry of this hull is requested, so no node may be filtered out here.
    for (const gp::BurnNode& node : hull_entry->burn_nodes) target.section_coefficients.push_back(node.probability);
    target.consumables = player_build::planner_slot_to_consumable(target_build->slots);
    // A recorded death settles the fate. Without one, survival is claimed only if the report has
    // an outcome; otherwise the fate stays Unknown, and it is counted below.
    if (const auto death = report.death_clocks.find(target.entity); death != report.death_clocks.end()) {
      target.fate = TargetFate::Died;
      target.death_time = death->second;
    } else {
      target.fate = report.outcome ? TargetFate::Survived : TargetFate::Unknown;
    }
    target.middle_split = middle_split_of(*target_build);
    const auto& multipliers = target_build->modifier_totals.multipliers;
    // If the build has no such multiplier, chance_factor keeps the default it got from FireTarget.
    if (const auto factor = multipliers.find("burnProb"); factor != multipliers.end())
      target.chance_factor = factor->second;

    ++input.targets_added;
    // Targets with an unknown fate or split are still added; these counters only record how many
    // there are.
    if (target.fate == TargetFate::Unknown) ++input.fates_unknown;
    if (target.middle_split == MiddleSplit::Unknown) ++input.splits_unknown;
    // The id is copied before target is moved into the map. Should two players share an entity id,
    // the later one replaces the earlier, while targets_added has counted both.
    const EntityId key = target.entity;
    input.targets.insert_or_assign(key, std::move(target));
  }

  // The move comes last because choose and the ship's component tables were reached through
  // attacker until now.
  input.attacker_build = std::move(*attacker);
  input.game_version = report.game_version;
  input.attacker_entity = attacker_entity;
  return input;
}

// The resolver is a parameter, so the analysis can run with section geometry from any source. The
// result is empty both when the input does not resolve, which is logged at debug level, and when
// analyze_fire_chance itself returns nothing.
std::optional<FireChanceAnalysis> effective_fire_chance_with(const BattleReport& report,
                                                             const GameParamLookup& game_data,
                                                             const FireSectionResolver& resolve_sections) {
  auto input = build_fire_chance_input(report, game_data);
  if (!input) {
    logger()->debug("fire chance input did not resolve error={}", input.error().to_string());
    return std::nullopt;
  }
  std::vector<FireSectionRequest> requests;
  // Targets that share a hull model lead to a single request. Two ships with the same path and 4
  // sections each give one request with a node count of 4.
  for (const auto& [entity, target] : input->targets)
    add_fire_section_request(requests, target.hull_model_path, target.section_coefficients.size());
  const FireSectionMap sections = resolve_sections(requests);

  std::vector<FireHit> hits;
  hits.reserve(report.hits.size());
  for (const auto& hit : report.hits) hits.push_back(fire_hit_from_record(hit));

  // The context borrows much of its data: it stores addresses inside input, report and game_data,
  // and its lookup refers to sections. These must stay alive and unmoved until analyze_fire_chance
  // returns, which is why they are locals or parameters of this function.
  FireChanceContext context;
  context.attacker_build = &input->attacker_build;
  context.game_version = input->game_version;
  context.main_battery_ammo = input->main_battery_ammo;
  context.secondary_ammo = input->secondary_ammo;
  context.attacker = input->attacker_entity;
  context.targets = &input->targets;
  context.hits = hits;
  context.shots = report.shots;
  context.ribbons = report.ribbons;
  context.burn_changes = report.burn_changes;
  context.activations = &report.consumable_activations;
  context.presence = &report.presence;
  context.game_data = &game_data;
  // A hull whose geometry was not resolved yields an empty optional here, so missing geometry does
  // not stop the analysis from being started.
  context.section_lookup = [&sections](std::string_view hull) { return fire_sections_for_hull(sections, hull); };

  auto result = analyze_fire_chance(context);
  if (result) {
    logger()->debug(
        "computed effective fire chance eligible_hits={} set_fire_ribbons={} fires={} unattributed_fires={} "
        "unattributed_reasons={}",
        result->eligible_hits, result->set_fire_ribbons, result->fires, result->unattributed_fires,
        unattributed_reasons_text(result->unattributed_reasons));
  }
  return result;
}

std::optional<FireChanceAnalysis> effective_fire_chance(const BattleReport& report, const GameParamLookup& game_data,
                                                        const BuildData& build_data, std::uint32_t build,
                                                        const std::optional<std::filesystem::path>& cache_folder) {
  // Capturing by reference works because effective_fire_chance_with calls the resolver before it
  // returns and does not keep it.
  return effective_fire_chance_with(report, game_data, [&](std::span<const FireSectionRequest> requests) {
    return resolve_fire_sections(build_data, cache_folder, build, requests);
  });
}

}  // namespace krev_replay_insights::fire_chance
