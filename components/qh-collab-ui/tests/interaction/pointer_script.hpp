/*
 * Builds map transforms and single pointer responses by hand, so interaction code can be driven
 * without a GUI. The drag and click builders mostly start from hover and then set the flags of one
 * frame. A gesture is played by passing a start, a move and a stop response in that order.
 */
#pragma once
// Pointer frames for the interaction tests, on a board whose screen points are its map points.

#include "qh_collab_ui/interaction/pointer.hpp"
#include "qh_collab_ui/types/geometry.hpp"

namespace qh_collab_ui::test {

inline MapTransform board_transform(float zoom = 1.0F, Point pan = {}) {
  MapTransform t;
  t.pan = pan;
  t.zoom = zoom;
  t.header_height = 0.0F;
  t.canvas_height = kMapSize;
  return t;
}

inline PointerResponse hover(Point p) {
  PointerResponse r;
  r.hover = p;
  return r;
}
inline PointerResponse with_shift(PointerResponse r) {
  r.shift = true;
  return r;
}
inline PointerResponse with_ctrl(PointerResponse r) {
  r.ctrl = true;
  return r;
}
inline PointerResponse drag_start(Point p) {
  PointerResponse r = hover(p);
  // The first frame of a drag counts as dragged too, as it does in the responses read from ImGui.
  r.drag_started = r.dragged = true;
  r.down[0] = true;
  return r;
}
inline PointerResponse drag_to(Point p, Point delta = {}) {
  PointerResponse r = hover(p);
  r.dragged = true;
  r.down[0] = true;
  r.drag_delta = delta;
  return r;
}
inline PointerResponse drag_stop(Point p) {
  // Neither dragged nor down is set on the stopping frame.
  PointerResponse r = hover(p);
  r.drag_stopped = true;
  r.released[0] = true;
  return r;
}
inline PointerResponse drag_stop_outside() {
  PointerResponse r;
  r.drag_stopped = true;
  r.released[0] = true;
  return r;
}
inline PointerResponse click(Point p) {
  PointerResponse r = hover(p);
  r.clicked = true;
  r.released[0] = true;
  return r;
}

}  // namespace qh_collab_ui::test
