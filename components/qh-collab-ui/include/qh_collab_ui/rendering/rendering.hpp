#pragma once
// Painting the annotations of a map view: each annotation, the selection highlight and the active tool's
// preview, measurement marks, outlined text and the rotated ship icon; and the geometry the pointer
// interaction shares with it. Every operation appends shapes in screen pixels to a list.

#include "qh_collab_ui/types/annotation_layer.hpp"
#include "qh_collab_ui/types/shapes.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qh_collab_ui {

// Ship icon textures of a board by species name.
using ShipIconTextures = std::map<std::string, TextureRef, std::less<>>;

inline Point to_point(MapPoint p) { return {p[0], p[1]}; }
inline MapPoint to_map_point(Point p) { return {p.x, p.y}; }
inline Point to_screen(const MapTransform& t, MapPoint p) { return t.map_to_screen(to_point(p)); }
inline MapPoint to_map(const MapTransform& t, Point screen) { return to_map_point(t.screen_to_map(screen)); }

// `space_size` is the map's side in world units; without it measurements are labelled in map pixels.
void draw_annotation(const PaintContext& ctx, const Annotation& annotation, const MapTransform& t,
                     const ShipIconTextures* ship_icons, std::optional<float> space_size, ShapeList& out);
ScreenRect annotation_screen_rect(const Annotation& annotation, const MapTransform& t);
// Map units from `point` to the annotation.
float annotation_distance(const Annotation& annotation, MapPoint point);
void draw_annotation_selection(const Annotation& annotation, const MapTransform& t, ShapeList& out);
void draw_tool_preview(const PaintContext& ctx, const AnnotationTool& tool, MapPoint pointer, AnnotationColor color,
                       float stroke_width, const MapTransform& t, const ShipIconTextures* ship_icons,
                       std::optional<float> space_size, ShapeList& out);
void draw_measurement_marks(const PaintContext& ctx, MapPoint start, MapPoint end, AnnotationColor color, float width,
                            const MapTransform& t, std::optional<float> space_size, ShapeList& out);

// Where `pos` sits on the laid-out text.
enum class TextAnchor : std::uint8_t { LeftTop, LeftCenter, CenterCenter, CenterTop };
void draw_outlined_text(const PaintContext& ctx, Point pos, TextAnchor anchor, std::string_view text, FontId font,
                        Color32 color, Color32 outline, float outline_width, ShapeList& out);
// A square of side `size` centred on `centre`, turned by `yaw` (radians), in `tint`.
void ship_icon_mesh(TextureRef texture, Point centre, float size, float yaw, Color32 tint, ShapeList& out);
std::vector<MapPoint> smoothed_stroke(std::vector<MapPoint> points);

// An annotation colour as stored (premultiplied bytes).
inline Color32 stored(AnnotationColor c) { return Color32::premultiplied(c[0], c[1], c[2], c[3]); }

}  // namespace qh_collab_ui
