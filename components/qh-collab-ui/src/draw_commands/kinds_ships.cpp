#include "kinds.hpp"

namespace qh_collab_ui::kinds {

void paint(const Cmd::ShellHead& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}
void paint(const Cmd::ShellTracerFaded& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}
void paint(const Cmd::ShellHeadFaded& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}
void paint(const Cmd::TorpedoDot& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}
void paint(const Cmd::SmokePuff& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}
void paint(const Cmd::ShipIcon& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}
void paint(const Cmd::HealthBar& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}
void paint(const Cmd::DeadShipIcon& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}

}  // namespace qh_collab_ui::kinds
