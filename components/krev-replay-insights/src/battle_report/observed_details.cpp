/*
 * Works out what a result row can say without the post-battle results, by combining the player
 * record, the battle report and the game data. The fill functions share one row, and several
 * return early when their source is absent, which leaves their fields as they were. Order matters
 * in two places: fill_ship must run before fill_captain_summary, which reads the species, and the
 * relation must be set before fill_observed_statistics tests it. Report data is joined to the
 * player by entity id. Names fall back to the raw name or id when the lookup has no translation.
 */
#include "observed_details.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "dovuzeruro/game_params/text_keys.hpp"
#include "krev_battle_world/report/players.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/saturating_cast.hpp"
#include "krev_core/utf8.hpp"
#include "krev_replay_insights/player_build/resolver.hpp"
#include "krev_replays/analyzer/replay_player.hpp"
#include "krev_replays/analyzer/vehicle_props.hpp"

namespace krev_replay_insights::battle_report::detail {

namespace {

using krev_replays::analyzer::ConnectionChangeKind;
using DamageCategory = dovuzeruro::rpc::DamageStatCategory;

constexpr std::string_view kLogTarget = "krev_replay_insights::battle_report";

// Compares b with the room left above a, because a + b itself would wrap: for a = 4294967290 and b
// = 10 the room is 5, so the result is the maximum instead of 4.
std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
  return b > std::numeric_limits<std::uint32_t>::max() - a ? std::numeric_limits<std::uint32_t>::max() : a + b;
}

// Null covers both a player without a vehicle and an id that the game data does not know, so
// callers need a single check.
gp::SharedParam ship_param(const ReplayPlayer& player, const gp::GameDataLookup& lookup) {
  if (!player.vehicle()) return nullptr;
  auto found = lookup.game_param_by_id(gp::GameParamId{player.vehicle()->id().value()});
  return found ? std::move(*found) : nullptr;
}

// The captain's skills as a table the replay layer resolves learned ids against.
class CrewTable final : public krev_replays::analyzer::CrewSkillTable {
 public:
  // A crew without a skill list leaves all 256 places empty, and each lookup then returns null.
  explicit CrewTable(const gp::Crew& crew) {
    if (crew.skills == nullptr) return;
    for (const gp::CrewSkill& skill : *crew.skills) {
      // Learned-skill lists name skills by one byte; the first definition of an id counts.
      if (skill.skill_type > 0xFF || by_type_[skill.skill_type]) continue;
      // The six tier values are passed by position, so their order here must match the order of
      // the Tiers members.
      const gp::SkillTier& t = skill.tier;
      by_type_[skill.skill_type] = krev_replays::analyzer::CrewSkill{
          static_cast<std::uint8_t>(skill.skill_type),
          skill.internal_name,
          {t.aircraft_carrier, t.auxiliary, t.battleship, t.cruiser, t.destroyer, t.submarine}};
    }
  }
  // A one-byte id covers exactly the 256 places, so the index needs no range check. The returned
  // pointer goes into this table and is valid only while the table lives.
  const krev_replays::analyzer::CrewSkill* skill_by_type(std::uint8_t skill_type) const override {
    const auto& skill = by_type_[skill_type];
    return skill ? &*skill : nullptr;
  }

 private:
  std::array<std::optional<krev_replays::analyzer::CrewSkill>, 256> by_type_{};
};

// A species outside the five cases gives 0: its skills still count towards the number of skills
// but add no points.
std::uint8_t tier_for(const krev_replays::analyzer::CrewSkill::Tiers& tier, gp::Species species) {
  switch (species) {
    case gp::Species::AirCarrier: return tier.aircarrier;
    case gp::Species::Battleship: return tier.battleship;
    case gp::Species::Cruiser: return tier.cruiser;
    case gp::Species::Destroyer: return tier.destroyer;
    case gp::Species::Submarine: return tier.submarine;
    default: return 0;
  }
}

// Colours are 0xRRGGBB: white for the recording player (relation 0), light green for relation 1
// and light red for anything else. fill_identity uses them when a clan's own colour cannot be
// read.
std::uint32_t relation_color(std::uint32_t relation) {
  if (relation == 0) return 0xFFFFFF;
  if (relation == 1) return 0x90EE90;
  return 0xFF8080;
}

// Minutes do not roll over into hours, and only the seconds are padded: 65 s gives "1:05" and 3725
// s gives "62:05".
std::string change_text(const krev_replays::analyzer::ConnectionChange& change) {
  const std::uint64_t secs = change.at_game_duration.secs;
  return fmt::format("{} @ {}:{:02}", change.event_kind == ConnectionChangeKind::Connected ? "connected" : "disconnected",
                     secs / 60, secs % 60);
}

}  // namespace

