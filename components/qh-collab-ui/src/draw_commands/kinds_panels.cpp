/*
 * Turns chat and kill logs, team rosters, ribbon counts, tracers and free-form shapes into
 * primitives appended to a ShapeList. The paint overloads scale canvas units by the view's scale
 * and add its origin, while map positions go through map_to_screen. Text is laid out before it is
 * placed wherever its measured size decides where the next piece goes. The log and roster
 * overloads draw their background first and then pass rows to the helpers above them, because
 * later shapes must cover earlier ones. Roster rows also fill the optional hover lists in
 * PaintInputs, so painting has a side effect beyond the shapes.
 */
#include "kinds.hpp"
#include "krev_core/utf8.hpp"
#include "krev_minimap_renderer/canvas/hud_text.hpp"
#include "overlay_support.hpp"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qh_collab_ui::kinds {

namespace {

using krev_minimap_renderer::ChatLine;
using krev_minimap_renderer::KillFeedEntry;

constexpr float kPi = std::numbers::pi_v<float>;

// The first `count` characters; an ill-formed sequence counts as one and nothing past the end is read.
std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) pos += krev_core::decode_utf8(text, pos).length;
  return text.substr(0, pos);
}

// Badge seconds without decimals, halves to even ("2.5" gives "2").
std::string whole_seconds(float seconds) {
  // The comparison is false for NaN, so NaN joins zero and negative values in giving "0s".
  const double v = seconds > 0.0F ? static_cast<double>(seconds) : 0.0;
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, "%.0f", v);
  if (n <= 0) return "0s";
  // snprintf reports the length it wanted, not the length it wrote, so the count is capped at the
  // characters that fit before the terminator.
  return std::string(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1)) + "s";
}

// Both log fonts, made once per feed. Kill lines use `names` throughout; `messages` serves the
// chat body and must also be the font that body is measured with.
struct LogFonts {
  FontId names;
  FontId messages;
};

// 18 for the name line, 17 for each wrapped message row and 2 below. Two rows at scale 1 give 18 +
// 34 + 2 = 54. The 18 must match the message offset in paint_chat_line.
float chat_height(int rows, float s) { return 18.0F * s + static_cast<float>(rows) * 17.0F * s + 2.0F * s; }

// Draws the name line from left to right, with `x` as a cursor that moves by each measured width,
// then the message below it at a fixed indent.
void paint_chat_line(const ChatLine& l, const PaintInputs& in, const LogFonts& f, float left, float y, float wrap,
                     ShapeList& out) {
  const float s = in.view.scale;
  const Color32 cn = opaque(l.name_colour);
  float x = left + 8.0F * s;
  std::string clan;
  if (!l.clan_tag.empty()) {
    clan = "[" + l.clan_tag + "] ";
    // A tag without its own colour takes the player's name colour.
    const Laid t = lay_out(in.ctx, clan, f.names, l.clan_colour ? opaque(*l.clan_colour) : cn);
    place(t, {x, y}, out);
    x += t.size.x;
  }
  const Laid name = lay_out(in.ctx, l.player_name, f.names, cn);
  place(name, {x, y}, out);
  // Icons are centred on the measured height of the name, not on the font size.
  const float yc = y + name.size.y / 2.0F;
  x += name.size.x + 2.0F * s;
  if (l.ship_icon) {
    // The cursor moves only when a texture is found, so a missing icon leaves no hole before the
    // ship name. The 18 is the 16 wide icon plus a gap of 2.
    if (const auto icon = find_icon(in.icons.ship_icons, *l.ship_icon)) {
      ship_icon_mesh(*icon, {x + 8.0F * s, yc}, 16.0F * s, 0.0F, cn, out);
      x += 18.0F * s;
    }
  }
  if (l.ship_name) out.text({x, y}, *l.ship_name, f.names, cn);
  // `wrap` has to agree with the width used when the feed measured this message, or the rows drawn
  // would not fit the height reserved for them.
  out.text({left + 8.0F * s, y + 18.0F * s}, l.message, f.messages, opaque(l.message_colour), wrap);
}

