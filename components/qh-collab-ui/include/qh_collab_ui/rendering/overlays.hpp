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

// A capture point of a tactics board in world coordinates.
struct CapPoint {
  std::uint32_t index = 0;  // its letter, 0 = A
  float world_x = 0.0F;
  float world_z = 0.0F;
  float radius = 0.0F;  // world units
  std::int32_t team_id = 0;
  bool frozen = false;
};

struct PingMark {
  Clock::time_point created;
  MapPoint position{};
  std::array<std::uint8_t, 3> color{255, 255, 255};
};

struct RemoteCursorMark {
  std::string name;
  Clock::time_point updated;
  std::uint64_t user_id = 0;
  std::optional<MapPoint> position;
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
// True when a ping was painted (the window then asks for another frame).
bool draw_pings(std::span<const PingMark> pings, Clock::time_point now, const MapTransform& t, ShapeList& out);
void draw_remote_cursors(const PaintContext& ctx, std::span<const RemoteCursorMark> cursors,
                         std::uint64_t local_user_id, Clock::time_point now, const MapTransform& t, ShapeList& out);

}  // namespace qh_collab_ui
