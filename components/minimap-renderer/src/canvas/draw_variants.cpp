// Variants whose drawing is not written yet draw nothing; the dispatch rules still apply to them.

#include "draw_variants.hpp"

namespace krev_minimap_renderer {

#define KREV_MINIMAP_UNDRAWN(X)                                                                              \
  X(SidePanelBackground)                                                                                    \
  X(ShipCard)                                                                                               \
  X(DamagePanel)                                                                                            \
  X(RibbonPanel)                                                                                            \
  X(TeamRoster)

#define KREV_MINIMAP_DRAW_NOTHING(name) \
  void draw_variant(FrameCanvas&, const DrawCommand::name&) {}
KREV_MINIMAP_UNDRAWN(KREV_MINIMAP_DRAW_NOTHING)
#undef KREV_MINIMAP_DRAW_NOTHING

}  // namespace krev_minimap_renderer
