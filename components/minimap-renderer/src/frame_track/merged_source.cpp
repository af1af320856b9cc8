#include "krev_minimap_renderer/frame_track/merged_source.hpp"

#include "krev_battle_world/merged/merged_battle.hpp"

namespace krev_minimap_renderer {

std::expected<std::optional<float>, std::string> MergedBattleSource::advance() {
  auto step = merged_.advance();
  if (!step) return std::unexpected(step.error().to_string());
  return *step;
}

// The view is taken afresh each time: it stays valid only until the world changes.
void MergedBattleSource::refresh() { builder_.refresh(merged_.world().view()); }

DrawCommandList MergedBattleSource::draw_commands() { return builder_.draw_commands(merged_.world().view()); }

}  // namespace krev_minimap_renderer
