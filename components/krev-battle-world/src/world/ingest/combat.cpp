/*
 * Records the combat side of a battle: ribbons, damage statistics, kills, deaths and damage per
 * ship. Ribbon totals are written in two ways: ingest_ribbon adds one to a total directly, while
 * updates of the private vehicle state change a slot list from which the totals are then rebuilt,
 * replacing what was counted directly. Both ways report their gains to RibbonLog. ribbon_order
 * later turns such totals into a fixed display order.
 */
#include "krev_battle_world/ingest/combat.hpp"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <spdlog/spdlog.h>

#include "krev_battle_world/ingest/caps.hpp"
#include "krev_battle_world/log.hpp"

namespace krev_battle_world {

namespace {

namespace nested = krev_replays::nested;
using dovuzeruro::rpc::ArgValue;

// Any integer kind kept to its low 32 bits, read as signed.
std::optional<std::int32_t> int32_of(const ArgValue* value) {
  if (value == nullptr) return std::nullopt;
  const auto bits = value->as_u32_bits();
  if (!bits) return std::nullopt;
  return static_cast<std::int32_t>(*bits);
}

// Negative counts become 0, so a field of 0xFFFFFFFF, which int32_of reads as -1, does not grow
// into a huge unsigned total.
std::uint64_t count_of(std::int32_t count) { return count < 1 ? 0 : static_cast<std::uint64_t>(count); }

// Writes one slot read from the replay; the first write dropped at the cap is logged, later ones are not.
// False when the slot was dropped.
bool store_slot(const ComponentWorld& world, SelfPlayerStats& stats, std::uint64_t index, RibbonSlot slot) {
  if (set_ribbon_slot(stats.ribbon_slots, index, slot)) return true;
  if (first_cap_overflow(world, CappedList::RibbonSlots)) {
    log::logger(log::Target::Combat)
        .warn("dropping a ribbon slot at index {}: the list holds at most {} slots (later drops are not logged)", index,
              kMaxRibbonSlots);
  }
  return false;
}

// The updates of "privateVehicleState" that the ribbon slots follow: the count of one slot, or whole slots
// written into the "ribbons" list.
bool is_ribbon_slot_update(const events::NestedProperty& event) {
  if (event.property != "privateVehicleState" || event.path.empty()) return false;
  const auto* head = std::get_if<std::string>(&event.path.front());
  if (head == nullptr || *head != "ribbons") return false;
  // The path ["ribbons", 3] with a SetKey named "count" changes one count; the path ["ribbons"]
  // alone must come with a SetRange or SetElement. Other shapes are ignored.
  if (event.path.size() == 2) {
    const auto* set = std::get_if<nested::SetKey>(&event.update);
    return std::holds_alternative<std::uint64_t>(event.path[1]) && set != nullptr && set->name == "count";
  }
  return event.path.size() == 1 && (std::holds_alternative<nested::SetRange>(event.update) ||
                                    std::holds_alternative<nested::SetElement>(event.update));
}

void apply_slot_update(const ComponentWorld& world, SelfPlayerStats& stats, const events::NestedProperty& event) {
  if (const auto* set = std::get_if<nested::SetKey>(&event.update)) {
    // std::get and path[1] rely on is_ribbon_slot_update having accepted the event: it has checked
    // that the path has two steps and that the second is a number.
    const std::uint64_t index = std::get<std::uint64_t>(event.path[1]);
    // Unlike whole-slot writes, a bare count does not extend the list, because it brings no ribbon
    // id for a new slot.
    if (index < stats.ribbon_slots.size()) {
      if (const auto count = int32_of(&set->value)) stats.ribbon_slots[index].count = count_of(*count);
    }
  } else if (const auto* range = std::get_if<nested::SetRange>(&event.update)) {
    constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t k = 0; k < range->values.size(); ++k) {
      const auto slot = ribbon_slot_from_value(range->values[k]);
      // An unreadable value is skipped but still uses up its position, so the values after it keep
      // their own index.
      if (!slot) continue;
      // The sum is held at the largest value instead of wrapping. With start = kLast - 1 and k =
      // 2, plain addition would give 0 and overwrite the first slot.
      const std::uint64_t index = range->start <= kLast - k ? range->start + k : kLast;
      // Indices only grow from here, so the rest of the range lies past the cap as well.
      if (!store_slot(world, stats, index, *slot)) break;
    }
  } else if (const auto* element = std::get_if<nested::SetElement>(&event.update)) {
    if (const auto slot = ribbon_slot_from_value(element->value)) store_slot(world, stats, element->index, *slot);
  }
}

// Rebuilds the ribbon totals from the slots and logs every total that grew, sorted by ribbon. Counts that no
// slot backs are dropped.
void rebuild_ribbon_counts(ComponentWorld& world, SelfPlayerStats& stats, float clock) {
  std::unordered_map<Ribbon, std::uint64_t> totals;
  for (const RibbonSlot& slot : stats.ribbon_slots) {
    // Slots with the same ribbon add up: counts 2 and 3 give a total of 5. A ribbon whose slots
    // are all at 0 gets no entry.
    if (slot.count != 0) totals[Ribbon::from_id(slot.ribbon_id)] += slot.count;
  }
  std::vector<RibbonEvent> gains;
  for (const auto& [ribbon, total] : totals) {
    const auto old = stats.ribbon_counts.find(ribbon);
    const std::uint64_t before = old == stats.ribbon_counts.end() ? 0 : old->second;
    // The gain is the difference from the previous total, so 2 rising to 5 logs 3, and a ribbon
    // not seen before logs its whole total. A total that stays equal or falls logs nothing.
    if (total > before) gains.push_back(RibbonEvent{total - before, clock, ribbon});
  }
  // The old totals are replaced after the comparison, since the loop above still reads them.
  stats.ribbon_counts = std::move(totals);
  if (gains.empty()) return;
  // The map yields ribbons in no fixed order; sorting makes the log the same on each run.
  std::ranges::sort(gains, {}, &RibbonEvent::ribbon);
  auto& log = world.res_mut<RibbonLog>();
  log.insert(log.end(), gains.begin(), gains.end());
}

bool is_main_caliber_key(std::string_view key) { return key.starts_with("RIBBON_MAIN_CALIBER"); }

}  // namespace

