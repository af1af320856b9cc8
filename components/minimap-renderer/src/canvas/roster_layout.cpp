/*
 * Lays out the roster panel: one box per row that fits, each with its row index and the boxes of
 * its consumable slots.
 */
#include "krev_minimap_renderer/canvas/roster_layout.hpp"

#include <cstdint>

namespace krev_minimap_renderer {

std::vector<RosterRowBox> roster_row_boxes(const DrawCommand::TeamRoster& roster, float primary_scale_factor) {
  std::vector<RosterRowBox> boxes;
  const float fs = primary_scale_factor;
  // 64-bit sums: positions come from outside data and must not overflow.
  const std::int64_t xi = static_cast<std::int64_t>(roster.x) + 4;
  const std::int64_t wi = static_cast<std::int64_t>(roster.width) - 8;
  const std::int64_t bottom = static_cast<std::int64_t>(roster.y) + roster.height;
  for (std::size_t i = 0; i < roster.rows.size(); ++i) {
    const std::int64_t top = static_cast<std::int64_t>(roster.y) + 18 + 64 * static_cast<std::int64_t>(i);
    // Rows that would be cut off are dropped. With y = 0 and height 150, rows end at 82 and 146;
    // the third would need 210.
    if (top + 64 > bottom) break;
    RosterRowBox row{i, {static_cast<float>(xi), static_cast<float>(top), static_cast<float>(wi), 60.0f}, {}};
    // Only this offset follows the scale: at 1.0 the slots start 33 below the row's top.
    const float by = static_cast<float>(top) + 15.0f * fs + 13.0f * fs + 6.0f;
    const std::size_t slots = roster.rows[i].consumables.size();
    row.consumables.reserve(slots);
    for (std::size_t k = 0; k < slots; ++k) {
      // Slots run from 130 left of the row's right edge; the sixth, at offset 110, ends exactly on
      // it.
      row.consumables.push_back(
          {static_cast<float>(xi + wi - 130 + 22 * static_cast<std::int64_t>(k)), by - 1.0f, 20.0f, 20.0f});
    }
    boxes.push_back(std::move(row));
  }
  return boxes;
}

}  // namespace krev_minimap_renderer