std::string shown_name(const krev_replays::analyzer::PlayerStateData& state, const gp::GameDataLookup& lookup) {
  // Only a bot's name is tried as a text key, so a person whose name starts with "IDS_" keeps it
  // unchanged. A key without a translation is shown as it stands.
  if (state.is_bot && state.username.size() >= 4 && state.username.starts_with("IDS_")) {
    if (auto text = lookup.translate_key(state.username)) return std::move(*text);
  }
  return state.username;
}

std::string ship_display_name(std::uint64_t ship_id, const gp::GameDataLookup& lookup) {
  // The lookup can find nothing or hold a null pointer; both are ruled out before the double
  // dereference.
  if (const auto param = lookup.game_param_by_id(gp::GameParamId{ship_id}); param && *param) {
    if (auto name = lookup.localized_param_name(**param)) return std::move(*name);
  }
  return std::to_string(ship_id);
}

void fill_ship(PlayerResultRow& row, const ReplayPlayer& player, const gp::GameDataLookup& lookup) {
  const auto& vehicle = player.vehicle();
  if (!vehicle) return;
  row.ship_id = vehicle->id().value();
  row.ship_index = std::string(vehicle->index());
  row.ship_name = ship_display_name(row.ship_id, lookup);
  // An unrecognised species name leaves row.species unset, and fill_captain_summary then stops
  // before the skills.
  if (auto species = gp::species_from_name(vehicle->species())) row.species = *species;
  const gp::SharedParam param = ship_param(player, lookup);
  // The id, index, name and species are already set at this point, so a missing parameter costs
  // only the nation, the tier and the test-ship flag.
  if (!param) return;
  row.ship_nation = param->nation;
  if (const auto* data = std::get_if<gp::Vehicle>(&param->data)) {
    row.ship_tier = data->level;
    row.is_test_ship = data->group.size() >= 4 && data->group.starts_with("demo");
  }
}

void fill_captain_summary(PlayerResultRow& row, const ReplayPlayer& player) {
  const auto* summary = krev_battle_world::report::battle_summary(player);
  if (summary == nullptr) return;
  // Rounds up, so any started point counts as a whole one: 1200.25 becomes 1201.
  row.observed_damage = krev_core::saturating_cast<std::uint64_t>(std::ceil(summary->damage));
  row.observed_kills = summary->kills.size();

  const gp::Param* captain = summary->captain ? summary->captain->param.get() : nullptr;
  const auto* crew = captain != nullptr ? std::get_if<gp::Crew>(&captain->data) : nullptr;
  // A skill's tier depends on the ship's class, so nothing can be counted without a species. The
  // observed damage and kills above are kept either way.
  if (crew == nullptr || !row.species) return;
  const auto& learned = player_build::learned_skills_for_species(summary->vehicle_state.props, *row.species);
  const CrewTable table(*crew);
  // The resolver gets null rather than an empty table when the crew has no skill list, so it can
  // tell that case from a list that lacks a learned id.
  const auto skills = krev_replays::analyzer::resolve_learned_skills(learned, crew->skills ? &table : nullptr);
  if (!skills) return;
  for (const auto& skill : *skills) {
    const std::uint8_t tier = tier_for(skill.tier, *row.species);
    // Learned skills of tiers 1, 1 and 3 give 3 skills, 5 points, a highest tier of 3 and two tier
    // 1 skills.
    row.num_skills += 1;
    row.skill_points_allocated += tier;
    row.highest_tier_skill = std::max<std::uint64_t>(row.highest_tier_skill, tier);
    if (tier == 1) row.num_tier_1_skills += 1;
  }
}