// One line in the order separator, killer, killer's ship, cause, victim, victim's ship. The two
// ship icons and the cause are optional, and the cursor skips those without a texture.
void paint_kill_line(const KillFeedEntry& e, const PaintInputs& in, const LogFonts& f, float left, float y,
                     ShapeList& out) {
  const float s = in.view.scale;
  const Color32 ck = opaque(e.killer_colour);
  const Color32 cv = opaque(e.victim_colour);
  float x = left + 8.0F * s;
  const Laid bar = lay_out(in.ctx, " | ", f.names, Color32::opaque(140, 140, 140));
  place(bar, {x, y}, out);
  x += bar.size.x;
  const Laid killer = lay_out(in.ctx, e.killer_name, f.names, ck);
  place(killer, {x, y}, out);
  const float yc = y + killer.size.y / 2.0F;
  x += killer.size.x + 2.0F * s;
  if (e.killer_class_icon) {
    if (const auto icon = find_icon(in.icons.ship_icons, *e.killer_class_icon)) {
      // Friendly ships are turned by half a turn, so the two sides point in opposite directions.
      // The victim's icon follows the same rule.
      ship_icon_mesh(*icon, {x + 8.0F * s, yc}, 16.0F * s, e.killer_friendly ? kPi : 0.0F, ck, out);
      x += 18.0F * s;
    }
  }
  if (const auto cause = find_icon(in.icons.weapon_icons, krev_minimap_renderer::death_cause_icon_key(e.reason))) {
    out.textured_quad(*cause, {{x, yc - 8.0F * s}, {x + 16.0F * s, yc + 8.0F * s}}, kWhite);
    x += 18.0F * s;
  }
  const Laid victim = lay_out(in.ctx, e.victim_name, f.names, cv);
  place(victim, {x, y}, out);
  // Nothing follows this icon, so its centre is computed from the victim's text width and the
  // cursor stays where it is.
  if (e.victim_class_icon) {
    if (const auto icon = find_icon(in.icons.ship_icons, *e.victim_class_icon))
      ship_icon_mesh(*icon, {x + victim.size.x + 2.0F * s + 8.0F * s, yc}, 16.0F * s, e.victim_friendly ? kPi : 0.0F,
                     cv, out);
  }
}

// Panel geometry shared by the rows of one roster, already in screen pixels. `left` is the outer
// edge, `xl` and `xr` lie 4 units inside the panel, and `inner` is the distance between those two.
struct RosterFrame {
  float left, xl, xr, inner;
  Color32 team;
  bool enemy;
};