void ingest_ribbon(ComponentWorld& world, const events::Ribbon& event, float clock, const IngestContext& /*context*/) {
  ++world.res_mut<SelfPlayerStats>().ribbon_counts[event.ribbon];
  world.res_mut<RibbonLog>().push_back(RibbonEvent{1, clock, event.ribbon});
}

void ingest_damage_stat(ComponentWorld& world, events::DamageStat&& event, float /*clock*/,
                        const IngestContext& /*context*/) {
  if (event.entries.empty()) return;
  auto& stats = world.res_mut<SelfPlayerStats>().damage_stats;
  // An entry replaces the stored one with the same weapon and category; the values are not added
  // up. If one event repeats a key, its last entry wins.
  for (DamageStatEntry& entry : event.entries) {
    // The key is taken from the entry first, because the next statement moves the entry into the
    // map.
    DamageStatKey key{entry.weapon, entry.category};
    stats.insert_or_assign(std::move(key), std::move(entry));
  }
}

void ingest_vehicle_death(ComponentWorld& world, const events::VehicleDeath& event, float clock,
                          const IngestContext& /*context*/) {
  // The kill is logged even when the victim has no entity. The arena registration in entities.cpp
  // reads this log to tell whether a player's ship has already died.
  world.res_mut<KillLog>().push_back(KillRecord{event.cause, clock, event.killer, event.victim});
  DeathRecord record{std::nullopt, std::nullopt, clock};
  const auto& index = world.res<GameEntityIndex>();
  // A victim missing from the index still gets a death record, with the time but no position or
  // placement. A second death of the same victim overwrites the record, while KillLog keeps both.
  if (const auto found = index.find(event.victim); found != index.end()) {
    if (const auto* transform = world.get<Transform3d>(found->second)) record.position = transform->position;
    if (const auto* placement = world.get<MinimapPlacement>(found->second)) {
      record.placement = Vector2{placement->x, placement->y};
    }
  }
  world.res_mut<DeathRecords>().insert_or_assign(event.victim, record);
}

