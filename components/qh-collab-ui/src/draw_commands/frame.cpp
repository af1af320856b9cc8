/*
 * Turns a list of draw commands into shapes for one map view. The display options decide the
 * canvas layout, a placement fits that canvas into a screen area, and drawing then walks the
 * commands in a map pass and, with side panels shown, a panel pass. The map pass uses the panned
 * and zoomed transform and is gated by options and filter; the panel pass uses the same transform
 * without pan and zoom and fills the hover records. Drawing derives the layout from the options
 * again, so the placement must have been fitted with the same options.
 */
#include "qh_collab_ui/draw_commands/frame.hpp"

#include "qh_collab_ui/rendering/overlays.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace qh_collab_ui {
namespace {

namespace mr = krev_minimap_renderer;
using Kind = std::size_t;

// A kind is what `DrawCommand::index()` returns, so these numbers and the case labels in
// `gate_open` have to change together with that numbering.
constexpr Kind kBuffCounters = 20;
constexpr Kind kKillFeed = 25;
constexpr Kind kChatOverlay = 26;
constexpr Kind kPanelBackground = 28;
constexpr Kind kTeamRoster = 33;
constexpr Kind kMapShape = 34;

// Relies on the panel kinds being one unbroken range, 28 to 33 inclusive.
bool panel_kind(Kind kind) { return kind >= kPanelBackground && kind <= kTeamRoster; }
// Decides the clip in the map pass: kinds 0 to 19 and 34 stay inside the map square, while 20 to
// 33 may paint over the whole canvas.
bool map_kind(Kind kind) { return kind < kBuffCounters || kind == kMapShape; }

// With both options on this is false, matching `frame_layout`, where the rosters take precedence.
bool stats_panel_only(const DisplayOptions& o) { return o.show_stats_panel && !o.show_team_rosters; }

// Whether the display options let a command of `kind` into the map pass.
bool gate_open(Kind kind, const DisplayOptions& o, bool show_dead_ships) {
  // A kind without a case falls to the default and stays hidden in the map pass, so a new kind
  // needs an entry here.
  switch (kind) {
    case 0:
    case 1:
    case 2:
    case 3: return o.show_tracers;
    case 4: return o.show_torpedoes;
    case 5: return o.show_smoke;
    case 6: return true;
    case 7: return o.show_hp_bars;
    case 8: return show_dead_ships;
    case 9:
    case 10: return o.show_capture_points;
    case 11: return o.show_camera_direction;
    case 12: return o.show_buildings;
    case 13: return o.show_weather_zones;
    case 14:
    case 16: return o.show_planes;
    case 15:
    case 17: return o.show_consumables;
    case 18: return o.show_ship_config;
    case 19: return o.show_trails || o.show_speed_trails;
    case 20: return o.show_buffs;
    case 21: return o.show_score;
    case 22: return o.show_advantage;
    case 23:
    case 24: return o.show_timer;
    // Kinds 25 and 26 lie outside the panel range, so closing the gate here means they are not
    // painted in either pass.
    case kKillFeed: return o.show_kill_feed && !stats_panel_only(o);
    case kChatOverlay: return o.show_chat && !stats_panel_only(o);
    case 27: return o.show_battle_result;
    case 28:
    case 29:
    case 30:
    case 31:
    case 32: return o.show_stats_panel;
    case kTeamRoster: return o.show_team_rosters;
    case kMapShape: return true;
    default: return false;
  }
}

LabelOptions label_options(const DisplayOptions& o) {
  return {o.show_player_names, o.show_ship_names, o.show_dead_ship_names, o.show_armament};
}

constexpr std::array<std::string_view, 10> kColumnLabels{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
constexpr std::array<std::string_view, 10> kRowLabels{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
// One cell is 76.8 map units, and the label inset below is 15 percent of that.
constexpr float kGridStep = kMapSize / 10.0F;
constexpr float kGridLabelInset = 11.52F;

void centred_text(const PaintContext& ctx, Point centre, std::string_view text, FontId font, Color32 colour,
                  ShapeList& out) {
  // Text is placed by its top-left corner, hence the half-size shift. Without a measurer the size
  // is zero and the text starts at the centre instead.
  const Point size = ctx.measure(text, font);
  out.text({centre.x - size.x / 2.0F, centre.y - size.y / 2.0F}, text, font, colour);
}

}  // namespace

MapGridStyle default_grid_style() { return {}; }

MapGridStyle renderer_grid_style(float scale) {
  return {FontId{FontFamily::Game, 11.0F * scale}, Color32::from_rgba_unmultiplied(255, 255, 255, 64),
          Color32::from_rgba_unmultiplied(255, 255, 255, 180), 1.0F};
}

// Keeps a sorted vector without duplicates, so ids 7, 3, 7 become 3, 7. Clearing keeps the
// capacity, so a set reused for each frame seldom allocates.
void ShipIdSet::assign(std::span<const DrawCommand> commands) {
  ids_.clear();
  for (const DrawCommand& command : commands) {
    if (const auto* icon = std::get_if<DrawCommand::ShipIcon>(&command.value)) ids_.push_back(icon->entity_id);
  }
  std::ranges::sort(ids_);
  const auto [first, last] = std::ranges::unique(ids_);
  ids_.erase(first, last);
}

// The binary search is valid only because `assign` leaves the ids sorted.
bool ShipIdSet::contains(std::uint32_t entity_id) const { return std::ranges::binary_search(ids_, entity_id); }

FrameLayout frame_layout(const DisplayOptions& options) {
  // Tested first, so rosters win when both options are on. They put a column on either side, 768 +
  // 2 * 280 = 1328 units; the stats panel alone adds one on the right, 768 + 280 = 1048.
  if (options.show_team_rosters) {
    const float band = kMapSize + 2.0F * kSideColumnWidth;
    return {kSideColumnWidth, band, band};
  }
  if (options.show_stats_panel) return {0.0F, kMapSize, kMapSize + kSideColumnWidth};
  return {};
}

CanvasPlacement fitted_placement(Point area_min, float w, float h, const DisplayOptions& options) {
  const FrameLayout layout = frame_layout(options);
  CanvasPlacement placement;
  placement.layout.has_side_columns = options.show_team_rosters || options.show_stats_panel ? 1U : 0U;
  placement.layout.left_inset = layout.left_margin;
  placement.canvas_width = layout.canvas_width;
  // The smaller ratio makes the whole canvas fit. With rosters in a 2656 x 800 area the ratios are
  // 2 and 1, so the scale is 1 and 664 pixels remain free on each side.
  placement.scale = std::max(std::min(w / layout.canvas_width, h / kCanvasHeight), kMinimumScale);
  const float cw = layout.canvas_width * placement.scale;
  const float ch = kCanvasHeight * placement.scale;
  // At the minimum scale the canvas can exceed the area. The margin then stops at zero, so the
  // overflow goes right and down and the top-left corner stays visible.
  const Point origin{area_min.x + std::max((w - cw) / 2.0F, 0.0F), area_min.y + std::max((h - ch) / 2.0F, 0.0F)};
  placement.canvas = {origin, {origin.x + cw, origin.y + ch}};
  return placement;
}

void draw_map_grid(const PaintContext& ctx, const MapTransform& t, const MapGridStyle& style, ShapeList& out) {
  // Follows the canvas scale but not the zoom, so lines keep their thickness while the map is
  // zoomed.
  const float width = style.line_width * t.scale;
  // Only the nine inner lines are drawn; the border of the map square gets none.
  for (int k = 1; k <= 9; ++k) {
    const float c = static_cast<float>(k) * kGridStep;
    out.segment(t.map_to_screen({c, 0.0F}), t.map_to_screen({c, kMapSize}), width, style.line_colour);
    out.segment(t.map_to_screen({0.0F, c}), t.map_to_screen({kMapSize, c}), width, style.line_colour);
  }
  const FontId font{style.label_font.family, std::max(style.label_font.size * t.scale, 7.0F)};
  for (std::size_t i = 0; i < kColumnLabels.size(); ++i) {
    // Cell centres: the first label sits at 38.4 map units. Labels go through the map transform,
    // so they move with pan and zoom although their font size ignores zoom.
    const float c = (static_cast<float>(i) + 0.5F) * kGridStep;
    centred_text(ctx, t.map_to_screen({c, kGridLabelInset}), kColumnLabels[i], font, style.label_colour, out);
  }
  for (std::size_t j = 0; j < kRowLabels.size(); ++j) {
    const float c = (static_cast<float>(j) + 0.5F) * kGridStep;
    centred_text(ctx, t.map_to_screen({kGridLabelInset, c}), kRowLabels[j], font, style.label_colour, out);
  }
}

// Appends to `out` without clearing it and leaves the clip unset at the end. `scratch` carries
// only reusable buffers between calls.
void draw_frame(const FrameView& view, const PaintContext& ctx, ScreenRect area, const CanvasPlacement& placement,
                ShapeList& out, FrameScratch& scratch, FrameDrawResult& result) {
  static const DisplayOptions kDefaults;
  const DisplayOptions& options = view.options != nullptr ? *view.options : kDefaults;
  const FrameLayout layout = frame_layout(options);
  const bool stats_only = stats_panel_only(options);
  const Point o = placement.canvas.min;
  const float s = placement.scale;

  MapTransform map;
  map.origin = o;
  map.pan = view.pan;
  map.scale = s;
  map.zoom = view.zoom;
  map.header_height = kHeaderHeight;
  map.canvas_height = kCanvasHeight;
  map.canvas_width = layout.canvas_width;
  map.columns_width = layout.band_width;
  map.left_inset = layout.left_margin;
  // Same origin, scale and insets as the map, so panels line up with it at zoom 1 and no pan.
  MapTransform panel = map;
  panel.pan = {};
  panel.zoom = 1.0F;

  // Cleared before the early return further down, so a frame without side panels does not keep the
  // hover records of the previous one.
  result.consumable_hovers.clear();
  result.player_hovers.clear();
  result.transform = map;

  // 1. Background on the given painter.
  out.set_clip(std::nullopt);
  out.rect_filled(area, view.background);

  // 2-4. The map painter: clipped to the map square (to the canvas' right edge without side panels).
  const bool panels = options.show_stats_panel || options.show_team_rosters;
  // With rosters at scale 1 the clip spans x 280 to 1048 from the canvas' left edge and y 32 to
  // 800 from its top.
  const ScreenRect map_clip{
      {o.x + layout.left_margin * s, o.y + kHeaderHeight * s},
      {panels ? o.x + (layout.left_margin + kMapSize) * s : placement.canvas.max.x, placement.canvas.max.y}};
  out.set_clip(map_clip);
  draw_map_image(map, view.map_texture, out);
  if (view.grid_style) draw_map_grid(ctx, map, view.grid_style(s), out);

  // 5. The ship ids, once, so that the filter's question is one look-up.
  scratch.ship_ids.assign(view.commands);

  // 6. Map pass.
  scratch.placed_labels.clear();
  PaintInputs inputs;
  inputs.view = map;
  inputs.icons = view.icons;
  inputs.ctx = ctx;
  inputs.labels = label_options(options);
  inputs.translator = view.translator;
  inputs.placed_labels = &scratch.placed_labels;
  for (const DrawCommand& command : view.commands) {
    const Kind kind = command.index();
    // With the stats panel alone, its commands are left entirely to the panel pass.
    if (stats_only && panel_kind(kind)) continue;
    if (!gate_open(kind, options, view.show_dead_ships)) continue;
    if (view.filter != nullptr && !view.filter->accepts(command, scratch.ship_ids)) continue;
    out.set_clip(map_kind(kind) ? std::optional(map_clip) : std::nullopt);
    scratch.paint(command, inputs, out);
  }

  // 7. Panel pass: the side panels once more, unmoved by pan and zoom, with their hover records.
  out.set_clip(std::nullopt);
  if (!stats_only && !options.show_team_rosters) return;
  // Labels placed during the map pass must not count as occupied space for the panels, which use
  // another transform.
  scratch.placed_labels.clear();
  inputs.view = panel;
  inputs.consumable_hovers = &result.consumable_hovers;
  inputs.player_hovers = &result.player_hovers;
  for (const DrawCommand& command : view.commands) {
    if (panel_kind(command.index())) scratch.paint(command, inputs, out);
  }
}

// Allocates its scratch and result afresh on each call; a caller that draws continuously should
// hold both and use the overload above.
FrameDrawResult draw_frame(const FrameView& view, const PaintContext& ctx, ScreenRect area,
                           const CanvasPlacement& placement, ShapeList& out) {
  FrameScratch scratch;
  FrameDrawResult result;
  draw_frame(view, ctx, area, placement, out, scratch, result);
  return result;
}

}  // namespace qh_collab_ui