// Draws the consumable squares in the 130 units left of `xr`, with `y3` as their top edge, and
// records a hover region for each square.
void paint_slots(const krev_minimap_renderer::RosterRow& row, const PaintInputs& in, float xr, float y3,
                 ShapeList& out) {
  const float s = in.view.scale;
  const FontId font = game_font(10.0F * s);
  // An empty list is marked with a faint asterisk where the first slot would start.
  if (row.consumables.empty()) {
    out.text({xr - 130.0F * s, y3 + 5.5F * s}, "*", font, Color32::from_rgba_unmultiplied(180, 180, 180, 140));
    return;
  }
  // Without a texture set the slots are skipped entirely, hover regions included.
  if (in.icons.consumable_icons == nullptr) return;
  for (std::size_t j = 0; j < row.consumables.size(); ++j) {
    const krev_minimap_renderer::RosterConsumable& slot = row.consumables[j];
    // Squares of 20 at a step of 22 leave gaps of 2. Six of them take 5 * 22 + 20 = 130 and end
    // exactly at `xr`.
    const float xj = xr - 130.0F * s + static_cast<float>(j) * 22.0F * s;
    const ScreenRect square{{xj, y3}, {xj + 20.0F * s, y3 + 20.0F * s}};
    const bool counted = slot.charges.has_value();
    const std::uint32_t total = slot.charges.value_or(0);
    // The subtraction is unsigned, so it is guarded: 3 used out of 2 gives 0 instead of wrapping
    // to a huge number.
    const std::uint32_t remaining = slot.used >= total ? 0 : total - slot.used;
    // A slot without a charge count has a total of 0 and would always look used up, hence the
    // `counted` test. A dead ship greys its slots whatever their charges.
    const bool greyed = (counted && slot.used >= total) || row.dead;
    // Recorded before the texture lookup, so a slot that falls back to the plain square can still
    // be hovered.
    if (in.consumable_hovers != nullptr) in.consumable_hovers->push_back({slot, square, row.entity_id});
    if (const auto icon = find_icon(in.icons.consumable_icons, slot.icon_key)) {
      const Color32 tint = greyed        ? Color32::from_rgba_unmultiplied(255, 255, 255, 90)
                           : slot.active ? kWhite
                                         : Color32::from_rgba_unmultiplied(255, 255, 255, 220);
      out.textured_quad(*icon, square, tint);
    } else {
      out.rect_filled(square, Color32::from_rgba_unmultiplied(60, 60, 60, 180), 1.0F);
    }
    // Running seconds take precedence over charges. With 3 charges and 1 used an idle slot reads
    // "2/3"; an idle slot without a count gets no badge.
    std::string badge;
    if (slot.active)
      badge = whole_seconds(slot.active_seconds);
    else if (counted)
      badge = std::to_string(remaining) + "/" + std::to_string(total);
    if (badge.empty()) continue;
    // An unknown state reads as unavailable.
    const Color32 colour = slot.text_style == 1   ? Color32::opaque(220, 220, 220)
                           : slot.text_style == 2 ? Color32::opaque(255, 220, 80)
                                                  : Color32::opaque(90, 90, 90);
    const Laid t = lay_out(in.ctx, badge, font, colour);
    // Bottom right corner of the square, one unit in from its right edge. The shadow goes down
    // first, one pixel off, so that the text covers it.
    const Point at{xj + 20.0F * s - t.size.x - s, y3 + 20.0F * s - t.size.y};
    place(t, {at.x + 1.0F, at.y + 1.0F}, Color32::from_rgba_unmultiplied(0, 0, 0, 200), out);
    place(t, at, out);
  }
}

