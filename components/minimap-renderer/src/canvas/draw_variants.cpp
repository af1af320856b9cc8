// Variants whose drawing is not written yet draw nothing; the dispatch rules still apply to them.

#include "draw_variants.hpp"

namespace krev_minimap_renderer {

// The interactive view reads the team advantage; no canvas draws it.
void draw_variant(FrameCanvas&, const DrawCommand::TeamAdvantage&) {}

#define KREV_MINIMAP_UNDRAWN(X)                                                                              \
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

#define KREV_MINIMAP_DRAW_NOTHING(name) \
  void draw_variant(FrameCanvas&, const DrawCommand::name&) {}
KREV_MINIMAP_UNDRAWN(KREV_MINIMAP_DRAW_NOTHING)
#undef KREV_MINIMAP_DRAW_NOTHING

}  // namespace krev_minimap_renderer
