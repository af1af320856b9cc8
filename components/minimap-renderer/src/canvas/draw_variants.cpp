// Variants whose drawing is not written yet draw nothing; the dispatch rules still apply to them.

#include "draw_variants.hpp"

namespace krev_minimap_renderer {

// The interactive view reads the team advantage; no canvas draws it.
void draw_variant(FrameCanvas&, const DrawCommand::TeamAdvantage&) {}

#define KREV_MINIMAP_UNDRAWN(X)                                                                              \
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
  X(TeamRoster)

#define KREV_MINIMAP_DRAW_NOTHING(name) \
  void draw_variant(FrameCanvas&, const DrawCommand::name&) {}
KREV_MINIMAP_UNDRAWN(KREV_MINIMAP_DRAW_NOTHING)
#undef KREV_MINIMAP_DRAW_NOTHING

}  // namespace krev_minimap_renderer