// Draws one row downwards from its top `r`: name and damage at 0, ship at 19, health bar from 34
// to 52. The last step places the slots beside the bar.
void paint_roster_row(const krev_minimap_renderer::RosterRow& row, std::size_t i, float r, const RosterFrame& f,
                      const PaintInputs& in, ShapeList& out) {
  const float s = in.view.scale;
  const ScreenRect stripe{{f.xl, r}, {f.xr, r + 60.0F * s}};
  // Odd rows get a faint light stripe for readability, and a dead ship's shade is laid over it.
  if (i % 2 == 1) out.rect_filled(stripe, Color32::from_rgba_unmultiplied(255, 255, 255, 8), 1.0F);
  if (row.dead) out.rect_filled(stripe, Color32::from_rgba_unmultiplied(0, 0, 0, 80), 1.0F);

  const std::string name_line = row.clan_tag ? "[" + *row.clan_tag + "] " + row.player_name : row.player_name;
  // Death outranks ownership, so the viewer's own ship loses its yellow once it is dead.
  const Color32 name_colour = row.dead       ? Color32::from_rgba_unmultiplied(180, 180, 180, 180)
                              : row.own_ship ? Color32::opaque(255, 220, 80)
                                             : f.team;
  const FontId big = game_font(15.0F * s);
  const Laid name = lay_out(in.ctx, name_line, big, name_colour);
  place(name, {f.xl, r}, out);
  // The hover region covers just the measured name text, clan tag included, and not the whole row.
  if (in.player_hovers != nullptr)
    in.player_hovers->push_back({row.player_name, row.ship_name, row.clan_tag,
                                 ScreenRect{{f.xl, r}, {f.xl + name.size.x, r + name.size.y}}, row.player_value,
                                 row.entity_id});

  const Color32 cd = row.dead ? Color32::from_rgba_unmultiplied(180, 180, 180, 160)
                              : Color32::from_rgba_unmultiplied(230, 230, 230, 230);
  // Halves away from zero; NaN and amounts past the 64-bit range saturate.
  const std::string damage = thousands(std::round(static_cast<double>(row.damage)));
  const Laid dt = lay_out(in.ctx, damage, big, cd);
  const std::string frags = std::to_string(row.frags);
  std::optional<Laid> ft;
  std::optional<TextureRef> frags_icon;
  // Width of the frag count with its icon, which must be known before the damage can be placed to
  // its left. It stays 0 without frags, and the damage then ends at the right edge.
  float group = 0.0F;
  if (row.frags > 0) {
    ft = lay_out(in.ctx, frags, big, cd);
    frags_icon = find_icon(in.icons.weapon_icons, "frags");
    group = ft->size.x + (frags_icon ? 4.0F * s + 15.0F * s : 0.0F);
  }
  // With a frag text 10 wide and an icon at scale 1, `group` is 10 + 19 = 29, so the damage ends
  // 37 left of the edge. After the gap and the icon the count ends exactly at `xr`.
  const float xd = f.xr - dt.size.x - (group > 0.0F ? 8.0F * s + group : 0.0F);
  place(dt, {xd, r}, out);
  if (ft) {
    float xf = xd + dt.size.x + 8.0F * s;
    if (frags_icon) {
      out.textured_quad(*frags_icon, {{xf, r}, {xf + 15.0F * s, r + 15.0F * s}},
                        row.dead ? Color32::from_rgba_unmultiplied(220, 220, 220, 160) : kWhite);
      xf += 19.0F * s;
    }
    place(*ft, {xf, r}, out);
  }

  const float y2 = r + 19.0F * s;
  // Moves to the right of the icon only if one is drawn; otherwise the ship name lines up with the
  // player name above.
  float ship_x = f.xl;
  if (row.ship_icon) {
    if (const auto icon = find_icon(in.icons.ship_icons, *row.ship_icon)) {
      ship_icon_mesh(*icon, {f.left + 13.0F * s, y2 + 6.5F * s}, 18.0F * s, f.enemy ? kPi : 0.0F,
                     row.dead ? Color32::from_rgba_unmultiplied(180, 180, 180, 140) : f.team, out);
      ship_x = f.left + 26.0F * s;
    }
  }
  out.text({ship_x, y2}, row.ship_name, game_font(13.0F * s), Color32::from_rgba_unmultiplied(210, 210, 210, 230));

  // The slot area takes 130 and a gap of 6 from the bar.
  const float yb = r + 34.0F * s;
  // An inner width of 300 at scale 1 gives a bar of 164. In a narrow panel the bar stops shrinking
  // at 40.
  const float bw = std::max(f.inner - 136.0F * s, 40.0F * s);
  out.rect_filled({{f.xl, yb}, {f.xl + bw, yb + 18.0F * s}}, Color32::from_rgba_unmultiplied(40, 40, 40, 220), 1.0F);
  // The test on the maximum also protects the divisions below. Dead ships keep just the empty
  // track.
  if (row.max_health > 0.0F && !row.dead) {
    const float frac = clamp01(row.health / row.max_health);
    const float filled = frac * bw;
    out.rect_filled({{f.xl, yb}, {f.xl + filled, yb + 18.0F * s}}, opaque(health_colour(frac)), 1.0F);
    // Two bands follow the health: the part within `heal_reach`, then the dimmer remainder of
    // `regenerable`. With a bar of 200, maximum 1000, health 500, regenerable 300 and reach 100,
    // the fill is 100, the first band 20 and the second 60 - 20 = 40. Both are limited to the
    // space left, so they cannot run past the track.
    if (row.heal_state != 0 && row.regenerable > 0.0F) {
      const std::uint8_t v = row.heal_state == 1 ? 140 : 255;
      const std::uint8_t dim = v / 2;
      const float rest = bw - filled;
      const float a = std::min(rest, std::max(0.0F, std::min(row.heal_reach, row.regenerable) / row.max_health * bw));
      if (a > 0.0F)
        out.rect_filled({{f.xl + filled, yb}, {f.xl + filled + a, yb + 18.0F * s}},
                        Color32::from_rgba_unmultiplied(v, v, v, 217), 1.0F);
      const float b = std::max(0.0F, std::min(row.regenerable / row.max_health * bw, rest) - a);
      if (b > 0.0F)
        out.rect_filled({{f.xl + filled + a, yb}, {f.xl + filled + a + b, yb + 18.0F * s}},
                        Color32::from_rgba_unmultiplied(dim, dim, dim, 217), 1.0F);
    }
  }

  const std::string health = thousands(std::max(row.health, 0.0F)) + " / " + thousands(row.max_health);
  const Laid ht = lay_out(in.ctx, health, game_font(12.0F * s),
                          row.dead ? Color32::from_rgba_unmultiplied(200, 200, 200, 200) : kWhite);
  const Point at{f.xl + bw - ht.size.x - 6.0F * s, yb + (18.0F * s - ht.size.y) / 2.0F};
  const Color32 outline = Color32::from_rgba_unmultiplied(0, 0, 0, 220);
  // Four copies shifted by one unit form the outline. The coloured text must come after them or it
  // would be covered.
  for (const Point d : {Point{-s, 0}, Point{s, 0}, Point{0, -s}, Point{0, s}})
    place(ht, {at.x + d.x, at.y + d.y}, outline, out);
  place(ht, at, out);

  // Slots are 20 high and the bar 18, so starting one unit higher centres them on it.
  paint_slots(row, in, f.xr, yb - s, out);
}

}  // namespace

