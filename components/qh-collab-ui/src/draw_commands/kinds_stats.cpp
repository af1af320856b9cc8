#include "kinds.hpp"

namespace qh_collab_ui::kinds {

void paint(const Cmd::SidePanelBackground& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}
void paint(const Cmd::ShipCard& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}
void paint(const Cmd::DamagePanel& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}

}  // namespace qh_collab_ui::kinds
