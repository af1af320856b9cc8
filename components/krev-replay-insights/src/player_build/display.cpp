/*
 * Turns the ship configuration and captain of a replay player into names, titles and texts ready
 * for display. resolve_captain_skills fills the whole record, not only the skills: it looks up
 * each configured id in the game data, describes the item found and puts it in the list for its
 * category. Ids that cannot be looked up are left out without an error, so the lists may be
 * shorter than the configuration.
 */
#include "krev_replay_insights/player_build/display.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <utility>

#include "dovuzeruro/game_params/items.hpp"
#include "krev_battle_world/report/players.hpp"
#include "krev_replay_insights/player_build/resolver.hpp"
#include "krev_replays/analyzer/replay_player.hpp"

namespace krev_replay_insights::player_build {
namespace {

namespace gp = dovuzeruro::game_params;

// A failed lookup becomes a null pointer, so callers need just one test.
gp::SharedParam lookup(const gp::GameDataLookup& data, std::uint64_t id) {
  auto found = data.game_param_by_id(GameParamId{id});
  return found ? std::move(*found) : nullptr;
}

// The number of upgrade slots of the ship: one past the largest slot among the upgrades that fit it.
std::size_t slot_count(const Param& ship, Species species, const GameParamLookup& all) {
  const auto* vehicle = std::get_if<gp::Vehicle>(&ship.data);
  if (vehicle == nullptr) return 0;
  const gp::ShipIdentity identity{ship.name, vehicle->level, gp::species_name(species), ship.nation, vehicle->group};
  // Kept optional so that "no fitting upgrade" differs from "the largest slot is 0". Fitting slots
  // 0, 1 and 3 give a count of 4, slot 0 alone gives 1, and none gives 0.
  std::optional<std::size_t> largest;
  for (const gp::SharedParam& param : all.params()) {
    const auto* upgrade = param ? std::get_if<gp::Modernization>(&param->data) : nullptr;
    if (upgrade == nullptr || !upgrade->slot || !gp::modernization_fits_ship(*upgrade, identity)) continue;
    largest = std::max<std::size_t>(largest.value_or(0), *upgrade->slot);
  }
  return largest ? *largest + 1 : 0;
}

}  // namespace

// The item's own description wins. Otherwise the modifier lines not marked raw are joined: "a", a
// raw "b" and "c" give "a" and "c" with a line break between them. If nothing remains, the result
// is empty and not an empty string.
std::optional<std::string> entry_text(const gp::ItemDescription& description) {
  if (description.description) return description.description;
  std::optional<std::string> out;
  for (const gp::ModifierLine& line : description.lines) {
    if (line.raw) continue;
    if (out) {
      out->push_back('\n');
      *out += line.text;
    } else {
      out = line.text;
    }
  }
  return out;
}

// Returns nothing if the player has no battle summary, no vehicle or an unrecognised species.
// After these checks a record is returned, even if parts of it stay empty.
std::optional<PlayerBuildDisplay> resolve_captain_skills(const krev_replays::analyzer::ReplayPlayer& player,
                                                         GameData data, const krev_core::GameVersion& version) {
  const auto* summary = krev_battle_world::report::battle_summary(player);
  if (summary == nullptr || !player.vehicle()) return std::nullopt;
  const auto species = gp::species_from_name(player.vehicle()->species());
  if (!species) return std::nullopt;

  const gp::DescriptionContext context{data.lookup, {data.lookup, version}, *species};
  const auto entry_of = [&](const Param& param, bool with_text) {
    gp::ItemDescription description = gp::describe_item(param, context);
    BuildEntry entry{param.name, std::move(description.title), std::nullopt};
    if (with_text) entry.description = entry_text(description);
    return entry;
  };

  PlayerBuildDisplay out;
  const dovuzeruro::rpc::ShipConfig config =
      summary->vehicle_state.props.ship_config.value_or(dovuzeruro::rpc::ShipConfig{});
  if (const gp::SharedParam ship = lookup(data.lookup, player.vehicle()->id().value())) {
    // Creates a place for each slot up front, so an upgrade's position equals its slot number and
    // an unused slot remains as a gap.
    out.modernization_slots.resize(slot_count(*ship, *species, data.params));
  }
  // Fixed before the loop, so appended entries do not widen the range that is addressed by slot.
  // With 6 slots, an upgrade for slot 2 goes to index 2, while one for slot 7 is appended and
  // cannot be overwritten by a later one.
  const std::size_t slots = out.modernization_slots.size();
  for (const std::uint64_t id : config.modernization) {
    const gp::SharedParam param = lookup(data.lookup, id);
    if (!param) continue;
    BuildEntry entry = entry_of(*param, true);
    const auto* upgrade = std::get_if<gp::Modernization>(&param->data);
    if (upgrade != nullptr && upgrade->slot && *upgrade->slot < slots) {
      out.modernization_slots[*upgrade->slot] = std::move(entry);
    } else {
      out.modernization_slots.emplace_back(std::move(entry));
    }
  }
  for (const std::uint64_t id : config.exteriors) {
    const gp::SharedParam param = lookup(data.lookup, id);
    const gp::Species* kind = param && param->species ? param->species->known() : nullptr;
    // Exteriors of another or an unrecognised species are skipped.
    if (kind != nullptr && *kind == Species::Flags) out.signals.push_back(entry_of(*param, true));
  }
  for (const std::uint64_t id : config.units) {
    // Units are listed with name and title only; the description text is not requested for them.
    if (const gp::SharedParam param = lookup(data.lookup, id)) out.loadout.push_back(entry_of(*param, false));
  }
  for (const std::uint64_t id : config.abilities) {
    if (const gp::SharedParam param = lookup(data.lookup, id)) {
      out.abilities.push_back(AbilityEntry{param->name, gp::describe_item(*param, context).title});
    }
  }

  const Param* captain = summary->captain ? summary->captain->param.get() : nullptr;
  if (captain != nullptr && std::holds_alternative<gp::Crew>(captain->data)) {
    const auto& learned = learned_skills_for_species(summary->vehicle_state.props, *species);
    // The set removes repeated ids and is the form in which describe_crew_skill receives the
    // learned skills.
    const std::unordered_set<std::uint32_t> ids(learned.begin(), learned.end());
    out.captain_skills = gp::describe_crew_skill(captain, ids, *species, data.lookup, version);
  }
  return out;
}

}  // namespace krev_replay_insights::player_build