void paint(const Cmd::ShellTracer& c, const PaintInputs& in, ShapeList& out) {
  // The thickness uses the plain scale, while the end points come from the map transform.
  out.segment(map_to_screen(in.view, c.from), map_to_screen(in.view, c.to), in.view.scale, opaque(c.colour));
}

// Lays ribbons out in cells 76 wide and 24 high, wrapping at the right margin. At scale 1 a width
// of 244 leaves 228 between the margins, which holds three cells in a row.
void paint(const Cmd::RibbonPanel& c, const PaintInputs& in, ShapeList& out) {
  const float s = in.view.scale;
  const Point o = in.view.origin;
  const FontId font = game_font(14.0F * s);
  const float x0 = o.x + (static_cast<float>(c.x) + 8.0F) * s;
  const float limit = o.x + (static_cast<float>(c.x) + static_cast<float>(c.width) - 8.0F) * s;
  const float cell = 18.0F * s;
  float cx = x0;
  float cy = o.y + static_cast<float>(c.y) * s;
  for (const krev_minimap_renderer::RibbonCount& r : c.ribbons) {
    // The first cell of a row never wraps, so a narrow panel still shows one cell per row.
    if (cx > x0 && cx + 76.0F * s > limit) {
      cx = x0;
      cy += 24.0F * s;
    }
    const auto plain = find_icon(in.icons.ribbon_icons, r.icon_key);
    const auto sub = find_icon(in.icons.sub_ribbon_icons, "sub" + r.icon_key);
    // Each kind of ribbon prefers its own texture and accepts the other as a substitute, so text
    // appears only when both are absent.
    const auto icon = r.sub_ribbon ? (sub ? sub : plain) : (plain ? plain : sub);
    float right = cx;
    if (icon) {
      // Height is fixed at 18 and width follows the texture: 64 by 32 is drawn 36 wide. The zero
      // test avoids a division by zero.
      const float aspect = icon->height == 0.0F ? 1.0F : icon->width / icon->height;
      out.textured_quad(*icon, {{cx, cy}, {cx + aspect * cell, cy + cell}}, kWhite);
      right = cx + aspect * cell;
    } else {
      const Laid name = lay_out(in.ctx, first_characters(r.name, 8), font, Color32::opaque(180, 180, 180));
      place(name, {cx, cy + (cell - name.size.y) / 2.0F}, out);
      right = cx + name.size.x;
    }
    const std::string count = "x" + std::to_string(r.count);
    const Laid t = lay_out(in.ctx, count, font, kWhite);
    place(t, {right + 2.0F * s, cy + (cell - t.size.y) / 2.0F}, out);
    // The step is fixed, so columns stay aligned however wide an icon or a count is.
    cx += 76.0F * s;
  }
}

