#pragma once
// Paints one minimap draw command as shapes. The frame drawing calls `paint_draw_commands` for each command
// of a frame in list order and decides which commands are painted and where their shapes go; the painter
// only turns one command into shapes and never fails: missing icons and texts fall back.

#include "krev_minimap_renderer/canvas/labels.hpp"
#include "krev_minimap_renderer/draw_command/draw_command.hpp"
#include "qh_collab_ui/rendering/overlays.hpp"
#include "qh_collab_ui/rendering/rendering.hpp"
#include "qh_collab_ui/types/shapes.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qh_collab_ui {

using krev_minimap_renderer::DrawCommand;
using krev_minimap_renderer::Rgb;
// Turns label keys of commands into display texts in the current language; never fails.
using LabelTranslator = krev_minimap_renderer::LabelProvider;
using LabelKey = krev_minimap_renderer::HudLabel;

// The painter's names for the command kinds and their parts.
using ShotTracer = DrawCommand::ShellTracer;
using ShotTracerHead = DrawCommand::ShellHead;
using FadedShotTracer = DrawCommand::ShellTracerFaded;
using FadedShotTracerHead = DrawCommand::ShellHeadFaded;
using BuffZoneMarker = DrawCommand::BuffZoneCircle;
using CaptureZone = DrawCommand::CapturePointCircle;
using CameraDirection = DrawCommand::DirectionLine;
using ZoneCircle = DrawCommand::ZoneDisc;
using ConsumableZone = DrawCommand::ConsumableRange;
using PlaneZone = DrawCommand::PatrolZoneDisc;
using TrailDots = DrawCommand::Trail;
using BuffCounters = DrawCommand::BuffPanel;
using ChatOverlay = DrawCommand::ChatPanel;
using PanelBackground = DrawCommand::SidePanelBackground;
using ShipHealthCard = DrawCommand::ShipCard;
using EventLog = DrawCommand::EventFeed;
using MapShape = DrawCommand::Shape;
using ShapeGeometry = krev_minimap_renderer::ShapeKind;
using OpenPolyline = krev_minimap_renderer::ShapeKind::Polyline;
using DamageEntry = krev_minimap_renderer::DamageLine;
using EventLogEntry = krev_minimap_renderer::FeedEntry;

using IconMap = std::map<std::string, TextureRef, std::less<>>;

// The window's icon textures by name; an absent map lacks every name.
struct IconTextureSet {
  const IconMap* ship_icons = nullptr;
  const IconMap* plane_icons = nullptr;
  const IconMap* ship_outlines = nullptr;
  const IconMap* building_icons = nullptr;
  const IconMap* consumable_icons = nullptr;
  const IconMap* ribbon_icons = nullptr;
  const IconMap* sub_ribbon_icons = nullptr;
  const IconMap* weapon_icons = nullptr;
  const IconMap* powerup_icons = nullptr;
  std::optional<TextureRef> silhouette;
};

// Looks a name up in a map that may be absent.
std::optional<TextureRef> find_icon(const IconMap* map, std::string_view name);

struct LabelOptions {
  bool player_names = true;
  bool ship_names = true;
  bool dead_ship_names = true;
  bool armament = false;
};

// Tooltips over a roster's players and consumable slots, in screen pixels.
struct RosterPlayerHover {
  std::string player_name;
  std::string ship_name;
  std::optional<std::string> clan_tag;
  ScreenRect rect;
  std::uint64_t player_value = 0;
  std::uint32_t entity_id = 0;
};
struct RosterConsumableHover {
  krev_minimap_renderer::RosterConsumable slot;
  ScreenRect rect;
  std::uint32_t entity_id = 0;  // the ship whose row shows the slot
};

// Everything one painting pass shares besides the command.
struct PaintInputs {
  MapTransform view;
  IconTextureSet icons;
  PaintContext ctx;
  LabelOptions labels;
  const LabelTranslator* translator = nullptr;       // none: the renderer's English texts
  std::vector<ScreenRect>* placed_labels = nullptr;  // range-circle labels placed so far in this pass
  // Given only in the panel pass; only team rosters append.
  std::vector<RosterConsumableHover>* consumable_hovers = nullptr;
  std::vector<RosterPlayerHover>* player_hovers = nullptr;
};

// Appends the shapes of one command to `out` (the frame drawing reuses one list per frame).
void paint_draw_commands(const DrawCommand& command, const PaintInputs& in, ShapeList& out);

// ---- Helpers the kinds share

Point map_to_screen(const MapTransform& view, Point map);
inline Point map_to_screen(const MapTransform& view, krev_minimap_renderer::Point map) {
  return map_to_screen(view, Point{map.x, map.y});
}
// The RGB with alpha trunc(clamp(f * 255, 0, 255)), given unmultiplied.
Color32 rgb_with_alpha_fraction(Rgb rgb, float fraction);
inline Color32 opaque(Rgb rgb) { return Color32::opaque(rgb.r, rgb.g, rgb.b); }
inline Color32 unmultiplied(Rgb rgb, std::uint8_t alpha) {
  return Color32::from_rgba_unmultiplied(rgb.r, rgb.g, rgb.b, alpha);
}
FontId game_font(float size);
float text_width(const PaintContext& ctx, std::string_view text, FontId font);
// The name lines above an icon at `anchor`, `u` the size factor.
void draw_ship_labels(const PaintContext& ctx, Point anchor, float u, const std::optional<std::string>& player_name,
                      const std::optional<std::string>& ship_name, std::optional<Rgb> name_colour, ShapeList& out);
std::string dead_icon_name(std::string_view name, bool own_ship);
std::string building_icon_name(std::uint8_t building_type, std::uint8_t building_state);
// "-" and the magnitude for negatives; the smallest 64-bit value prints its full magnitude.
std::string format_thousands(std::int64_t value);
Rgb health_colour(float fraction);
Rgb damage_kind_colour(std::string_view code);
std::string translate_upper(const LabelTranslator* translator, const krev_minimap_renderer::HudLabel& key);
// A piece of a bar of `width` x `height` at `top_left` on `texture`: from fraction a, b long.
struct BarGeometry {
  Point top_left;
  float width = 0.0F;
  float height = 0.0F;
  TextureRef texture;
};
void push_bar_quad(const BarGeometry& bar, float a, float b, Color32 tint, ShapeList& out);
void centred_icon_quad(TextureRef icon, Point centre, float w, float h, ShapeList& out);

}  // namespace qh_collab_ui
