#pragma once
// One drawing routine per instruction variant. Map-space routines draw into `canvas.map_layer()` through
// the canvas's view; frame-space routines draw onto `canvas.frame()` in frame pixels (the dispatch has
// already composited the map layer).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "krev_minimap_renderer/canvas/frame_canvas.hpp"
#include "krev_minimap_renderer/canvas/hud_text.hpp"
#include "krev_minimap_renderer/draw_command/draw_command.hpp"

namespace krev_minimap_renderer {

#define KREV_MINIMAP_DRAW_VARIANTS(X)                                                                         \
  X(ShellTracer)                                                                                            \
  X(ShellHead)                                                                                              \
  X(ShellTracerFaded)                                                                                       \
  X(ShellHeadFaded)                                                                                         \
  X(TorpedoDot)                                                                                             \
  X(SmokePuff)                                                                                              \
  X(ShipIcon)                                                                                               \
  X(HealthBar)                                                                                              \
  X(DeadShipIcon)                                                                                           \
  X(BuffZoneCircle)                                                                                         \
  X(CapturePointCircle)                                                                                     \
  X(DirectionLine)                                                                                          \
  X(BuildingIcon)                                                                                           \
  X(ZoneDisc)                                                                                               \
  X(PlaneIcon)                                                                                              \
  X(ConsumableRange)                                                                                        \
  X(PatrolZoneDisc)                                                                                         \
  X(ConsumableIcons)                                                                                        \
  X(RangeCircle)                                                                                            \
  X(Trail)                                                                                                  \
  X(BuffPanel)                                                                                              \
  X(ScoreBar)                                                                                               \
  X(TeamAdvantage)                                                                                          \
  X(Timer)                                                                                                  \
  X(PreBattleCountdown)                                                                                     \
  X(KillFeed)                                                                                               \
  X(ChatPanel)                                                                                              \
  X(BattleResult)                                                                                           \
  X(SidePanelBackground)                                                                                    \
  X(ShipCard)                                                                                               \
  X(DamagePanel)                                                                                            \
  X(RibbonPanel)                                                                                            \
  X(EventFeed)                                                                                              \
  X(TeamRoster)                                                                                             \
  X(Shape)

#define KREV_MINIMAP_DECLARE_DRAW(name) void draw_variant(FrameCanvas& canvas, const DrawCommand::name& command);
KREV_MINIMAP_DRAW_VARIANTS(KREV_MINIMAP_DECLARE_DRAW)
#undef KREV_MINIMAP_DECLARE_DRAW

// Green at full health through yellow at half to red at none; NaN counts as none.
std::uint32_t health_colour(float fraction);

// The figure in a roster consumable slot: seconds left while running, else charges left of all; none
// for a slot without a charge limit.
std::string consumable_slot_text(bool dead, const RosterConsumable& slot);

// The first of eight spots round a range ring that no earlier label of the frame overlaps; above the
// ring when all are taken. (cx, cy) is the ring's centre and df the label's distance from it.
LabelRect place_range_label(const std::vector<LabelRect>& placed, std::int32_t cx, std::int32_t cy, float df,
                            std::int32_t tw, std::int32_t th);

}  // namespace krev_minimap_renderer
