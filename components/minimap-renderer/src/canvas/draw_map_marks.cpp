// Simple map marks (shells, torpedoes, smoke, bars, zones, capture points) and the icons of ships, sunk
// ships, buildings and planes, all into the map layer through the canvas's view.

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>
#include "draw_support.hpp"
#include "draw_variants.hpp"
#include "krev_core/logging.hpp"
#include "krev_minimap_renderer/canvas/shapes.hpp"

namespace krev_minimap_renderer {
namespace {

using namespace draw_support;

// Both radii are in minimap pixels and get multiplied by the view's zoom when drawn: at zoom 2 a
// shell head has radius 3.8 on the layer.
constexpr float kShellHeadRadius = 1.9f;
constexpr float kTorpedoRadius = 2.5f;
// More turns than this draw the same full disc; the cap keeps a wild progress from making a huge path.
constexpr float kMaxWedgeProgress = 16.0f;

auto drawing_log() { return krev_core::logging::get("krev_minimap_renderer::drawing"); }

// Scales a size only; positions go through map_point instead. A radius of 10 at zoom 1.5 becomes
// 15 layer pixels.
float length(const MapView& view, std::int32_t minimap_pixels) {
  return static_cast<float>(minimap_pixels) * view.zoom;
}

// Draws a pie slice as a closed, filled polygon: the centre, the top of the circle, then points
// along the arc. The caller must pass a finite centre and radius and a progress that is not NaN,
// since nothing here checks them.
void capture_wedge(Pixmap& layer, Spot c, float r, float progress, float fill_alpha, Rgb colour) {
  progress = std::min(progress, kMaxWedgeProgress);
  const float sweep = progress * 2.0f * std::numbers::pi_v<float>;
  // 64 steps make a full turn, and the cap on progress limits the path to 1024 steps. The floor of
  // 4 keeps a thin slice curved: progress 0.01 would otherwise give no steps at all.
  const std::int32_t n = std::max(to_i32(progress * 64.0f), 4);
  std::vector<std::pair<float, float>> path;
  path.reserve(static_cast<std::size_t>(n) + 2);
  path.emplace_back(c.x, c.y);
  path.emplace_back(c.x, c.y - r);
  for (std::int32_t i = 1; i <= n; ++i) {
    // With y pointing down, -pi/2 is straight up and a growing angle runs clockwise. Progress 0.25
    // ends at angle 0, the rightmost point of the circle.
    const float a = -std::numbers::pi_v<float> / 2.0f + (static_cast<float>(i) / static_cast<float>(n)) * sweep;
    path.emplace_back(c.x + std::cos(a) * r, c.y + std::sin(a) * r);
  }
  // Slightly denser than the disc beneath, so progress shows even when both have the same colour.
  // A fill of 0.2 gives 0.3, which becomes 76 of 255.
  const float alpha = std::clamp(fill_alpha + 0.1f, 0.0f, 1.0f);
  const auto alpha8 = static_cast<std::uint32_t>(std::clamp(alpha * 255.0f, 0.0f, 255.0f));
  // draw_polyline takes the opacity in the top byte of the colour, whereas the circle calls take
  // it as a separate float.
  draw_polyline(layer, path, true, true, colour.word() | (alpha8 << 24), 1.0f);
}

std::string suffixed(const std::string& key, std::string_view suffix) { return key + std::string(suffix); }

// Keys are tried in order, so put the most specific first. The result points into the map and
// carries the matching key along with the image, which the ship icon needs to find its outline; it
// is null when no key is present.
const std::pair<const std::string, RgbaImage>* first_found(const IconMap& icons, const std::vector<std::string>& keys) {
  for (const auto& key : keys) {
    const auto it = icons.find(key);
    if (it != icons.end()) return &*it;
  }
  return nullptr;
}

// Keeps a missing colour apart from real ones; a default word would tint the icon instead of
// leaving the choice to the drawing call.
std::optional<std::uint32_t> word_of(const OptionalColour& colour) {
  if (!colour) return std::nullopt;
  return colour->word();
}

// The command's kind is an index into this list and its relation an index into the next, so the
// order of both is part of the contract. Kind 2 with relation 1 gives the key "artillery_enemy".
constexpr std::array<std::string_view, 8> kBuildingKinds{"airbase", "air_defence", "artillery", "generator",
                                                         "radar",   "station",     "supply",    "tower"};
constexpr std::array<std::string_view, 7> kBuildingRelations{
    "ally", "enemy", "neutral", "dead", "suppressed_ally", "suppressed_enemy", "suppressed_neutral"};

}  // namespace

// Only the end points follow the zoom; the width of 1.5 is in layer pixels and stays the same
// however far the view is zoomed in.
void draw_variant(FrameCanvas& canvas, const DrawCommand::ShellTracer& c) {
  const auto a = map_point(canvas.view(), c.from), b = map_point(canvas.view(), c.to);
  draw_line(canvas.map_layer(), a.x, a.y, b.x, b.y, c.colour.word(), 1.0f, 1.5f);
}

void draw_variant(FrameCanvas& canvas, const DrawCommand::ShellHead& c) {
  const auto p = map_point(canvas.view(), c.pos);
  fill_circle(canvas.map_layer(), p.x, p.y, kShellHeadRadius * canvas.view().zoom, c.colour.word(), 0.4f);
}

// Same geometry as the normal tracer at a quarter of its opacity. Keep the widths equal, or a line
// would change thickness as it fades.
void draw_variant(FrameCanvas& canvas, const DrawCommand::ShellTracerFaded& c) {
  const auto a = map_point(canvas.view(), c.from), b = map_point(canvas.view(), c.to);
  draw_line(canvas.map_layer(), a.x, a.y, b.x, b.y, c.colour.word(), 0.25f, 1.5f);
}

void draw_variant(FrameCanvas& canvas, const DrawCommand::ShellHeadFaded& c) {
  const auto p = map_point(canvas.view(), c.pos);
  fill_circle(canvas.map_layer(), p.x, p.y, kShellHeadRadius * canvas.view().zoom, c.colour.word(), 0.25f);
}

void draw_variant(FrameCanvas& canvas, const DrawCommand::TorpedoDot& c) {
  const auto p = map_point(canvas.view(), c.pos);
  fill_circle(canvas.map_layer(), p.x, p.y, kTorpedoRadius * canvas.view().zoom, c.colour.word(), 1.0f);
}

// The radius scales with the zoom, so the puff keeps covering the same area of the map.
void draw_variant(FrameCanvas& canvas, const DrawCommand::SmokePuff& c) {
  const auto p = map_point(canvas.view(), c.pos);
  fill_circle(canvas.map_layer(), p.x, p.y, length(canvas.view(), c.radius), c.colour.word(), c.alpha);
}

void draw_variant(FrameCanvas& canvas, const DrawCommand::ZoneDisc& c) {
  const auto p = map_point(canvas.view(), c.pos);
  fill_circle(canvas.map_layer(), p.x, p.y, length(canvas.view(), c.radius), kWhite, 0.25f);
}

// The fill goes first so that the half-opaque rim lies over it and stays visible at a low fill
// alpha. The rim's width does not scale with the zoom.
void draw_variant(FrameCanvas& canvas, const DrawCommand::ConsumableRange& c) {
  const auto p = map_point(canvas.view(), c.pos);
  const float r = length(canvas.view(), c.radius);
  fill_circle(canvas.map_layer(), p.x, p.y, r, c.colour.word(), c.alpha);
  stroke_circle(canvas.map_layer(), p.x, p.y, r, c.colour.word(), 0.5f, 2.0f);
}

void draw_variant(FrameCanvas& canvas, const DrawCommand::PatrolZoneDisc& c) {
  const auto p = map_point(canvas.view(), c.centre);
  fill_circle(canvas.map_layer(), p.x, p.y, length(canvas.view(), c.radius), c.colour.word(), c.alpha);
}

// The bar is 20 by 3 minimap pixels, centred on the ship and starting 10 below it. At zoom 2 with
// fraction 0.33 it is 40 wide: 13 pixels filled and 27 of background.
void draw_variant(FrameCanvas& canvas, const DrawCommand::HealthBar& c) {
  const float zoom = canvas.view().zoom;
  const auto p = map_point(canvas.view(), c.pos);
  const float w = 20.0f * zoom, h = 3.0f * zoom;
  const float left = p.x - 0.5f * w, top = p.y + 10.0f * zoom;
  // NaN fails both comparisons below, so a bar of unknown health draws nothing.
  const float filled = std::round(std::min(std::max(c.fraction, 0.0f), 1.0f) * w);
  // The two rectangles meet at the rounded edge and do not overlap. A full bar has no background
  // part and an empty one no filled part.
  if (filled < w)
    fill_rect(canvas.map_layer(), left + filled, top, w - filled, h, c.background_colour.word(), c.background_alpha);
  if (filled > 0) fill_rect(canvas.map_layer(), left, top, filled, h, c.fill_colour.word(), 1.0f);
}

// The angle is in radians with 0 pointing right. At pi/2, a length of 30 and zoom 2, the line ends
// 60 pixels straight above the start.
void draw_variant(FrameCanvas& canvas, const DrawCommand::DirectionLine& c) {
  const auto p = map_point(canvas.view(), c.pos);
  const float l = length(canvas.view(), c.length);
  // Counter-clockwise with y up; the layer's y points down.
  const float ex = p.x + std::cos(c.angle) * l, ey = p.y - std::sin(c.angle) * l;
  draw_line(canvas.map_layer(), p.x, p.y, ex, ey, c.colour.word(), 0.7f, 1.0f);
}

void draw_variant(FrameCanvas& canvas, const DrawCommand::BuffZoneCircle& c) {
  const auto p = map_point(canvas.view(), c.centre);
  const float r = length(canvas.view(), c.radius);
  fill_circle(canvas.map_layer(), p.x, p.y, r, c.colour.word(), c.fill_alpha);
  stroke_circle(canvas.map_layer(), p.x, p.y, r, c.colour.word(), 0.6f, 1.5f);
  // A zone without a key, or with one the powerup icons lack, stays a plain circle; nothing is
  // logged.
  if (!c.icon_key) return;
  if (const RgbaImage* icon = find_icon(canvas.icons().powerup_icons, *c.icon_key))
    draw_image_scaled(canvas.map_layer(), *icon, p.x, p.y, canvas.view().zoom);
}

// The layers build up in a fixed order: disc, progress wedge, rim, then icon or label. The rim
// covers the wedge's outer edge, and the label must come last to stay readable.
void draw_variant(FrameCanvas& canvas, const DrawCommand::CapturePointCircle& c) {
  Pixmap& layer = canvas.map_layer();
  const float zoom = canvas.view().zoom;
  const auto p = map_point(canvas.view(), c.centre);
  const float r = length(canvas.view(), c.radius);
  fill_circle(layer, p.x, p.y, r, c.colour.word(), c.fill_alpha);
  // A NaN progress fails the first comparison and draws no wedge. The finite checks protect
  // capture_wedge, which computes its path points directly from these values.
  if (c.progress > 0.001f && c.progress_colour && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(r))
    capture_wedge(layer, p, r, c.progress, c.fill_alpha, *c.progress_colour);
  stroke_circle(layer, p.x, p.y, r, c.colour.word(), 0.6f, 2.0f);
  // An icon replaces the label; the two are never drawn together.
  if (c.icon) {
    draw_image_scaled(layer, *c.icon, p.x, p.y, zoom);
    return;
  }
  const auto style = primary_at(canvas.fonts(), 16.0f * zoom);
  const auto size = measure(style, c.label);
  // Computed in 64 bits, because a coordinate near the 32-bit limit would overflow once half the
  // text size is subtracted. With x 100 and width 15 the text starts at 93.
  const std::int64_t left = static_cast<std::int64_t>(to_i32(p.x)) - static_cast<std::int64_t>(size.width) / 2;
  const std::int64_t top = static_cast<std::int64_t>(to_i32(p.y)) - static_cast<std::int64_t>(size.height) / 2;
  // The black copy, one pixel right and down, forms a shadow; drawn second, it would cover the
  // white text.
  text(layer, style, kBlack, left + 1, top + 1, c.label);
  text(layer, style, kWhite, left, top, c.label);
}

// Picks the best icon available, then draws outlines, icon and label from bottom to top. With no
// icon set loaded, or no match even for the fallback, the ship gets no label either.
void draw_variant(FrameCanvas& canvas, const DrawCommand::ShipIcon& c) {
  const IconMap& icons = canvas.icons().ship_icons;
  if (icons.empty()) return;
  // Being hidden wins over being the player's own ship, both in the key suffix and in the
  // fallback.
  const bool hidden = c.visibility != 0;
  const std::string fallback = hidden ? "Auxiliary_invisible" : c.is_self ? "Auxiliary_self" : "Auxiliary";
  std::vector<std::string> keys;
  if (c.icon_key) {
    keys.push_back(hidden      ? suffixed(*c.icon_key, "_invisible")
                   : c.is_self ? suffixed(*c.icon_key, "_self")
                               : *c.icon_key);
    keys.push_back(*c.icon_key);
  }
  // The generic icon closes the list. A hidden ship with key K tries K_invisible, K, then
  // Auxiliary_invisible.
  keys.push_back(fallback);
  const auto* found = first_found(icons, keys);
  if (!found) return;
  Pixmap& layer = canvas.map_layer();
  const float zoom = canvas.view().zoom;
  const auto p = map_point(canvas.view(), c.pos);
  // Looked up by the key that actually matched, so a ship shown with its plain or fallback icon
  // gets the outline of that same picture.
  const RgbaImage* outline = find_icon(canvas.ship_outlines(), found->first);
  // Outlines lie under the icon at full opacity, whatever the icon's own opacity is. When both are
  // asked for, the red one covers the plain one.
  if (c.outline && outline) draw_rotated_icon(layer, *outline, p.x, p.y, c.heading, std::nullopt, 1.0f, zoom);
  if (c.red_outline && outline)
    draw_rotated_icon(layer, *outline, p.x, p.y, c.heading, rgb_word(255, 60, 60), 1.0f, zoom);
  draw_rotated_icon(layer, found->second, p.x, p.y, c.heading, word_of(c.tint), c.opacity, zoom);
  draw_ship_label(layer, p.x, p.y, c.player_name, c.ship_name, word_of(c.label_colour), canvas.fonts(), zoom);
}

// Like the live icon but without outline, label or variable opacity. A player's own ship with key
// K tries K_dead_self, K, then Auxiliary_dead_self.
void draw_variant(FrameCanvas& canvas, const DrawCommand::DeadShipIcon& c) {
  const IconMap& icons = canvas.icons().ship_icons;
  if (icons.empty()) return;
  std::vector<std::string> keys;
  if (c.icon_key) {
    keys.push_back(suffixed(*c.icon_key, c.is_self ? "_dead_self" : "_dead"));
    keys.push_back(*c.icon_key);
  }
  keys.emplace_back(c.is_self ? "Auxiliary_dead_self" : "Auxiliary_dead");
  const auto* found = first_found(icons, keys);
  if (!found) return;
  const auto p = map_point(canvas.view(), c.pos);
  draw_rotated_icon(canvas.map_layer(), found->second, p.x, p.y, c.heading, word_of(c.tint), 1.0f, canvas.view().zoom);
}

void draw_variant(FrameCanvas& canvas, const DrawCommand::BuildingIcon& c) {
  const auto p = map_point(canvas.view(), c.pos);
  const float zoom = canvas.view().zoom;
  const RgbaImage* icon = nullptr;
  // Both numbers are checked before they index the name lists. An unknown number, like a key
  // without a picture, leaves the icon null and ends in the coloured dot below.
  if (c.kind < kBuildingKinds.size() && c.relation < kBuildingRelations.size()) {
    const std::string key = std::string(kBuildingKinds[c.kind]) + "_" + std::string(kBuildingRelations[c.relation]);
    icon = find_icon(canvas.icons().building_icons, key);
  }
  if (icon)
    draw_image_scaled(canvas.map_layer(), *icon, p.x, p.y, zoom);
  else
    fill_circle(canvas.map_layer(), p.x, p.y, 2.5f * zoom, c.colour.word(), 1.0f);
}

void draw_variant(FrameCanvas& canvas, const DrawCommand::PlaneIcon& c) {
  const RgbaImage* icon = find_icon(canvas.icons().plane_icons, c.icon_key);
  // Planes have no fallback picture: a missing icon is logged and the label is skipped too.
  if (!icon) {
    drawing_log()->warn("Missing plane icon, skipping icon_key={}", c.icon_key);
    return;
  }
  const auto p = map_point(canvas.view(), c.pos);
  const float zoom = canvas.view().zoom;
  draw_image_scaled(canvas.map_layer(), *icon, p.x, p.y, zoom);
  draw_ship_label(canvas.map_layer(), p.x, p.y, c.player_name, c.ship_name, std::nullopt, canvas.fonts(), zoom);
}

}  // namespace krev_minimap_renderer
