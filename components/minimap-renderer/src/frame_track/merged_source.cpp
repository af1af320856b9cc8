/*
 * Drives a merged battle for the frame pass and turns its world into draw commands. Each advance()
 * moves the battle one step and yields its clock, an empty value at the end, or the error as text.
 * refresh() then updates what the renderer knows of vehicles and planes, and draw_commands()
 * builds a frame from the world as it stands.
 */
#include "krev_minimap_renderer/frame_track/merged_source.hpp"

#include "krev_battle_world/merged/merged_battle.hpp"
#include "krev_minimap_renderer/renderer/minimap_renderer.hpp"

namespace krev_minimap_renderer {

std::shared_ptr<PositionHistory> position_history_of(const krev_battle_world::merged::MergedBattle& battle) {
  auto history = std::make_shared<PositionHistory>();
  if (!battle.entity_tracks()) return history;
  for (const auto& [id, track] : *battle.entity_tracks()) {
    // Indexing creates the entry even for a track without points, so every tracked entity has a
    // key in both maps.
    auto& world = history->world[id];
    for (const auto& p : track.positions) world.push_back({p.clock, p.x, p.y, p.z});
    auto& packed = history->packed[id];
    for (const auto& v : track.vision) packed.push_back({v.clock, v.position[0], v.position[1]});
  }
  return history;
}

std::expected<std::optional<float>, std::string> MergedBattleSource::advance() {
  auto step = merged_.advance();
  if (!step) return std::unexpected(step.error().to_string());
  return *step;
}

// The view is taken afresh each time: it stays valid only until the world changes.
void MergedBattleSource::refresh() { builder_.refresh(merged_.world().view()); }

DrawCommandList MergedBattleSource::draw_commands() { return builder_.draw_commands(merged_.world().view()); }

void RendererFrameBuilder::refresh(const krev_battle_world::WorldView& view) {
  renderer_.refresh_vehicle_info(view);
  renderer_.refresh_plane_icons(view);
  renderer_.refresh_vehicle_params(view);
}

DrawCommandList RendererFrameBuilder::draw_commands(const krev_battle_world::WorldView& view) {
  return renderer_.draw_commands(view);
}

}  // namespace krev_minimap_renderer
