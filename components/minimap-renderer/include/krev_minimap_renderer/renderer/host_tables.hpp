#pragma once
// What a host gathers from a battle world for the renderer's roster tables before the first frame.

#include "krev_minimap_renderer/renderer/minimap_renderer.hpp"

namespace krev_battle_world {
class WorldView;
}

namespace krev_minimap_renderer {

// The hits that the world's damage log records, per dealing ship (the ship each entry names), in clock order.
DamageHistory damage_history_of(const krev_battle_world::WorldView& world);

// Updates the last known maximum health of every ship the world holds now.
void remember_ships(CachedShipRecords& records, const krev_battle_world::WorldView& world);

}  // namespace krev_minimap_renderer
