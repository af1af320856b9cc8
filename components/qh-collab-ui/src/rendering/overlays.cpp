#include "qh_collab_ui/rendering/overlays.hpp"

namespace qh_collab_ui {

std::vector<Point> map_points_to_screen(std::span<const MapPoint> points, const MapTransform& t) {
  std::vector<Point> out;
  out.reserve(points.size());
  for (const auto& p : points) out.push_back(t.map_to_screen({p[0], p[1]}));
  return out;
}

void draw_map_image(const MapTransform& /*t*/, std::optional<TextureRef> /*map_texture*/, ShapeList& /*out*/) {}

void draw_cap_point(const PaintContext& /*ctx*/, const MapTransform& /*t*/, std::int32_t /*space_size*/,
                    const CapPoint& /*point*/, ShapeList& /*out*/) {}

void draw_range_circle(const PaintContext& /*ctx*/, ShapeList& /*out*/, Point /*centre*/, float /*radius*/,
                       std::array<std::uint8_t, 3> /*color*/, float /*opacity*/, bool /*dashed*/,
                       std::optional<std::string_view> /*label*/, std::vector<ScreenRect>* /*placed_labels*/) {}

bool draw_pings(std::span<const PingMark> /*pings*/, Clock::time_point /*now*/, const MapTransform& /*t*/,
                ShapeList& /*out*/) {
  return false;
}

void draw_remote_cursors(const PaintContext& /*ctx*/, std::span<const RemoteCursorMark> /*cursors*/,
                         std::uint64_t /*local_user_id*/, Clock::time_point /*now*/, const MapTransform& /*t*/,
                         ShapeList& /*out*/) {}

}  // namespace qh_collab_ui
