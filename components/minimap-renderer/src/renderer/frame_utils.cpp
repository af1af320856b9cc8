/*
 * Calculations and orderings behind what the panels show, none of which keeps state between calls.
 * The repair functions look a ship up in the activation and inventory tables: its first repair
 * slot gives charges, reload and healing rate, and its recorded uses tell whether a repair is
 * running. The bar, colour and time helpers accept out-of-range or NaN input and clamp it or
 * return a placeholder. The sort functions give the damage lines and ribbons a fixed order.
 */
#include "krev_minimap_renderer/renderer/frame_utils.hpp"

#include <algorithm>
#include <cmath>

#include "fmt/format.h"
#include "krev_battle_world/view.hpp"
#include "krev_core/saturating_cast.hpp"

namespace krev_minimap_renderer {

namespace {

using dovuzeruro::rpc::ConsumableType;
using krev_battle_world::ConsumableActivationRecord;
using krev_battle_world::ConsumableSlot;

// The repair party in both of its forms.
bool is_repair(const ConsumableType& type) {
  return type == ConsumableType::regenCrew || type == ConsumableType::regenerateHealth;
}

float clamp01(float v) {
  if (!(v >= 0)) return 0;  // NaN too
  return v > 1 ? 1 : v;
}

}  // namespace

std::string format_time_to_reach(std::int64_t score, std::int64_t win_score, double rate) {
  // Both scores come from the replay: subtract without overflow.
  std::int64_t missing = 0;
  // The difference can only overflow upwards when score is negative; then the largest value stands
  // in for it. The other direction means the target was passed long ago, and the smallest value
  // leads to "0:00" below.
  if (__builtin_sub_overflow(win_score, score, &missing)) missing = score < 0 ? INT64_MAX : INT64_MIN;
  if (missing < 1) return "0:00";
  // A rate of zero, below zero or NaN never reaches the target, and it must not get to the
  // division.
  if (!(rate > 0)) return "-:--";
  // Rounded up to whole seconds: 250 missing points at 3 per second take 83.3, so 84, shown as
  // 1:24.
  const auto s = krev_core::saturating_cast<std::int64_t>(std::ceil(static_cast<double>(missing) / rate));
  return fmt::format("{}:{:02}", s / 60, s % 60);
}

std::uint32_t scale_rgb(std::uint32_t colour, float factor) {
  const float f = clamp01(factor);
  std::uint32_t out = 0;
  for (int shift : {16, 8, 0}) {
    // Each channel is scaled on its own and cut to a whole number: 0xFF at 0.5 becomes 127. Bits
    // above the lowest 24 are dropped.
    const float channel = static_cast<float>((colour >> shift) & 0xFFU) * f;
    out |= static_cast<std::uint32_t>(std::clamp(channel, 0.0F, 255.0F)) << shift;
  }
  return out;
}

// Returns the parts in the order health, healable now, repairable later. Health 50, repairable 30
// and reach 10 of 100 give 0.5, 0.1 and 0.2. The repairable part is limited to the empty rest of
// the bar, and the reach to the repairable part, so the parts do not overlap.
HpBarFractions hp_bar_fractions(float health, float regenerable, float heal_reach, float maximum) {
  if (!(maximum > 0)) return {};
  const float f_h = clamp01(health / maximum);
  const float f_r = clamp01(std::min(std::max(1 - f_h, 0.0F), std::max(regenerable / maximum, 0.0F)));
  const float f_a = clamp01(std::min(std::max(heal_reach / maximum, 0.0F), f_r));
  return {f_h, f_a, clamp01(std::max(f_r - f_a, 0.0F))};
}

std::uint8_t repair_party_state(const ActivationTable& activations, const InventoryTable& inventories,
                                krev_core::EntityId id, float clock, bool sunk) {
  const ConsumableActivationRecord* activation = nullptr;
  if (auto it = activations.find(id); it != activations.end()) {
    for (const ConsumableActivationRecord& a : it->second) {
      // Keeps the last repair in list order, and either form counts. Without a repair slot the
      // ship is never ready and has no reload time.
      if (is_repair(a.consumable)) activation = &a;
    }
  }
  const ConsumableSlot* slot = nullptr;
  if (auto it = inventories.find(id); it != inventories.end()) {
    for (const ConsumableSlot& s : it->second) {
      if (is_repair(s.kind)) {
        slot = &s;
        break;
      }
    }
  }
  const bool available = slot != nullptr && (!slot->max_charges || slot->used < *slot->max_charges);
  const float reload = slot != nullptr ? slot->reload_time : 0.0F;
  const std::uint8_t ready = available ? 1 : 0;
  if (activation == nullptr) return ready;
  const float end = activation->start + activation->duration;
  if (clock >= end) return clock < end + reload ? 0 : ready;
  return sunk ? ready : 2;
}

std::optional<float> estimate_repair_heal(const ActivationTable& activations, const InventoryTable& inventories,
                                          krev_core::EntityId id, float clock, float max_health) {
  auto slots = inventories.find(id);
  if (slots == inventories.end()) return std::nullopt;
  const auto slot = std::ranges::find_if(slots->second, [](const ConsumableSlot& s) { return is_repair(s.kind); });
  if (slot == slots->second.end() || !slot->regeneration_hp_speed) return std::nullopt;
  // A repair that is not running would heal for its full working time; a running one replaces this
  // with the seconds it has left.
  float time = slot->work_time;
  if (auto it = activations.find(id); it != activations.end()) {
    for (auto a = it->second.rbegin(); a != it->second.rend(); ++a) {
      const float remaining = a->start + a->duration - clock;
      if (is_repair(a->consumable) && remaining > 0) {
        time = remaining;
        break;
      }
    }
  }
  const float flat = slot->regeneration_hp_speed_units.value_or(0.0F);
  // The rate is a share of maximum health per second plus a flat amount. At 50000 health, a rate
  // of 0.005 and 28 seconds this is 7000; with 10 seconds left it is 2500.
  return std::max((max_health * *slot->regeneration_hp_speed + flat) * time, 0.0F);
}

std::uint8_t player_status_at(const krev_battle_world::WorldView& world, krev_core::EntityId id, float clock) {
  auto it = world.players().find(id);
  if (it == world.players().end() || !it->second) return 0;
  // A clock before the battle or not a number has no change before it.
  if (!(clock >= 0)) return 0;
  // Splits the clock into whole seconds and nanoseconds: 83.25 becomes 83 and 250000000. The cap
  // keeps the second part below a full second.
  const double whole = std::floor(static_cast<double>(clock));
  const krev_replays::analyzer::GameDuration at{
      krev_core::saturating_cast<std::uint64_t>(whole),
      static_cast<std::uint32_t>(std::min((static_cast<double>(clock) - whole) * 1e9, 999999999.0))};
  const auto changes = it->second->connection_change_info();
  // Searches from the newest change backwards, so the first one at or before the clock is the one
  // in force. This needs the changes in time order.
  for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
    if (change->at_game_duration <= at) return static_cast<std::uint8_t>(change->event_kind);
  }
  return 0;
}