void ingest_damages_on_ship(ComponentWorld& world, events::DamagesOnShip&& event, float clock,
                            const IngestContext& /*context*/) {
  if (event.damages.empty()) return;
  auto& log = world.res_mut<DamageOnShipLog>();
  for (const auto& damage : event.damages) {
    // Damage is grouped by the vehicle id in each entry; the event's own entity is stored beside
    // the amount.
    log[EntityId(damage.vehicle_id)].push_back(DamageOnShip{damage.damage, event.entity_id, clock});
  }
}

void ingest_private_ribbons(ComponentWorld& world, const events::NestedProperty& event, float clock,
                            const IngestContext& /*context*/) {
  if (!is_ribbon_slot_update(event)) return;
  auto& stats = world.res_mut<SelfPlayerStats>();
  apply_slot_update(world, stats, event);
  // The rebuild follows each accepted update, even one that stored no slot, so afterwards the
  // totals match the slot list.
  rebuild_ribbon_counts(world, stats, clock);
}

std::optional<RibbonSlot> ribbon_slot_from_value(const ArgValue& value) {
  const auto* slot = value.as_dict();
  if (slot == nullptr || slot->size() == 0) return std::nullopt;
  const auto id = int32_of(slot->get("ribbonId"));
  const auto count = int32_of(slot->get("count"));
  // Both fields are required: a slot with an id but no count is rejected, not read as count 0.
  if (!id || !count) return std::nullopt;
  return RibbonSlot{*id, count_of(*count)};
}

bool set_ribbon_slot(std::vector<RibbonSlot>& slots, std::uint64_t index, RibbonSlot slot) {
  // This check has to precede the resize, because the index comes from the replay and decides how
  // long the list becomes. Writing index 5 into a list of two slots also creates slots 2 to 4 with
  // default values.
  if (index >= kMaxRibbonSlots) return false;
  const auto at = static_cast<std::size_t>(index);
  if (at >= slots.size()) slots.resize(at + 1);
  slots[at] = slot;
  return true;
}

std::vector<RibbonCounter> ribbon_order(const std::unordered_map<Ribbon, std::uint64_t>& ribbon_counts) {
  std::vector<RibbonCounter> counters;
  counters.reserve(ribbon_counts.size());
  for (const auto& [ribbon, count] : ribbon_counts) counters.push_back(RibbonCounter{ribbon, count});
  // Ribbons without a game key keep this order among themselves: the map's own order carries no meaning.
  std::ranges::sort(counters, {}, &RibbonCounter::ribbon);

  std::vector<std::string_view> names;
  for (const RibbonCounter& counter : counters) {
    if (const auto key = Ribbon::game_key(counter.ribbon)) names.push_back(*key);
  }
  std::ranges::sort(names);
  // The bulge ribbon is shown right after the last main-caliber ribbon, when there is one.
  const auto bulge = std::ranges::find(names, "RIBBON_BULGE");
  // names is sorted, so the bulge key lies before the main-caliber keys, and base() points just
  // past the last of them. The rotation turns BULGE, CITADEL, MAIN_CALIBER, TORPEDO into CITADEL,
  // MAIN_CALIBER, BULGE, TORPEDO.
  const auto last_main = std::ranges::find_if(names.rbegin(), names.rend(), is_main_caliber_key);
  if (bulge != names.end() && last_main != names.rend()) std::rotate(bulge, bulge + 1, last_main.base());

  const auto rank = [&](const RibbonCounter& counter) {
    const auto key = Ribbon::game_key(counter.ribbon);
    // Ribbons without a game key share the highest rank and so end up last; the stable sort keeps
    // them in the order set above.
    if (!key) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(std::ranges::find(names, *key) - names.begin());
  };
  std::ranges::stable_sort(counters, {}, rank);
  return counters;
}

}  // namespace krev_battle_world