void fill_observed_statistics(PlayerResultRow& row, const BattleReport& report) {
  // The report's damage statistics are those of the recording player, so on another player's row
  // they would credit the wrong ship.
  if (row.relation != 0) return;
  double spotting = 0;
  double potential = 0;
  for (const auto& entry : report.damage_stats) {
    if (entry.category == DamageCategory::SPOT) spotting += entry.amount;
    if (entry.category == DamageCategory::AGRO) potential += entry.amount;
  }
  // The sums stay floating-point until here, so fractions are cut once and not per entry: 0.6 +
  // 0.6 gives 1, not 0. A sum of zero leaves the field unset.
  if (spotting > 0) row.observed_spotting_damage = krev_core::saturating_cast<std::uint64_t>(spotting);
  if (potential > 0) row.observed_potential_damage = krev_core::saturating_cast<std::uint64_t>(potential);
}

// Charges each activation to the first slot of its type that still has charges left. With two
// slots of one type holding 2 and 3 charges, four activations give 2 and 2 uses. An activation
// that finds no such slot is not counted.
void fill_consumable_usage(PlayerResultRow& row, const ReplayPlayer& player, const BattleReport& report,
                           GameData data) {
  const auto build = player_build::build_inventory_for_vehicle(player, data.params);
  if (!build) return;
  const auto& slots = build->slots;
  std::vector<std::uint32_t> uses(slots.size(), 0);
  const auto activations = report.consumable_activations.find(player.initial_state().entity_id);
  if (activations != report.consumable_activations.end()) {
    for (const auto& activation : activations->second) {
      for (std::size_t i = 0; i < slots.size(); ++i) {
        // Named types match by kind; two types this program does not know match whatever their texts.
        if (slots[i].consumable_type.known() != activation.kind.known()) continue;
        // A slot without a charge number does not fill up, so it takes all activations of its type
        // that reach it.
        if (slots[i].charges && uses[i] >= *slots[i].charges) continue;
        uses[i] = saturating_add(uses[i], 1);
        break;
      }
    }
  }
  row.consumables.reserve(slots.size());
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const player_build::ResolvedSlot& slot = slots[i];
    if (slot.consumable_type == dovuzeruro::rpc::ConsumableType::regenCrew) {
      row.has_repair_party = true;
      // Added rather than assigned, so that several slots of this type give their combined uses.
      row.repair_party_uses = saturating_add(row.repair_party_uses, uses[i]);
    }
    // Slots that were not used are listed too, with 0 uses. A missing title falls back to the type
    // name and a missing description to an empty text.
    row.consumables.push_back(ConsumableUsage{
        gp::lookup_consumable_title(slot.ability_name, data.lookup).value_or(slot.consumable_type_name),
        gp::lookup_consumable_description(slot.ability_name, data.lookup).value_or(std::string()), slot.ability_name,
        slot.charges, uses[i]});
  }
}

void fill_survival(PlayerResultRow& row, const ReplayPlayer& player, const BattleReport& report) {
  const auto* summary = krev_battle_world::report::battle_summary(player);
  if (summary == nullptr) {
    // A ship the recording never had an entity for (a latecomer, one never seen) sank only when the battle
    // reported its death; otherwise it lived to the end of a battle that has one.
    const auto clock = report.death_clocks.find(player.initial_state().entity_id);
    if (clock != report.death_clocks.end()) {
      row.survival = ShipSurvival::Destroyed;
      if (report.battle_start_clock) {
        // Whole seconds from the battle start to the death: clocks of 95.5 and 30.2 give 65.
        // Without a start clock the ship still counts as destroyed, but its time stays unset.
        row.time_lived_secs = krev_core::saturating_cast<std::uint64_t>(clock->second - *report.battle_start_clock);
      }
    } else if (report.played_duration) {
      row.survival = ShipSurvival::Survived;
      row.time_lived_secs = krev_core::saturating_cast<std::uint64_t>(*report.played_duration);
    } else {
      row.survival = ShipSurvival::Unknown;
    }
  } else if (!summary->death) {
    // A summary without a death is enough to call the ship a survivor; an unknown battle length
    // only leaves the time unset.
    row.survival = ShipSurvival::Survived;
    if (report.played_duration) {
      row.time_lived_secs = krev_core::saturating_cast<std::uint64_t>(*report.played_duration);
    }
  } else {
    row.survival = ShipSurvival::Destroyed;
    row.death_time_secs = summary->death->time.secs;
    // The death time counts from a fixed 30 s; the ship lived from the battle's own start.
    const auto clock = report.death_clocks.find(summary->entity_id);
    if (clock != report.death_clocks.end() && report.battle_start_clock) {
      row.time_lived_secs = krev_core::saturating_cast<std::uint64_t>(clock->second - *report.battle_start_clock);
    } else {
      // With either clock missing, the reported death time stands in for the time lived.
      row.time_lived_secs = row.death_time_secs;
    }
  }
}

