/*
 * Paints what sits on the map itself: shells, torpedoes, smoke, ships, health bars and sunken
 * ships. map_to_screen gives the position, and most sizes are multiplied by zoomed_scale so that
 * they grow with the map. Shell dots, tracer thickness and the strokes of the dead-ship cross use
 * the plain scale instead. Ship textures are searched from the most specific key to a general one,
 * and labels come after the icon, filtered by the switches in `in.labels`.
 */
#include "kinds.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace qh_collab_ui::kinds {

namespace {

// The two lookups are independent, so either member can be empty while the other is set.
struct ShipIconChoice {
  std::optional<TextureRef> icon;
  std::optional<TextureRef> outline;
};

// The key is the name with the suffix, then the bare name, then the fallback; outlines have no fallback.
ShipIconChoice find_ship_icon(const IconTextureSet& icons, const Cmd::ShipIcon& c) {
  // Any non-zero visibility counts as hidden and outranks `is_self`, so the viewer's own hidden
  // ship gets the "_invisible" texture.
  const bool hidden = c.visibility != 0;
  const std::string_view suffix = hidden ? "_invisible" : c.is_self ? "_self" : "";
  const std::string_view fallback = hidden ? "Auxiliary_invisible" : c.is_self ? "Auxiliary_self" : "Auxiliary";
  ShipIconChoice choice;
  if (c.icon_key) {
    // For key "Cruiser" on the viewer's visible ship the icon search tries "Cruiser_self",
    // "Cruiser" and then "Auxiliary_self".
    const std::string key = *c.icon_key + std::string(suffix);
    choice.icon = find_icon(icons.ship_icons, key);
    if (!choice.icon) choice.icon = find_icon(icons.ship_icons, *c.icon_key);
    choice.outline = find_icon(icons.ship_outlines, key);
    if (!choice.outline) choice.outline = find_icon(icons.ship_outlines, *c.icon_key);
  }
  // Also covers a ship without a key. The result can still be empty, so callers must test it.
  if (!choice.icon) choice.icon = find_icon(icons.ship_icons, fallback);
  return choice;
}

// Shared by the normal and faded heads, which differ just in alpha: 102 of 255 is 40 percent, 63
// about 25 percent.
void shot_head(krev_minimap_renderer::Point pos, Rgb colour, std::uint8_t alpha, const PaintInputs& in,
               ShapeList& out) {
  out.circle_filled(map_to_screen(in.view, pos), 1.25F * in.view.scale, unmultiplied(colour, alpha));
}

}  // namespace

void paint(const Cmd::ShellHead& c, const PaintInputs& in, ShapeList& out) { shot_head(c.pos, c.colour, 102, in, out); }

void paint(const Cmd::ShellTracerFaded& c, const PaintInputs& in, ShapeList& out) {
  out.segment(map_to_screen(in.view, c.from), map_to_screen(in.view, c.to), in.view.scale, unmultiplied(c.colour, 63));
}

void paint(const Cmd::ShellHeadFaded& c, const PaintInputs& in, ShapeList& out) {
  shot_head(c.pos, c.colour, 63, in, out);
}

void paint(const Cmd::TorpedoDot& c, const PaintInputs& in, ShapeList& out) {
  out.circle_filled(map_to_screen(in.view, c.pos), 2.0F * in.view.zoomed_scale(), opaque(c.colour));
}

void paint(const Cmd::SmokePuff& c, const PaintInputs& in, ShapeList& out) {
  // The puff's radius is in map units, so it covers the same area of the map at each zoom level.
  out.circle_filled(map_to_screen(in.view, c.pos), static_cast<float>(c.radius) * in.view.zoomed_scale(),
                    rgb_with_alpha_fraction(c.colour, c.alpha));
}

