#include "kinds.hpp"

namespace qh_collab_ui::kinds {

void paint(const Cmd::BuffZoneCircle& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}
void paint(const Cmd::CapturePointCircle& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}
void paint(const Cmd::DirectionLine& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}
void paint(const Cmd::BuildingIcon& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}
void paint(const Cmd::ZoneDisc& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}
void paint(const Cmd::PlaneIcon& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}
void paint(const Cmd::ConsumableRange& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}
void paint(const Cmd::PatrolZoneDisc& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}
void paint(const Cmd::ConsumableIcons& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}
void paint(const Cmd::RangeCircle& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}
void paint(const Cmd::Trail& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}
void paint(const Cmd::BuffPanel& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}

}  // namespace qh_collab_ui::kinds
