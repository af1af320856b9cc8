#include "qh_collab_ui/rendering/rendering.hpp"

#include "qh_collab_protocol/geometry/geometry.hpp"

#include <cmath>
#include <limits>

namespace qh_collab_ui {

void draw_annotation(const PaintContext& /*ctx*/, const Annotation& /*annotation*/, const MapTransform& /*t*/,
                     const ShipIconTextures* /*ship_icons*/, std::optional<float> /*space_size*/, ShapeList& /*out*/) {}

ScreenRect annotation_screen_rect(const Annotation& /*annotation*/, const MapTransform& /*t*/) { return {}; }

float annotation_distance(const Annotation& /*annotation*/, MapPoint /*point*/) {
  return std::numeric_limits<float>::max();
}

void draw_annotation_selection(const Annotation& /*annotation*/, const MapTransform& /*t*/, ShapeList& /*out*/) {}

void draw_tool_preview(const PaintContext& /*ctx*/, const AnnotationTool& /*tool*/, MapPoint /*pointer*/,
                       AnnotationColor /*color*/, float /*stroke_width*/, const MapTransform& /*t*/,
                       const ShipIconTextures* /*ship_icons*/, std::optional<float> /*space_size*/,
                       ShapeList& /*out*/) {}

void draw_measurement_marks(const PaintContext& /*ctx*/, MapPoint /*start*/, MapPoint /*end*/,
                            AnnotationColor /*color*/, float /*width*/, const MapTransform& /*t*/,
                            std::optional<float> /*space_size*/, ShapeList& /*out*/) {}

void draw_outlined_text(const PaintContext& /*ctx*/, Point /*pos*/, TextAnchor /*anchor*/, std::string_view /*text*/,
                        FontId /*font*/, Color32 /*color*/, Color32 /*outline*/, float /*outline_width*/,
                        ShapeList& /*out*/) {}

void ship_icon_mesh(TextureRef texture, Point centre, float size, float yaw, Color32 tint, ShapeList& out) {
  const float half = size / 2.0F;
  const float s = std::sin(yaw);
  const float c = std::cos(yaw);
  const auto place = [&](float x, float y) { return Point{centre.x + x * s - y * c, centre.y + x * c + y * s}; };
  const std::array<MeshVertex, 4> v{
      MeshVertex{place(-half, -half), {0, 0}, tint}, MeshVertex{place(half, -half), {1, 0}, tint},
      MeshVertex{place(half, half), {1, 1}, tint}, MeshVertex{place(-half, half), {0, 1}, tint}};
  static constexpr std::array<std::uint32_t, 6> kTriangles{0, 1, 2, 0, 2, 3};
  out.mesh(texture, v, kTriangles);
}

std::vector<MapPoint> smoothed_stroke(std::vector<MapPoint> points) {
  return qh_collab_protocol::geometry::smooth_stroke(std::move(points));
}

}  // namespace qh_collab_ui
