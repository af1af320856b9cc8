#pragma once
// A merged battle as the battle of a frame pass: each step applies one packet, and the frame builder is
// refreshed from and builds frames of views of the merged battle's world.

#include "krev_minimap_renderer/frame_track/frame_track.hpp"

#include <memory>

namespace krev_battle_world {
class WorldView;
namespace merged {
class MergedBattle;
}
}  // namespace krev_battle_world

namespace krev_minimap_renderer {

class MinimapRenderer;
struct PositionHistory;

// Every recording's positions and minimap placements that the merged battle gathered before its first packet,
// as the renderer's whole-battle position history.
[[nodiscard]] std::shared_ptr<PositionHistory> position_history_of(const krev_battle_world::merged::MergedBattle& battle);

// The frame builder's side of a pass: the minimap renderer's per-vehicle refreshes (vehicle info, plane
// icons, vehicle parameters, in this order) and its frame.
class WorldFrameBuilder {
 public:
  virtual ~WorldFrameBuilder() = default;
  virtual void refresh(const krev_battle_world::WorldView& view) = 0;
  virtual DrawCommandList draw_commands(const krev_battle_world::WorldView& view) = 0;
};

// The minimap renderer as the frame builder of a pass; borrowed, it must outlive the builder.
class RendererFrameBuilder final : public WorldFrameBuilder {
 public:
  explicit RendererFrameBuilder(MinimapRenderer& renderer) : renderer_(renderer) {}
  void refresh(const krev_battle_world::WorldView& view) override;
  DrawCommandList draw_commands(const krev_battle_world::WorldView& view) override;

 private:
  MinimapRenderer& renderer_;
};

// Borrows both; they must outlive the source.
class MergedBattleSource final : public FramePassSource {
 public:
  MergedBattleSource(krev_battle_world::merged::MergedBattle& merged, WorldFrameBuilder& builder)
      : merged_(merged), builder_(builder) {}

  std::expected<std::optional<float>, std::string> advance() override;
  void refresh() override;
  DrawCommandList draw_commands() override;

 private:
  krev_battle_world::merged::MergedBattle& merged_;
  WorldFrameBuilder& builder_;
};

}  // namespace krev_minimap_renderer