void paint(const Cmd::ShipIcon& c, const PaintInputs& in, ShapeList& out) {
  const Point centre = map_to_screen(in.view, c.pos);
  const float zs = in.view.zoomed_scale();
  const float side = 18.0F * zs;
  const ShipIconChoice choice = find_ship_icon(in.icons, c);
  // Outlines go first and are 22 wide against 18 for the icon, so about 2 units show around it.
  // With both flags set, red is drawn over white.
  if (choice.outline) {
    if (c.outline) ship_icon_mesh(*choice.outline, centre, 22.0F * zs, c.heading, kWhite, out);
    if (c.red_outline) ship_icon_mesh(*choice.outline, centre, 22.0F * zs, c.heading, Color32::opaque(255, 0, 0), out);
  }
  if (choice.icon) {
    // Without a tint the texture is multiplied by white and keeps its own colours; opacity still
    // applies.
    const Rgb tint = c.tint.value_or(Rgb{255, 255, 255});
    ship_icon_mesh(*choice.icon, centre, side, c.heading, unmultiplied(tint, alpha_from_fraction(c.opacity)), out);
  }
  // Labels that are switched off are passed as empty optionals, so one call handles the different
  // combinations.
  const std::optional<Rgb> name_colour = in.labels.armament ? c.label_colour : std::nullopt;
  draw_ship_labels(in.ctx, centre, zs, in.labels.player_names ? c.player_name : std::nullopt,
                   in.labels.ship_names ? c.ship_name : std::nullopt, name_colour, out);
}

// A bar 20 wide and 3 high, starting 10 units below the ship's centre. A fraction of 0.25 fills 5
// units, and 1.4 is clamped to the full 20.
void paint(const Cmd::HealthBar& c, const PaintInputs& in, ShapeList& out) {
  const Point centre = map_to_screen(in.view, c.pos);
  const float zs = in.view.zoomed_scale();
  const Point top_left{centre.x - 10.0F * zs, centre.y + 10.0F * zs};
  const float bottom = centre.y + 13.0F * zs;
  out.rect_filled(ScreenRect{top_left, Point{centre.x + 10.0F * zs, bottom}},
                  rgb_with_alpha_fraction(c.background_colour, c.background_alpha));
  // The background is already drawn here, so an unknown fraction shows as an empty bar.
  if (std::isnan(c.fraction)) return;
  const float w = 20.0F * zs * std::clamp(c.fraction, 0.0F, 1.0F);
  if (w > 0.0F) out.rect_filled(ScreenRect{top_left, Point{top_left.x + w, bottom}}, opaque(c.fill_colour));
}

void paint(const Cmd::DeadShipIcon& c, const PaintInputs& in, ShapeList& out) {
  const Point centre = map_to_screen(in.view, c.pos);
  const float zs = in.view.zoomed_scale();
  std::optional<TextureRef> icon;
  if (c.icon_key) {
    icon = find_icon(in.icons.ship_icons, dead_icon_name(*c.icon_key, c.is_self));
    if (!icon) icon = find_icon(in.icons.ship_icons, *c.icon_key);
  }
  // Reached without a key as well as after two failed lookups. If this also finds nothing, a red
  // cross marks the spot.
  if (!icon) icon = find_icon(in.icons.ship_icons, c.is_self ? "Auxiliary_dead_self" : "Auxiliary_dead");
  if (icon) {
    ship_icon_mesh(*icon, centre, 18.0F * zs, c.heading, c.tint ? opaque(*c.tint) : kWhite, out);
  } else {
    // The arms grow with the zoom but their thickness does not.
    const float d = 6.0F * zs;
    const Color32 red = Color32::opaque(255, 0, 0);
    out.segment(Point{centre.x - d, centre.y - d}, Point{centre.x + d, centre.y + d}, 2.0F * in.view.scale, red);
    out.segment(Point{centre.x + d, centre.y - d}, Point{centre.x - d, centre.y + d}, 2.0F * in.view.scale, red);
  }
  // Dead ships need this switch in addition to the separate name switches. The icon or cross is
  // drawn either way.
  if (!in.labels.dead_ship_names) return;
  draw_ship_labels(in.ctx, centre, zs, in.labels.player_names ? c.player_name : std::nullopt,
                   in.labels.ship_names ? c.ship_name : std::nullopt, std::nullopt, out);
}

}  // namespace qh_collab_ui::kinds