void fill_identity(PlayerResultRow& row, const ReplayPlayer& player, const BattleReport& report, GameData data) {
  const auto& state = player.initial_state();
  row.account_id = state.db_id;
  row.player_name = state.username;
  row.clan_tag = state.clan;
  row.realm = state.realm;
  // The cast to unsigned keeps the low 32 bits, so a team id of -1 becomes 4294967295.
  row.team_id = static_cast<std::uint32_t>(static_cast<std::uint64_t>(state.team_id));
  row.relation = player.relation();
  row.is_self = row.relation == 0;
  row.is_bot = state.is_bot;
  row.is_abuser = state.is_abuser;
  row.is_hidden = state.is_hidden;
  row.display_name = shown_name(state, data.lookup);

  if (!row.clan_tag.empty()) {
    const auto color = state.raw_with_names.find("clanColor");
    // The colour is read from the raw properties by name. A missing entry, an empty one and one
    // that is not a 64-bit integer all give null and lead to the relation colour.
    const std::int64_t* value =
        color != state.raw_with_names.end() && color->second ? color->second->as<std::int64_t>() : nullptr;
    if (value != nullptr) {
      // The mask keeps the low 24 bits, so 0xFF123456 becomes 0x123456 and a negative number also
      // ends up as a plain RGB value.
      row.clan_color = static_cast<std::uint32_t>(static_cast<std::uint64_t>(*value) & 0xFFFFFF);
    } else {
      krev_core::logging::get(kLogTarget)->warn("player '{}' has no clanColor; using team color", state.username);
      row.clan_color = relation_color(row.relation);
    }
  }

  // Zero and negative ids mean no division, so the field stays unset for them.
  if (const auto prebattle = state.prebattle_id(); prebattle && *prebattle > 0) {
    row.division_id = static_cast<std::uint32_t>(static_cast<std::uint64_t>(*prebattle));
  }
  // The label comes from the report's own table and not from the id above, so a row can have one
  // without the other. The character A gives "(A)".
  if (const auto division = report.divisions.find(state.entity_id); division != report.divisions.end()) {
    std::string label = "(";
    krev_core::append_utf8(label, division->second);
    label += ")";
    row.division_label = std::move(label);
  }
  row.captain_skills = player_build::resolve_captain_skills(player, data, report.game_version);
}

ConnectionReport connection_report(const ReplayPlayer& player) {
  const auto changes = player.connection_change_info();
  // An empty list has two readings: without a battle summary the player was not there at all, with
  // one there was simply no change to report.
  if (changes.empty()) {
    if (krev_battle_world::report::battle_summary(player) == nullptr) return NeverConnected{};
    return NoDisconnect{};
  }
  // Leaving after the ship's death is not a disconnection in this sense. Once one earlier loss is
  // found, however, all changes after the first are listed, including those that follow a death.
  const bool lost = std::ranges::any_of(changes, [](const krev_replays::analyzer::ConnectionChange& change) {
    return change.event_kind == ConnectionChangeKind::Disconnected && !change.had_death_event;
  });
  if (!lost) return NoDisconnect{};
  Disconnected out;
  // The list is not empty here, so the subtraction cannot wrap.
  out.changes.reserve(changes.size() - 1);
  // The first change is the player's arrival.
  for (std::size_t i = 1; i < changes.size(); ++i) out.changes.push_back(change_text(changes[i]));
  return out;
}

}  // namespace krev_replay_insights::battle_report::detail
