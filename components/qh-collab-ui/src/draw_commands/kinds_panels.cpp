#include "kinds.hpp"

namespace qh_collab_ui::kinds {

void paint(const Cmd::ShellTracer& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}
void paint(const Cmd::RibbonPanel& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}
void paint(const Cmd::EventFeed& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}
void paint(const Cmd::TeamRoster& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}
void paint(const Cmd::Shape& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}

}  // namespace qh_collab_ui::kinds
