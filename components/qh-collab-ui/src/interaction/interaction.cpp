/*
 * Turns one frame's pointer response into changes of an annotation layer. handle_draw_input serves
 * the drawing tools: it keeps an unfinished shape inside layer.tool between frames and returns the
 * finished annotation, or the index to erase, without touching the list itself.
 * handle_annotation_interaction serves the selection and edits annotations in place, reporting the
 * indices it changed. Its rotating and dragging_endpoint flags live in the layer, are set when a
 * drag starts and must last until it stops. The cursor function reads the same state and the same
 * handle test, so the cursor agrees with what a press would grab.
 */
#include "qh_collab_ui/interaction/interaction.hpp"

#include "qh_collab_ui/rendering/rendering.hpp"

#include <cmath>
#include <limits>
#include <utility>

namespace qh_collab_ui {

namespace {

float distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
float distance(MapPoint a, MapPoint b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

std::optional<MapPoint> pointer_map_point(const PointerResponse& response, const MapTransform& transform) {
  if (!response.hover) return std::nullopt;
  return to_map(transform, *response.hover);
}

// The nearest annotation by distance; the first of equal distances wins.
std::optional<std::size_t> nearest_within_hit_radius(const AnnotationLayer& layer, MapPoint point) {
  std::optional<std::size_t> best;
  float best_distance = std::numeric_limits<float>::infinity();
  // A NaN distance fails the comparison and cannot win. The strict comparison also keeps the
  // earlier of two equals.
  for (std::size_t i = 0; i < layer.annotations.size(); ++i) {
    const float d = annotation_distance(layer.annotations[i], point);
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  // The limit is exclusive and is checked only for the nearest, since nothing farther could pass
  // it.
  if (best && best_distance < kHitRadius) return best;
  return std::nullopt;
}

// Must name the same kinds as set_rotation. A kind listed here alone would show a handle and take
// the drag, yet never turn.
bool rotatable(const Annotation& a) {
  return std::holds_alternative<annotation::Ship>(a) || std::holds_alternative<annotation::Rectangle>(a) ||
         std::holds_alternative<annotation::Triangle>(a);
}

// The one selected index while exactly one valid annotation is selected.
std::optional<std::size_t> single_selection(const AnnotationLayer& layer) {
  if (layer.selection.size() != 1) return std::nullopt;
  const std::size_t index = *layer.selection.begin();
  // The selection holds plain indices, which can point past the end of the list, so the callers
  // get nothing instead of a bad index.
  if (index >= layer.annotations.size()) return std::nullopt;
  return index;
}

// Builds the shape between press point s and release point p. Gives nothing when the drag was too
// short or the tool is not one of these five, so a small slip of the pointer creates no
// annotation.
std::optional<Annotation> finish_two_point(const AnnotationTool& tool, MapPoint s, MapPoint p, AnnotationColor color,
                                           float width) {
  const float length = distance(s, p);
  if (std::holds_alternative<tool::Line>(tool)) {
    if (length > kMinShapeSize) return annotation::Line{s, p, color, width};
  } else if (std::holds_alternative<tool::Measurement>(tool)) {
    if (length > kMinShapeSize) return annotation::Measurement{s, p, color, width};
  } else if (const auto* circle = std::get_if<tool::Circle>(&tool)) {
    // The press point is the centre and the drag length the radius; the triangle below uses the
    // two in the same way.
    if (length > kMinShapeSize) return annotation::Circle{s, length, color, width, circle->filled};
  } else if (const auto* triangle = std::get_if<tool::Triangle>(&tool)) {
    if (length > kMinShapeSize) return annotation::Triangle{s, length, 0.0F, color, width, triangle->filled};
  } else if (const auto* rect = std::get_if<tool::Rectangle>(&tool)) {
    // s and p are opposite corners in either order. A drag from (10, 10) to (30, 50) gives half
    // sizes (10, 20) and the centre (20, 30).
    const MapPoint half{std::abs(p[0] - s[0]) / 2.0F, std::abs(p[1] - s[1]) / 2.0F};
    // Each side is tested on its own, so a long but nearly flat drag is dropped too.
    if (half[0] > kMinShapeSize && half[1] > kMinShapeSize) {
      const MapPoint centre{(s[0] + p[0]) / 2.0F, (s[1] + p[1]) / 2.0F};
      return annotation::Rectangle{centre, half, 0.0F, color, width, rect->filled};
    }
  }
  return std::nullopt;
}

// Finds the pending press point of whichever tool is active, or null for tools without one. The
// pointer leads into the tool itself and dies when layer.tool is assigned.
std::optional<MapPoint>* start_point_of(AnnotationTool& tool) {
  return std::visit(
      [](auto& t) -> std::optional<MapPoint>* {
        // Chosen by the member's presence, so a new tool with a start field arrives here by
        // itself; it still needs a branch in finish_two_point to produce anything.
        if constexpr (requires { t.start; }) {
          return &t.start;
        } else {
          return nullptr;
        }
      },
      tool);
}

void two_point_input(AnnotationLayer& layer, std::optional<MapPoint>& start, const PointerResponse& response,
                     std::optional<MapPoint> pointer, DrawOutcome& out) {
  // A drag that begins without a map position leaves start unset, and its release then does
  // nothing.
  if (response.drag_started_with(PointerButton::Primary) && pointer) start = pointer;
  if (response.drag_stopped_with(PointerButton::Primary) && start) {
    if (pointer) out.created = finish_two_point(layer.tool, *start, *pointer, layer.color, layer.stroke_width);
    // Cleared even when the pointer is gone or the shape was too small, so an old press point
    // cannot leak into the next drag.
    start.reset();
  }
}

// Freehand and arrow strokes: points as they come while the primary button drags.
void stroke_input(AnnotationLayer& layer, std::optional<std::vector<MapPoint>>& points, bool arrow,
                  const PointerResponse& response, std::optional<MapPoint> pointer, DrawOutcome& out) {
  if (response.dragged_with(PointerButton::Primary) && pointer) {
    if (!points) points.emplace();
    // With shift held the arrow shrinks to its first point and the current one, a straight line.
    // The points in between are lost; letting go of shift continues from these two.
    if (arrow && response.shift) {
      const MapPoint first = points->empty() ? *pointer : points->front();
      *points = {first, *pointer};
    } else {
      points->push_back(*pointer);
    }
  }
  if (!response.drag_stopped_with(PointerButton::Primary)) return;
  // Taking the points empties the tool before the length check, so a stroke dropped for having
  // fewer than two points does not carry over to the next.
  std::optional<std::vector<MapPoint>> taken = std::exchange(points, std::nullopt);
  if (!taken || taken->size() < 2) return;
  if (arrow) {
    // An arrow of two points is already straight and skips the smoothing; freehand strokes go
    // through it at any length.
    std::vector<MapPoint> tip = taken->size() == 2 ? std::move(*taken) : smoothed_stroke(std::move(*taken));
    out.created = annotation::Arrow{std::move(tip), layer.color, layer.stroke_width};
  } else {
    out.created = annotation::FreehandStroke{smoothed_stroke(std::move(*taken)), layer.color, layer.stroke_width};
  }
}

void set_rotation(Annotation& a, float angle) {
  if (auto* ship = std::get_if<annotation::Ship>(&a)) {
    ship->yaw = angle;
  } else if (auto* rect = std::get_if<annotation::Rectangle>(&a)) {
    rect->rotation = angle;
  } else if (auto* triangle = std::get_if<annotation::Triangle>(&a)) {
    triangle->rotation = angle;
  }
}

void move(MapPoint& p, float dx, float dy) {
  p[0] += dx;
  p[1] += dy;
}

}  // namespace

DrawOutcome handle_draw_input(AnnotationLayer& layer, const PointerResponse& response, const MapTransform& transform) {
  DrawOutcome out;
  const std::optional<MapPoint> pointer = pointer_map_point(response, transform);
  AnnotationTool& active = layer.tool;
  // Two-point tools are found first by their start field, the others by type. A tool that matches
  // no branch, such as Select, returns an empty outcome.
  if (auto* start = start_point_of(active)) {
    two_point_input(layer, *start, response, pointer, out);
  } else if (auto* freehand = std::get_if<tool::Freehand>(&active)) {
    stroke_input(layer, freehand->points, false, response, pointer, out);
  } else if (auto* arrow = std::get_if<tool::Arrow>(&active)) {
    stroke_input(layer, arrow->points, true, response, pointer, out);
  } else if (const auto* ship = std::get_if<tool::PlaceShip>(&active)) {
    if (response.clicked && pointer) {
      out.created = annotation::Ship{*pointer, ship->yaw, ship->species, ship->friendly, std::nullopt};
    }
  } else if (std::holds_alternative<tool::Eraser>(active)) {
    // No annotation within the hit radius leaves erase empty, so a click on bare map removes
    // nothing.
    if (response.clicked && pointer) out.erase = nearest_within_hit_radius(layer, *pointer);
  }
  return out;
}

// The steps run in a fixed order: grab a handle, turn, end the turn, handle a click, move, report
// the release. Later steps test layer.rotating as the earlier ones left it, so moving a step
// changes which drags count as a turn and which as a move.
InteractionOutcome handle_annotation_interaction(AnnotationLayer& layer, const PointerResponse& response,
                                                 const MapTransform& transform) {
  InteractionOutcome out;
  const bool primary_drag = response.dragged_with(PointerButton::Primary);
  const bool primary_stop = response.drag_stopped_with(PointerButton::Primary);

  // Handles are tested only as the drag starts. Afterwards the flags decide, so the pointer may
  // leave the handle without losing it.
  if (response.drag_started_with(PointerButton::Primary) && response.hover) {
    if (const auto index = single_selection(layer)) {
      const Annotation& a = layer.annotations[*index];
      const Point x = *response.hover;
      if (rotatable(a)) {
        if (over_rotation_handle(layer, *index, transform, x)) layer.rotating = true;
      } else if (const auto* m = std::get_if<annotation::Measurement>(&a)) {
        // Measured on screen, so the grab area keeps its size at any zoom. The start is tested
        // first and wins when both ends are in reach.
        if (distance(x, to_screen(transform, m->start)) < kEndpointGrabRadius) {
          layer.dragging_endpoint = 0;
        } else if (distance(x, to_screen(transform, m->end)) < kEndpointGrabRadius) {
          layer.dragging_endpoint = 1;
        }
      }
    }
  }

  if (layer.rotating && primary_drag && response.hover) {
    if (const auto index = single_selection(layer)) {
      const ScreenRect r = annotation_screen_rect(layer.annotations[*index], transform);
      // The turn is about the middle of the annotation's screen rectangle, worked out anew in each
      // frame.
      const Point c{(r.min.x + r.max.x) / 2.0F, (r.min.y + r.max.y) / 2.0F};
      const Point x = *response.hover;
      // 0 straight above the centre, -pi/2 straight right of it.
      set_rotation(layer.annotations[*index], -std::atan2(x.x - c.x, c.y - x.y));
    }
  }

  if (layer.rotating && primary_stop) {
    // Reset before the last step below, which therefore runs on this release as well and lists the
    // turned annotation in changed.
    layer.rotating = false;
    if (layer.selection.size() == 1) out.rotation_done = *layer.selection.begin();
  }

  if (response.clicked && response.hover) {
    const MapPoint p = to_map(transform, *response.hover);
    if (const auto hit = nearest_within_hit_radius(layer, p)) {
      // A plain click selects the hit alone. With ctrl it toggles: erase returns 0 for an index
      // that was not selected, and only then is it inserted.
      if (!response.ctrl) {
        select_only(layer, *hit);
      } else if (!layer.selection.erase(*hit)) {
        layer.selection.insert(*hit);
      }
    } else if (!response.ctrl) {
      // A click on bare map clears the selection; with ctrl held it is kept, so a near miss does
      // not undo a multiple selection.
      layer.selection.clear();
    }
    out.clicked = true;
  }

  if (!layer.rotating && primary_drag && !layer.selection.empty()) {
    // Screen units per map unit. At scale 1.5 and zoom 2 a drag of 30 on screen moves the shape by
    // 10 on the map; a factor of 0 or less moves nothing instead of dividing by it.
    const float per_unit = transform.scale * transform.zoom;
    const float dx = per_unit > 0.0F ? response.drag_delta.x / per_unit : 0.0F;
    const float dy = per_unit > 0.0F ? response.drag_delta.y / per_unit : 0.0F;
    const auto index = single_selection(layer);
    auto* m = index ? std::get_if<annotation::Measurement>(&layer.annotations[*index]) : nullptr;
    // Only a single selected measurement has ends to pull. In every other case the drag moves the
    // whole selection.
    if (layer.dragging_endpoint && m != nullptr) {
      move(*layer.dragging_endpoint == 0 ? m->start : m->end, dx, dy);
      out.changed = {*index};
    } else {
      for (const std::size_t i : layer.selection) {
        if (i >= layer.annotations.size()) continue;
        translate_annotation(layer.annotations[i], dx, dy);
        out.changed.push_back(i);
      }
    }
  }

  if (!layer.rotating && primary_stop && !layer.selection.empty()) {
    layer.dragging_endpoint.reset();
    // assign replaces whatever the move step added in this frame, so no index is listed twice.
    out.changed.assign(layer.selection.begin(), layer.selection.end());
  }
  return out;
}

std::optional<CanvasCursor> annotation_cursor_icon(const AnnotationLayer& layer, const PointerResponse& response,
                                                   const MapTransform& transform) {
  if (std::holds_alternative<tool::PlaceShip>(layer.tool)) return CanvasCursor::Cell;
  if (!std::holds_alternative<tool::Select>(layer.tool)) return CanvasCursor::Crosshair;
  if (layer.selection.empty()) return std::nullopt;
  // Tested before the handle, because during a turn the pointer is usually no longer on it.
  if (layer.rotating) return CanvasCursor::Grabbing;
  if (layer.selection.size() > 1) return CanvasCursor::Grab;
  if (const auto index = single_selection(layer)) {
    if (rotatable(layer.annotations[*index]) && response.hover &&
        over_rotation_handle(layer, *index, transform, *response.hover)) {
      return CanvasCursor::Alias;
    }
  }
  return CanvasCursor::Grab;
}

bool over_rotation_handle(const AnnotationLayer& layer, std::size_t index, const MapTransform& transform,
                          Point screen) {
  if (index >= layer.annotations.size()) return false;
  const ScreenRect r = annotation_screen_rect(layer.annotations[index], transform);
  // The handle sits above the middle of the rectangle's top edge. Offset and radius are in screen
  // units, so zoom does not change its size.
  const Point handle{(r.min.x + r.max.x) / 2.0F, r.min.y - kRotationHandleOffset};
  return distance(screen, handle) < kRotationHandleRadius;
}

void translate_annotation(Annotation& annotation, float dx, float dy) {
  std::visit(
      [&](auto& a) {
        // The members a kind has decide what moves, so a new kind using one of these names needs
        // no change here; one with none of them compiles and stays where it is. A kind with start
        // must also have end.
        if constexpr (requires { a.pos; }) move(a.pos, dx, dy);
        if constexpr (requires { a.points; }) {
          for (MapPoint& p : a.points) move(p, dx, dy);
        }
        if constexpr (requires { a.start; }) {
          move(a.start, dx, dy);
          move(a.end, dx, dy);
        }
        if constexpr (requires { a.center; }) move(a.center, dx, dy);
      },
      annotation);
}

void select_only(AnnotationLayer& layer, std::size_t index) {
  layer.selection.clear();
  layer.selection.insert(index);
}

}  // namespace qh_collab_ui