// Works in three passes: measure each entry, choose the oldest one that still fits, then draw from
// there downwards. `heights` runs parallel to `c.entries`, and the last pass relies on that.
void paint(const Cmd::EventFeed& c, const PaintInputs& in, ShapeList& out) {
  const float s = in.view.scale;
  const Point o = in.view.origin;
  const float width = static_cast<float>(c.width);
  const float height = static_cast<float>(c.height);
  const float left = o.x + static_cast<float>(c.x) * s;
  const float top = o.y + static_cast<float>(c.y) * s;
  const float right = left + width * s;
  const float bottom = top + height * s;
  const float wrap = width * s - 16.0F * s;
  const LogFonts fonts{game_font(14.0F * s), game_font(13.0F * s)};

  out.rect_filled({{left, top}, {right, bottom}}, Color32::from_rgba_unmultiplied(24, 28, 36, 200), 2.0F);
  out.segment({left + 4.0F * s, top}, {left + (width - 4.0F) * s, top}, 0.5F * s,
              Color32::from_rgba_unmultiplied(55, 60, 72, 150));

  std::vector<float> heights;
  heights.reserve(c.entries.size());
  for (const auto& entry : c.entries) {
    if (const auto* chat = std::get_if<ChatLine>(&entry)) {
      // This layout is used just to count rows, so its colour does not matter, but its font and
      // wrap width do.
      const Laid m = lay_out(in.ctx, chat->message, fonts.messages, kWhite, wrap);
      heights.push_back(chat_height(rows_of(in.ctx, m), s));
    } else {
      heights.push_back(20.0F * s);
    }
  }
  // The newest entries show: walk back until the next one would overflow.
  std::size_t first = 0;
  float sum = 0.0F;
  // The test runs before the decrement, so the unsigned index visits the last entry down to 0
  // without wrapping.
  for (std::size_t i = heights.size(); i-- > 0;) {
    sum += heights[i];
    // At scale 1, height 100 leaves 96 after the top padding. For heights 20, 54, 20, 20 the sums
    // from the end are 20, 40, 94 and 114, so `first` becomes 1. If the newest entry alone is too
    // tall, `first` equals the entry count and none is drawn.
    if (sum > height * s - 4.0F * s) {
      first = i + 1;
      break;
    }
  }

  float y = top + 4.0F * s;
  for (std::size_t i = first; i < c.entries.size() && y < bottom; ++i) {
    if (const auto* chat = std::get_if<ChatLine>(&c.entries[i]))
      paint_chat_line(*chat, in, fonts, left, y, std::max(wrap, 0.0F), out);
    else
      paint_kill_line(std::get<KillFeedEntry>(c.entries[i]), in, fonts, left, y, out);
    y += heights[i];
  }
}

