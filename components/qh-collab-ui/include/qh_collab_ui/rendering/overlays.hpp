#pragma once
// What a map view paints besides annotations: the map image, a board's capture points, range circles with
// labels that avoid each other, pings and the other participants' cursors.

#include "qh_collab_ui/types/annotation_layer.hpp"
#include "qh_collab_ui/types/shapes.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qh_collab_ui {

using Clock = std::chrono::steady_clock;

// A capture point of a tactics board in world coordinates, with the widths of the saved preset's record.
struct CapPoint {
  std::uint64_t index = 0;  // its letter, 0 = A
  float world_x = 0.0F;
  float world_z = 0.0F;
  float radius = 0.0F;  // world units
  std::int64_t team_id = 0;
  bool frozen = false;
};

// A ping as the windows keep it, by the renderer window's field names so that `draw_pings` takes a window's
// list itself: placed at a GUI time (the session's steady-clock pings are converted by their age when the
// window takes them).
struct PingMark {
  MapPoint position{};
  double placed_at = 0.0;  // GUI time, seconds
  std::array<std::uint8_t, 3> colour{255, 255, 255};
};

// The fields of the session's cursor entries, by the same names, so that `draw_remote_cursors` takes the
// session's list itself.
struct RemoteCursorMark {
  std::string name;
  Clock::time_point last_update;
  std::uint64_t user_id = 0;
  std::optional<MapPoint> pos;
  std::array<std::uint8_t, 3> color{200, 200, 200};
};

std::vector<Point> map_points_to_screen(std::span<const MapPoint> points, const MapTransform& t);
void draw_map_image(const MapTransform& t, std::optional<TextureRef> map_texture, ShapeList& out);
// Nothing for a space size of 0 or less.
void draw_cap_point(const PaintContext& ctx, const MapTransform& t, std::int32_t space_size, const CapPoint& point,
                    ShapeList& out);
// Pushes the circle and its label; the label's rectangle goes into `placed_labels` when given.
void draw_range_circle(const PaintContext& ctx, ShapeList& out, Point centre, float radius,
                       std::array<std::uint8_t, 3> color, float opacity, bool dashed,
                       std::optional<std::string_view> label, std::vector<ScreenRect>* placed_labels);
// One ping at GUI time `now`; true when it is still live and was painted.
bool draw_ping(MapPoint position, double placed_at, std::array<std::uint8_t, 3> colour, double now,
               const MapTransform& t, ShapeList& out);

// Every live ping of a list of `PingMark` or of the window's own pings; true when one was painted (the
// window then asks for another frame).
template <class Pings>
bool draw_pings(const Pings& pings, double now, const MapTransform& t, ShapeList& out) {
  bool painted = false;
  for (const auto& p : pings) painted = draw_ping(p.position, p.placed_at, p.colour, now, t, out) || painted;
  return painted;
}

// One participant's cursor, whoever it belongs to; nothing without a position or older than 5 seconds.
void draw_remote_cursor(const PaintContext& ctx, std::string_view name, Clock::time_point last_update,
                        const std::optional<MapPoint>& pos, std::array<std::uint8_t, 3> color, Clock::time_point now,
                        const MapTransform& t, ShapeList& out);

// Every cursor but the local user's, read in place: a list of `RemoteCursorMark` or the session state's
// own cursor entries (the caller holds the state's lock for the call).
template <class Cursors>
void draw_remote_cursors(const PaintContext& ctx, const Cursors& cursors, std::uint64_t local_user_id,
                         Clock::time_point now, const MapTransform& t, ShapeList& out) {
  for (const auto& c : cursors) {
    if (c.user_id == local_user_id) continue;
    draw_remote_cursor(ctx, c.name, c.last_update, c.pos, c.color, now, t, out);
  }
}

}  // namespace qh_collab_ui
