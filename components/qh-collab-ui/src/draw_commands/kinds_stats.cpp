/*
 * Draws the side column: its background, the ship card with a silhouette that doubles as a health
 * bar, and the damage summary. Card and summary keep a vertical cursor that moves down as lines
 * are placed, so optional lines that are absent take no space. In the card, the silhouette gets
 * the height left over after the headings and a strip reserved for the health text. Sizes are
 * canvas units times the view's scale.
 */
#include "kinds.hpp"
#include "krev_minimap_renderer/renderer/frame_utils.hpp"
#include "overlay_support.hpp"

#include <optional>
#include <string>
#include <vector>

namespace qh_collab_ui::kinds {

// Always the full canvas height: the panel column runs beside the top bar too.
void paint(const Cmd::SidePanelBackground& c, const PaintInputs& in, ShapeList& out) {
  const float s = in.view.scale;
  const Point o = in.view.origin;
  const float x = o.x + static_cast<float>(c.x) * s;
  const float bottom = o.y + kCanvasHeight * s;
  out.rect_filled({{x, o.y}, {o.x + (static_cast<float>(c.x) + static_cast<float>(c.width)) * s, bottom}},
                  Color32::from_rgba_unmultiplied(30, 34, 42, 245));
  out.segment({x, o.y}, {x, bottom}, s, Color32::from_rgba_unmultiplied(55, 60, 72, 200));
}

void paint(const Cmd::ShipCard& c, const PaintInputs& in, ShapeList& out) {
  const float s = in.view.scale;
  const Point o = in.view.origin;
  const float x0 = o.x + (static_cast<float>(c.x) + 8.0F) * s;
  const float inner = (static_cast<float>(c.width) - 16.0F) * s;
  float ly = o.y + (static_cast<float>(c.y) + 2.0F) * s;
  const Color32 shadow = Color32::from_rgba_unmultiplied(0, 0, 0, 180);
  // The shadow offset grows with the scale but stops at 2 pixels.
  const float d = std::min(s, 2.0F);
  const auto shadowed = [&](const Laid& t, Point at) {
    place(t, {at.x + d, at.y + d}, shadow, out);
    place(t, at, out);
  };

  if (c.player_name || c.clan_tag) {
    const FontId font = game_font(12.0F * s);
    std::string clan;
    std::optional<Laid> clan_text;
    if (c.clan_tag && !c.clan_tag->empty()) {
      clan = "[" + *c.clan_tag + "] ";
      clan_text = lay_out(in.ctx, clan, font, c.clan_colour ? opaque(*c.clan_colour) : kWhite);
    }
    std::optional<Laid> name;
    if (c.player_name) name = lay_out(in.ctx, *c.player_name, font, kWhite);
    // Tag and name are centred as one unit. With an inner width of 200, a tag of 40 and a name of
    // 100, the tag starts 30 in and the name 70 in.
    float hx = x0 + (inner - (clan_text ? clan_text->size.x : 0.0F) - (name ? name->size.x : 0.0F)) / 2.0F;
    if (clan_text) {
      shadowed(*clan_text, {hx, ly});
      hx += clan_text->size.x;
    }
    if (name) shadowed(*name, {hx, ly});
    ly += 13.0F * s;
  }
  if (c.ship_name) {
    const Laid ship = lay_out(in.ctx, *c.ship_name, game_font(10.0F * s), Color32::opaque(180, 180, 180));
    shadowed(ship, {x0 + (inner - ship.size.x) / 2.0F, ly});
    ly += 13.0F * s;
  }

  const float box_top = ly + s;
  // The 20 units at the bottom are kept for the health text. A card at y 0 with height 120 and
  // both headings has its box top at 29 and a box height of 100 - 29 = 71. A card that is too
  // short gives 0 instead of a negative height.
  const float box_height =
      std::max(0.0F, o.y + (static_cast<float>(c.y) + static_cast<float>(c.height) - 20.0F) * s - box_top);
  if (const auto& sil = in.icons.silhouette) {
    // Fits the texture into the box without distortion. At a ratio of 4, an inner width of 200 and
    // a box height of 40, the width is min(200, 160) = 160 and the height 40.
    const float k = sil->width / sil->height;
    float iw = std::min(inner, box_height * k);
    if (std::isnan(iw)) iw = inner;
    const float ih = iw / k;
    const float left = x0 + (inner - iw) / 2.0F;
    const float ty = box_top + (box_height - ih) / 2.0F;
    out.textured_quad(*sil, {{left, ty}, {left + iw, ty + ih}}, Color32::opaque(55, 55, 60));
    const auto f = krev_minimap_renderer::hp_bar_fractions(c.health, c.regenerable, c.heal_reach, c.max_health);
    if (iw * f.health > 0.0F) {
      const float xr = left + iw * f.health;
      // The texture is cropped by the same fraction as the quad, so the coloured part lies exactly
      // over the grey silhouette instead of being squeezed. At 0.6 it covers the left 60 percent
      // of both.
      out.textured_quad(*sil, {Point{left, ty}, Point{xr, ty}, Point{left, ty + ih}, Point{xr, ty + ih}},
                        {Point{0, 0}, Point{f.health, 0}, Point{0, 1}, Point{f.health, 1}},
                        opaque(health_colour(c.health_ratio)));
    }
    if (c.heal_state != 0) {
      const Rgb band = c.heal_state == 1 ? Rgb{140, 140, 140} : Rgb{255, 255, 255};
      // Halves the colour in packed form; the shifts then take red, green and blue back out, each
      // cast keeping the low 8 bits.
      const std::uint32_t half = krev_minimap_renderer::scale_rgb(band.word(), 0.5F);
      const Rgb dim{static_cast<std::uint8_t>(half >> 16U), static_cast<std::uint8_t>(half >> 8U),
                    static_cast<std::uint8_t>(half)};
      const BarGeometry bar{{left, ty}, iw, ih, *sil};
      // The bands join end to end: the first starts where the health stops, the dim one where the
      // first stops.
      push_bar_quad(bar, f.health, f.heal, opaque(band), out);
      push_bar_quad(bar, f.health + f.heal, f.rest, opaque(dim), out);
    }
  } else if (box_height > 10.0F * s) {
    const ScreenRect bar{{x0, box_top + 10.0F * s}, {x0 + inner, box_top + box_height}};
    out.rect_filled(bar, Color32::opaque(40, 40, 40), 2.0F);
    if (inner * c.health_ratio > 0.0F)
      out.rect_filled({bar.min, {x0 + inner * c.health_ratio, bar.max.y}}, opaque(health_colour(c.health_ratio)), 2.0F);
  }

  const std::string health = thousands(c.health) + " / " + thousands(c.max_health);
  const Laid t = lay_out(in.ctx, health, game_font(16.0F * s), Color32::opaque(220, 220, 220));
  place(t, {x0 + (inner - t.size.x) / 2.0F, box_top + box_height}, out);
}

// Lists damage with its total, then spotting and potential damage, labels on the left and amounts
// ending at the right margin.
void paint(const Cmd::DamagePanel& c, const PaintInputs& in, ShapeList& out) {
  const float s = in.view.scale;
  const Point o = in.view.origin;
  const float xl = o.x + (static_cast<float>(c.x) + 8.0F) * s;
  const float xr = o.x + (static_cast<float>(c.x) + static_cast<float>(c.width) - 8.0F) * s;
  const float hy = o.y + (static_cast<float>(c.y) + 4.0F) * s;
  const FontId big = game_font(16.0F * s);
  const FontId row = game_font(13.0F * s);
  constexpr Color32 kLabelGrey = Color32::opaque(140, 140, 140);

  const auto value_at = [&](double value, FontId font, Color32 colour, float y) {
    const std::string text = thousands(value);
    const Laid t = lay_out(in.ctx, text, font, colour);
    place(t, {xr - t.size.x, y}, out);
  };
  // Entries are indented by 12 below their heading, and the label also selects the colour of the
  // amount.
  const auto entry_at = [&](const krev_minimap_renderer::DamageLine& e, float y) {
    out.text({xl + 12.0F * s, y}, e.label, row, kLabelGrey);
    value_at(e.amount, row, opaque(damage_kind_colour(e.label)), y);
  };

  // Negative zero is the neutral start for floating-point addition: it leaves the sign of a zero
  // sum unchanged, where a start of 0.0 would turn -0.0 into 0.0.
  double total = -0.0;
  for (const auto& e : c.damage) total += e.amount;
  out.text({xl, hy}, "DMG", big, Color32::opaque(200, 200, 200));
  value_at(total, big, Color32::opaque(255, 220, 100), hy);

  float ry = hy + 22.0F * s;
  for (const auto& e : c.damage) {
    entry_at(e, ry);
    ry += 18.0F * s;
  }
  // The rule closes the damage entries, so it and its extra 2 units are left out when there are
  // none.
  if (!c.damage.empty()) {
    out.segment({xl, ry - s}, {xr, ry - s}, 0.5F * s, Color32::from_rgba_unmultiplied(60, 60, 60, 150));
    ry += 2.0F * s;
  }

  // `entries` refers to the command's own vector, so a Group must not outlive the command. `total`
  // is taken from the command and not summed from the entries.
  struct Group {
    const char* label;
    const std::vector<krev_minimap_renderer::DamageLine>& entries;
    double total;
    Color32 colour;
  };
  const Group groups[] = {{"SPOT", c.spotting, c.spotting_total, Color32::opaque(120, 200, 255)},
                          {"POT", c.potential, c.potential_total, Color32::opaque(180, 180, 180)}};
  for (const Group& g : groups) {
    out.text({xl, ry}, g.label, row, kLabelGrey);
    value_at(g.total, row, g.colour, ry);
    // The cursor moves before each entry because the heading still occupies the current line. A
    // group with two entries takes 3 * 18 = 54 units; an empty one still shows its heading and
    // total.
    for (const auto& e : g.entries) {
      ry += 18.0F * s;
      entry_at(e, ry);
    }
    ry += 18.0F * s;
  }
}

}  // namespace qh_collab_ui::kinds