// Draws the panel, a header strip filled to the team's share of remaining health, and then as many
// whole rows as fit.
void paint(const Cmd::TeamRoster& c, const PaintInputs& in, ShapeList& out) {
  const float s = in.view.scale;
  const Point o = in.view.origin;
  const float width = static_cast<float>(c.width);
  const float left = o.x + static_cast<float>(c.x) * s;
  const float top = o.y + static_cast<float>(c.y) * s;
  const float right = left + width * s;
  const float bottom = top + static_cast<float>(c.height) * s;
  const RosterFrame f{left,
                      left + 4.0F * s,
                      right - 4.0F * s,
                      width * s - 8.0F * s,
                      c.enemy ? Color32::opaque(220, 90, 90) : Color32::opaque(80, 200, 120),
                      c.enemy};

  out.rect_filled({{left, top}, {right, bottom}}, Color32::from_rgba_unmultiplied(20, 24, 32, 200), 2.0F);
  out.rect_filled({{left, top}, {right, top + 14.0F * s}}, c.enemy ? Color32::from_rgba_unmultiplied(88, 36, 36, 242)
                                                                   : Color32::from_rgba_unmultiplied(32, 80, 48, 242));

  double health_sum = 0.0;
  double max_sum = 0.0;
  // Kept apart from `max_sum` because negative maxima are dropped for the bar's ratio but still
  // counted in the header text.
  double plain_max_sum = 0.0;
  for (const auto& row : c.rows) {
    health_sum += std::max(static_cast<double>(row.health), 0.0);
    max_sum += std::max(static_cast<double>(row.max_health), 0.0);
    plain_max_sum += static_cast<double>(row.max_health);
  }
  // An empty team or one without maxima skips the fill, which avoids dividing by zero.
  if (max_sum > 0.0) {
    const float part = clamp01(static_cast<float>(health_sum / max_sum));
    out.rect_filled({{left, top}, {left + part * width * s, top + 14.0F * s}}, f.team);
  }
  const std::string header = thousands(health_sum) + " / " + thousands(plain_max_sum);
  const Laid ht = lay_out(in.ctx, header, game_font(10.0F * s), kWhite);
  const Point at{right - ht.size.x - 4.0F * s, top + (14.0F * s - ht.size.y) / 2.0F};
  place(ht, {at.x + 1.0F, at.y + 1.0F}, Color32::opaque(0, 0, 0), out);
  place(ht, at, out);

  for (std::size_t i = 0; i < c.rows.size(); ++i) {
    const float r = top + 18.0F * s + static_cast<float>(i) * 64.0F * s;
    // A row must fit completely. With height 200 at scale 1 rows start at 18 and 82; a third at
    // 146 would end at 210, so the loop stops. Rows cut off here register no hover regions either.
    if (r + 64.0F * s > bottom) break;
    paint_roster_row(c.rows[i], i, r, f, in, out);
  }
}

void paint(const Cmd::Shape& c, const PaintInputs& in, ShapeList& out) {
  const Color32 k = Color32::from_rgba_unmultiplied(c.colour.rgb.r, c.colour.rgb.g, c.colour.rgb.b, c.colour.a);
  // Stroke width is in map units and grows with the zoom.
  const float w = c.width * in.view.zoomed_scale();
  // A stroke without width or without visible colour is passed on as width 0.
  const float stroke_width = w > 0.0F && k != Color32::transparent() ? w : 0.0F;
  const Color32 stroke = w > 0.0F ? k : Color32::transparent();
  const auto screen_points = [&](const std::vector<krev_minimap_renderer::Point>& points) {
    std::vector<Point> pts;
    pts.reserve(points.size());
    for (const auto& p : points) pts.push_back(map_to_screen(in.view, p));
    return pts;
  };
  using Kind = krev_minimap_renderer::ShapeKind;
  // A filled polygon gets no stroke, and an unfilled one is the same closed path with a
  // transparent fill. Polylines stay open.
  if (const auto* polygon = std::get_if<Kind::Polygon>(&c.shape.value)) {
    // May be concave: the ImGui adapter splits filled paths into triangles.
    const auto pts = screen_points(polygon->points);
    if (polygon->filled)
      out.path(pts, true, k, 0.0F, Color32::transparent());
    else
      out.path(pts, true, Color32::transparent(), stroke_width, stroke);
  } else if (const auto* line = std::get_if<Kind::Polyline>(&c.shape.value)) {
    out.path(screen_points(line->points), false, Color32::transparent(), stroke_width, stroke);
  } else if (const auto* circle = std::get_if<Kind::Circle>(&c.shape.value)) {
    const Point centre = map_to_screen(in.view, circle->centre);
    const float radius = circle->radius * in.view.zoomed_scale();
    if (circle->filled)
      out.circle_filled(centre, radius, k);
    else
      out.circle_stroke(centre, radius, w, k);
  }
}

}  // namespace qh_collab_ui::kinds
