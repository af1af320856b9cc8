#pragma once
// Small rules of the frame builder that other drawers of the same instructions share.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "krev_core/ids.hpp"
#include "krev_minimap_renderer/draw_command/draw_command.hpp"

namespace krev_battle_world {
class WorldView;
struct ConsumableActivationRecord;
struct ConsumableSlot;
}  // namespace krev_battle_world

namespace krev_minimap_renderer {

using ActivationTable =
    std::unordered_map<krev_core::EntityId, std::vector<krev_battle_world::ConsumableActivationRecord>>;
using InventoryTable = std::unordered_map<krev_core::EntityId, std::vector<krev_battle_world::ConsumableSlot>>;

// "m:ss" until the win score at `rate` points per second; "0:00" when reached, "-:--" without income.
std::string format_time_to_reach(std::int64_t score, std::int64_t win_score, double rate);

// Each channel of 0xRRGGBB times the factor (clamped to 0..1), truncated.
std::uint32_t scale_rgb(std::uint32_t colour, float factor);

struct HpBarFractions {
  float health = 0, heal = 0, rest = 0;
};
// The health, reachable heal and remaining regenerable parts of a bar; every part within 0..1.
HpBarFractions hp_bar_fractions(float health, float regenerable, float heal_reach, float maximum);

// 0 unavailable, 1 ready, 2 running.
std::uint8_t repair_party_state(const ActivationTable& activations, const InventoryTable& inventories,
                                krev_core::EntityId id, float clock, bool sunk);
std::optional<float> estimate_repair_heal(const ActivationTable& activations, const InventoryTable& inventories,
                                          krev_core::EntityId id, float clock, float max_health);

// 0 connected, 1 disconnected: the player's latest connection change at or before the clock.
std::uint8_t player_status_at(const krev_battle_world::WorldView& world, krev_core::EntityId id, float clock);

// Largest amount first.
std::vector<DamageLine> sort_damage_lines(const std::map<std::string, double>& amounts);
// Byte order, with the bulge ribbon moved right after the main-battery ribbons.
void sort_ribbon_panel(std::vector<std::string>& names);

}  // namespace krev_minimap_renderer
