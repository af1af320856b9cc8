/*
 * Supplies the pieces that painting draw commands has in common: colours and fonts, ship labels,
 * icon names, translated captions, and the textured quads for bars and icons. Text and quads are
 * appended to the caller's shape list in painting order, so whatever is added later lies on top.
 * Nothing here changes state between calls; the only statics are constant tables and a fallback
 * label provider.
 */
#include "krev_core/unicode.hpp"
#include "krev_minimap_renderer/canvas/text.hpp"
#include "qh_collab_ui/draw_commands/painter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace qh_collab_ui {

namespace {

// A building's type byte indexes this table and its state byte the next one, so the order of the
// entries is part of the meaning of those bytes. Type 2 with state 3 gives "artillery_dead".
constexpr std::array<std::string_view, 8> kBuildingTypes{"airbase", "air_defence", "artillery", "generator",
                                                         "radar",   "station",     "supply",    "tower"};
constexpr std::array<std::string_view, 7> kBuildingStates{
    "ally", "enemy", "neutral", "dead", "suppressed_ally", "suppressed_enemy", "suppressed_neutral"};

// A colour channel computed in floats: clamped to 0..255 and truncated.
std::uint8_t channel(float v) { return saturating_cast<std::uint8_t>(std::clamp(v, 0.0F, 255.0F)); }

}  // namespace

// The fraction is truncated to a byte: 0.5 gives alpha 127.
Color32 rgb_with_alpha_fraction(Rgb rgb, float fraction) { return unmultiplied(rgb, alpha_from_fraction(fraction)); }

FontId game_font(float size) { return FontId{FontFamily::Game, size}; }

float text_width(const PaintContext& ctx, std::string_view text, FontId font) { return ctx.measure(text, font).x; }

// The block grows upwards from the anchor. With `u` 1 a single line starts 26 pixels above it; two
// lines start at 38 and 26, so the lower line keeps its place.
void draw_ship_labels(const PaintContext& ctx, Point anchor, float u, const std::optional<std::string>& player_name,
                      const std::optional<std::string>& ship_name, std::optional<Rgb> name_colour, ShapeList& out) {
  const int n = (player_name ? 1 : 0) + (ship_name ? 1 : 0);
  if (n == 0) return;
  const FontId font = game_font(10.0F * u);
  const float step = 12.0F * u;
  // The shadow offset grows with the scale only up to 2 pixels, so large labels do not come apart
  // from their shadows.
  const float d = std::min(u, 2.0F);
  const Color32 shadow = Color32::from_rgba_unmultiplied(0, 0, 0, 180);
  const Color32 named = name_colour ? opaque(*name_colour) : kWhite;
  // Over a coloured ship name the player line stays white, so only one line carries the colour.
  const Color32 player_colour = ship_name ? kWhite : named;
  float y = anchor.y - 14.0F * u - static_cast<float>(n) * step;
  // Each call moves `y` down one step, so the order of the calls is the order of the lines. The
  // shadow goes in first so that the text covers it.
  const auto line = [&](const std::string& text, Color32 colour) {
    const float left = anchor.x - text_width(ctx, text, font) / 2.0F;
    out.text(Point{left + d, y + d}, text, font, shadow);
    out.text(Point{left, y}, text, font, colour);
    y += step;
  };
  if (player_name) line(*player_name, player_colour);
  if (ship_name) line(*ship_name, named);
}

std::string dead_icon_name(std::string_view name, bool own_ship) {
  std::string key(name);
  key += own_ship ? "_dead_self" : "_dead";
  return key;
}

std::string building_icon_name(std::uint8_t building_type, std::uint8_t building_state) {
  // Peers send these bytes: values outside the enumerations name no icon.
  if (building_type >= kBuildingTypes.size() || building_state >= kBuildingStates.size()) return {};
  std::string name(kBuildingTypes[building_type]);
  name += '_';
  name += kBuildingStates[building_state];
  return name;
}

std::string format_thousands(std::int64_t value) { return krev_minimap_renderer::format_thousands(value); }

// Two linear ramps that meet at 0.5 in (220, 195, 90), so there is no jump in colour. A fraction
// of 0.75 gives `t` 0.5 and (152, 185, 100), with 152.5 truncated.
Rgb health_colour(float fraction) {
  if (fraction > 0.5F) {
    const float t = std::clamp((fraction - 0.5F) * 2.0F, 0.0F, 1.0F);
    return Rgb{channel(220.0F - 135.0F * t), channel(195.0F - 20.0F * t), channel(90.0F + 20.0F * t)};
  }
  const float t = std::clamp(2.0F * fraction, 0.0F, 1.0F);
  return Rgb{channel(215.0F + 5.0F * t), channel(95.0F + 100.0F * t), channel(85.0F + 5.0F * t)};
}

Rgb damage_kind_colour(std::string_view code) {
  static constexpr std::array<std::pair<std::string_view, Rgb>, 13> kColours{{
      {"AP", {255, 200, 80}},
      {"MAIN", {255, 200, 80}},
      {"HE", {255, 140, 50}},
      {"DC", {160, 200, 160}},
      {"SAP", {200, 180, 255}},
      {"SEC", {255, 170, 60}},
      {"RAM", {200, 100, 100}},
      {"TORP", {100, 200, 255}},
      {"FIRE", {255, 120, 50}},
      {"BOMB", {220, 180, 100}},
      {"FLOOD", {80, 160, 255}},
      {"ROCKET", {230, 150, 80}},
      {"MISSILE", {220, 130, 220}},
  }};
  // The match is exact and case-sensitive; an unknown code gets the neutral grey below.
  for (const auto& [name, colour] : kColours)
    if (name == code) return colour;
  return Rgb{180, 180, 180};
}

// Upper-casing happens after the translation and on Unicode text, so it also covers non-ASCII
// letters. A null translator falls back to the default labels.
std::string translate_upper(const LabelTranslator* translator, const krev_minimap_renderer::HudLabel& key) {
  static const krev_minimap_renderer::DefaultLabelProvider kEnglish;
  const LabelTranslator& source = translator != nullptr ? *translator : kEnglish;
  return krev_core::to_upper_unicode(source.text(key));
}

// `a` is the start and `b` the length, both as fractions of the bar. With width 200, `a` 0.25 and
// `b` 0.5 the quad covers x 50 to 150 and u 0.25 to 0.75, so the texture is cut to that slice and
// not squeezed into it.
void push_bar_quad(const BarGeometry& bar, float a, float b, Color32 tint, ShapeList& out) {
  const float w = bar.width;
  // Written as a negation so that NaN is rejected together with empty and negative lengths.
  if (!(b * w > 0.0F)) return;
  const float x0 = bar.top_left.x + a * w;
  const float x1 = x0 + b * w;
  const float y0 = bar.top_left.y;
  const float y1 = y0 + bar.height;
  out.textured_quad(bar.texture, {Point{x0, y0}, Point{x1, y0}, Point{x0, y1}, Point{x1, y1}},
                    {Point{a, 0.0F}, Point{a + b, 0.0F}, Point{a, 1.0F}, Point{a + b, 1.0F}}, tint);
}

// The white tint leaves the icon's own colours unchanged.
void centred_icon_quad(TextureRef icon, Point centre, float w, float h, ShapeList& out) {
  out.textured_quad(
      icon,
      ScreenRect{Point{centre.x - w / 2.0F, centre.y - h / 2.0F}, Point{centre.x + w / 2.0F, centre.y + h / 2.0F}},
      kWhite);
}

}  // namespace qh_collab_ui
