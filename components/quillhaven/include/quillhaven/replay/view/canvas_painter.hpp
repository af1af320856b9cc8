#pragma once
// Paints map frames with the minimap renderer's CPU canvas until the vector painter of the annotation
// subsystem takes over: a window's frame is drawn into one picture, uploaded into one texture that is
// updated in place, and shown over the canvas rectangle through the map transform.

#include "krev_minimap_renderer/assets/image.hpp"
#include "quillhaven/app/textures/textures.hpp"
#include "quillhaven/replay/view/map_view.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>

namespace quillhaven::replay::view {

using ShipIds = std::unordered_set<std::uint32_t>;
// Whether a draw command is painted; `frame_ships` holds the entity ids of the frame's ship icons. The map
// view's draw-command filter plugs in here.
using PaintFilter = std::function<bool(const FramePaintRequest& request, const window::DrawCommand& command,
                                       const ShipIds& frame_ships)>;

// The canvas takes and gives RGB; textures are RGBA (opaque). None when the picture is shorter than its size.
[[nodiscard]] std::optional<krev_minimap_renderer::RgbImage> rgb_of(const krev_minimap_renderer::RgbaImage& rgba);
[[nodiscard]] krev_minimap_renderer::RgbaImage rgba_of(const krev_minimap_renderer::RgbImage& rgb);

// One painter serves every renderer window; it runs on the GUI thread, and `uploader` makes and updates the
// textures. A frame is drawn on the canvas again only when its identity (the list, when the identity is 0), the canvas
// layout, the overrides, the dead-ships switch or the window's assets and fonts change; zoom and pan only change which
// part of the picture is shown. Dead ship icons are left out while the dead-ships switch is off.
FramePainter make_canvas_frame_painter(std::shared_ptr<app::textures::TextureUploader> uploader,
                                       PaintFilter filter = {});

// The hover regions of the roster commands of a frame, in screen points: where the canvas draws each row and
// each consumable slot. The roster columns are never zoomed.
FramePaintResult canvas_hover_regions(const window::DrawCommands& commands, float font_scale_factor,
                                      const MapTransform& transform);

// A part of the picture and where it shows on screen; UVs in 0..1 of the picture.
struct TexturedRect {
  ScreenRect screen;
  Point uv_min;
  Point uv_max;
};
// The part of the map square that the transform's zoom and pan show, in a picture `picture_width` wide and
// 800 high whose map square starts at the transform's left inset; none when nothing of it is visible.
std::optional<TexturedRect> visible_map_part(const MapTransform& transform, float picture_width);

}  // namespace quillhaven::replay::view
