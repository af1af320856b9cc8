#pragma once
// One minimap frame on the canvas: the layout (map square, top bar, side panels), the background, the map
// image and grid, which commands are painted (display options and the caller's filter), with which
// transform, clipped to the map or not, and in which of the two passes.

#include "krev_minimap_renderer/renderer/minimap_renderer.hpp"
#include "qh_collab_ui/draw_commands/painter.hpp"
#include "qh_collab_ui/types/shapes.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace qh_collab_ui {

// The renderer window's display options, one flag per checkbox of its display settings.
using DisplayOptions = krev_minimap_renderer::MinimapOptions;

// The look of the 10 x 10 map grid; sizes in canvas units.
struct MapGridStyle {
  FontId label_font{FontFamily::Proportional, 9.0F};
  Color32 line_colour = Color32::from_rgba_unmultiplied(180, 180, 180, 32);
  Color32 label_colour = Color32::from_rgba_unmultiplied(200, 200, 200, 180);
  float line_width = 0.5F;
};
MapGridStyle default_grid_style();
// The renderer window's grid at canvas scale `scale`.
MapGridStyle renderer_grid_style(float scale);
using GridStyleProvider = std::function<MapGridStyle(float scale)>;

// The entity ids of the ship icons of one frame; refilled in place.
class ShipIdSet {
 public:
  void assign(std::span<const DrawCommand> commands);
  bool contains(std::uint32_t entity_id) const;
  std::span<const std::uint32_t> ids() const { return ids_; }

 private:
  std::vector<std::uint32_t> ids_;  // sorted, unique
};

// Which commands the window paints beyond its display options.
class CommandFilter {
 public:
  virtual ~CommandFilter() = default;
  virtual bool accepts(const DrawCommand& command, const ShipIdSet& ship_ids) const = 0;
};

struct FrameView {
  std::optional<TextureRef> map_texture;
  std::span<const DrawCommand> commands;
  IconTextureSet icons;
  const DisplayOptions* options = nullptr;  // none: the defaults
  const CommandFilter* filter = nullptr;    // none: every command
  const LabelTranslator* translator = nullptr;
  Point pan;
  GridStyleProvider grid_style;  // empty: no grid
  float zoom = 1.0F;
  Color32 background = Color32::opaque(20, 25, 35);
  bool show_dead_ships = true;
};

struct FrameDrawResult {
  std::vector<RosterConsumableHover> consumable_hovers;
  std::vector<RosterPlayerHover> player_hovers;
  MapTransform transform;
};

// Canvas units of a layout.
struct FrameLayout {
  float left_margin = 0.0F;
  float band_width = kMapSize;
  float canvas_width = kMapSize;
};
FrameLayout frame_layout(const DisplayOptions& options);

using CommandPainter = void (*)(const DrawCommand& command, const PaintInputs& in, ShapeList& out);

// What a window keeps between frames so that a steady frame does not allocate.
struct FrameScratch {
  ShipIdSet ship_ids;
  std::vector<ScreenRect> placed_labels;
  CommandPainter paint = &paint_draw_commands;  // tests watch the passes through their own
};

// Appends the frame's shapes to `out`, the map's under a clip run of the map square; `area` receives the
// background. `result`'s lists are refilled.
void draw_frame(const FrameView& view, const PaintContext& ctx, ScreenRect area, const CanvasPlacement& placement,
                ShapeList& out, FrameScratch& scratch, FrameDrawResult& result);
FrameDrawResult draw_frame(const FrameView& view, const PaintContext& ctx, ScreenRect area,
                           const CanvasPlacement& placement, ShapeList& out);

// The canvas of `options`' layout fitted into a w x h area at `area_min`, centred (pinned to the top-left
// along an axis where it does not fit).
CanvasPlacement fitted_placement(Point area_min, float w, float h, const DisplayOptions& options);

// Eighteen lines and the labels "1".."10" and "A".."J", following pan and zoom.
void draw_map_grid(const PaintContext& ctx, const MapTransform& transform, const MapGridStyle& style, ShapeList& out);

}  // namespace qh_collab_ui