std::vector<DamageLine> sort_damage_lines(const std::map<std::string, double>& amounts) {
  std::vector<DamageLine> lines;
  lines.reserve(amounts.size());
  for (const auto& [label, amount] : amounts) lines.push_back({label, amount});
  // Largest amount first; equal amounts keep the map's alphabetical order.
  std::ranges::stable_sort(lines, [](const DamageLine& a, const DamageLine& b) { return a.amount > b.amount; });
  return lines;
}

void sort_ribbon_panel(std::vector<std::string>& names) {
  std::ranges::sort(names);
  const auto bulge = std::ranges::find(names, "RIBBON_BULGE");
  if (bulge == names.end()) return;
  auto is_main = [](const std::string& n) { return n.starts_with("RIBBON_MAIN_CALIBER"); };
  const auto last_main = std::ranges::find_if(names.rbegin(), names.rend(), is_main);
  if (last_main == names.rend()) return;
  const auto bulge_index = static_cast<std::size_t>(bulge - names.begin());
  // Subtracting a reverse iterator from rend gives its forward index plus one, which is already
  // the place to insert.
  auto insert_after = static_cast<std::size_t>(names.rend() - last_main);  // index one past the last main ribbon
  std::string moved = std::move(names[bulge_index]);
  names.erase(names.begin() + static_cast<std::ptrdiff_t>(bulge_index));
  // Removing an earlier element shifts the target down by one. With the bulge ribbon at 0 and the
  // only main caliber ribbon at 1, the target 2 becomes 1, directly behind the main caliber
  // ribbon.
  if (bulge_index < insert_after) --insert_after;
  names.insert(names.begin() + static_cast<std::ptrdiff_t>(insert_after), std::move(moved));
}

}  // namespace krev_minimap_renderer
