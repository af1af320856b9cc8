/*
 * Paints the text overlays that sit on top of the map: the score bar, clock, kill feed, chat and
 * the large centred titles. The painters that draw work alike: they scale design units by
 * `view.scale` from `view.origin`, lay the texts out to learn their sizes, add a background box
 * and then place the texts over it. Shapes must be added from back to front. Nothing is kept
 * between calls, and a laid-out text refers to its source string, so that string has to live until
 * the text is placed.
 */
#include "kinds.hpp"
#include "krev_minimap_renderer/canvas/hud_text.hpp"
#include "overlay_support.hpp"

#include <array>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace qh_collab_ui::kinds {

namespace {

using krev_minimap_renderer::HudLabel;

// Shared backdrop of the score boxes, the timer and the kill feed's plain rows, about 55% opaque
// (140 of 255).
constexpr Color32 kBoxBlack = Color32::from_rgba_unmultiplied(0, 0, 0, 140);

// The title size follows the zoom as well; the glow offsets are screen pixels at any scale.
void paint_centered_title(const std::string& title, const std::optional<std::string>& subtitle, Rgb colour,
                          bool subtitle_above, const PaintInputs& in, ShapeList& out) {
  const MapTransform& v = in.view;
  const float s = v.scale;
  const float cx = v.origin.x + v.columns_width * s / 2.0F;
  const float cy = v.origin.y + v.canvas_height * s / 2.0F;
  // An eighth of the columns' width: 800 units at scale 1 and zoom 1 give a title of size 100 and
  // a subtitle of 25; zoom 2 doubles both.
  const float size = v.columns_width * s / 8.0F * v.zoom;
  const FontId title_font = game_font(size);
  const FontId sub_font = game_font(size / 4.0F);
  constexpr Color32 kSubGrey = Color32::opaque(200, 200, 200);

  const Laid t = lay_out(in.ctx, title, title_font, kWhite);
  // Without a subtitle both its height and the gap stay 0, so the title alone is centred.
  std::optional<Laid> sub;
  float gap = 0.0F;
  if (subtitle) {
    sub = lay_out(in.ctx, *subtitle, sub_font, kSubGrey);
    gap = 8.0F * s;
  }
  const float sh = sub ? sub->size.y : 0.0F;
  // Title, gap and subtitle are centred as one block. With heights 100 and 25 and a gap of 8 the
  // block is 133 high and starts at cy - 66.5; a subtitle above puts the title at cy - 33.5, one
  // below goes to cy + 41.5.
  const float top = cy - (gap + t.size.y + sh) / 2.0F;
  const float title_y = subtitle_above ? top + sh + gap : top;
  const float sub_y = subtitle_above ? top : top + t.size.y + gap;
  const Point title_at{cx - t.size.x / 2.0F, title_y};

  // The diagonals are not normalised, so an offset of 6 moves a corner copy by 6 on both axes.
  static constexpr std::array<Point, 8> kDirections{Point{-1, 0},  Point{1, 0},  Point{0, -1}, Point{0, 1},
                                                    Point{-1, -1}, Point{1, -1}, Point{-1, 1}, Point{1, 1}};
  struct Ring {
    float offset;
    bool tinted;
    float alpha;
  };
  // Ordered from the widest and faintest ring to the tightest and strongest, so the inner rings
  // land on top of the outer ones.
  static constexpr std::array<Ring, 5> kRings{Ring{6, false, 0.15F}, Ring{4, false, 0.25F}, Ring{3, true, 0.3F},
                                              Ring{2, true, 0.5F}, Ring{1, true, 0.7F}};
  const auto channel = [](float c) { return saturating_cast<std::uint8_t>(std::clamp(c, 0.0F, 255.0F)); };
  for (const Ring& ring : kRings) {
    const Rgb base = ring.tinted ? colour : Rgb{};
    // Premultiplied colours carry the alpha inside their channels, so each channel is scaled
    // first: at alpha 0.5 a green of 200 becomes 100. Passing the unscaled colour would make the
    // glow far too bright.
    const Color32 c = Color32::premultiplied(channel(base.r * ring.alpha), channel(base.g * ring.alpha),
                                             channel(base.b * ring.alpha), channel(255.0F * ring.alpha));
    for (const Point d : kDirections)
      place(t, {title_at.x + ring.offset * d.x, title_at.y + ring.offset * d.y}, c, out);
  }
  // Placed after the 40 glow copies so that the white text stays readable on top of them.
  place(t, title_at, out);

  if (sub) {
    const Point sub_at{cx - sub->size.x / 2.0F, sub_y};
    const Color32 outline = Color32::premultiplied(0, 0, 0, 180);
    for (const Point d : kDirections) place(*sub, {sub_at.x + 2.0F * d.x, sub_at.y + 2.0F * d.y}, outline, out);
    place(*sub, sub_at, out);
  }
}

}  // namespace

// Draws two mirrored halves, the left one growing from the left edge and the right one from the
// right edge.
void paint(const Cmd::ScoreBar& c, const PaintInputs& in, ShapeList& out) {
  const MapTransform& v = in.view;
  const float s = v.scale;
  const Point o = v.origin;
  const float right = o.x + v.columns_width * s;

  std::string advantage;
  bool advantage_left = false;
  bool advantage_right = false;
  // Level 0xFF means that no side has an advantage, and no label is looked up. A side other than 0
  // or 1, or an empty label, also leaves both flags false.
  if (c.advantage_level != 0xFF) {
    advantage = label_text(in.translator, HudLabel{HudLabel::Advantage{c.advantage_level}});
    advantage_left = c.advantage_side == 0 && !advantage.empty();
    advantage_right = c.advantage_side == 1 && !advantage.empty();
  }

  out.rect_filled({o, {right, o.y + 32.0F * s}}, Color32::from_rgba_unmultiplied(30, 30, 30, 204));
  // A zero winning score makes a positive score a full half bar and a zero score no bar.
  const float half = v.columns_width * s / 2.0F - 2.0F * s;
  // The scores become floats before the division, which keeps fractions. With 800 units of width
  // at scale 1 a half is 398, so 500 of 1000 points gives a bar of 199, and two full bars still
  // leave a gap of 4 in the middle.
  const float wl = half * clamp01(static_cast<float>(c.left_score) / static_cast<float>(c.win_score));
  if (wl > 0.0F) out.rect_filled({o, {o.x + wl, o.y + 32.0F * s}}, opaque(c.left_colour));
  const float wr = half * clamp01(static_cast<float>(c.right_score) / static_cast<float>(c.win_score));
  if (wr > 0.0F) out.rect_filled({{right - wr, o.y}, {right, o.y + 32.0F * s}}, opaque(c.right_colour));

  const FontId score_font = game_font(14.0F * s);
  const FontId extra_font = game_font(12.0F * s);
  const FontId advantage_font = game_font(11.0F * s);
  constexpr Color32 kExtraGrey = Color32::opaque(200, 200, 200);
  // Named variables rather than temporaries, because the laid-out texts refer to them until they
  // are placed.
  const std::string left_score = std::to_string(c.left_score);
  const std::string right_score = std::to_string(c.right_score);

  // Each side: the score box, the score, then the time-to-win text and the advantage away from the edge.
  const Laid ls = lay_out(in.ctx, left_score, score_font, kWhite);
  std::optional<Laid> lx;
  if (c.left_extra) lx = lay_out(in.ctx, *c.left_extra, extra_font, kExtraGrey);
  std::optional<Laid> la;
  if (advantage_left) la = lay_out(in.ctx, advantage, advantage_font, kWhite);
  // The box must be sized before its texts are placed. At scale 1 a score 30 wide, an extra of 40
  // and an advantage of 50 give 30 + 44 + 56 = 130; the box runs from 4 to 142 and the texts from
  // 8 to 138.
  float content = ls.size.x;
  if (lx) content += lx->size.x + 4.0F * s;
  if (la) content += la->size.x + 6.0F * s;
  // The left score's height sets the box height for both sides; `top`, `bh` and `cy` are reused on
  // the right so that the boxes line up.
  const float bh = ls.size.y + 2.0F * s;
  const float top = o.y + (32.0F * s - bh) / 2.0F;
  const float radius = corner_radius(3.0F * s);
  out.rect_filled({{o.x + 4.0F * s, top}, {o.x + 4.0F * s + content + 8.0F * s, top + bh}}, kBoxBlack, radius);
  const float cy = top + bh / 2.0F;
  const float y0 = cy - ls.size.y / 2.0F;
  place(ls, {o.x + 8.0F * s, y0}, out);
  // From here `x` is the right end of the last text placed, and the gap is added by whichever text
  // follows.
  float x = o.x + 8.0F * s + ls.size.x;
  if (lx) {
    place(*lx, {x + 4.0F * s, y0 + (ls.size.y - lx->size.y) / 2.0F}, out);
    x += 4.0F * s + lx->size.x;
  }
  if (la) place(*la, {x + 6.0F * s, y0 + (ls.size.y - la->size.y) / 2.0F}, out);

  const Laid rs = lay_out(in.ctx, right_score, score_font, kWhite);
  std::optional<Laid> rx;
  if (c.right_extra) rx = lay_out(in.ctx, *c.right_extra, extra_font, kExtraGrey);
  std::optional<Laid> ra;
  if (advantage_right) ra = lay_out(in.ctx, advantage, advantage_font, kWhite);
  content = rs.size.x;
  if (rx) content += rx->size.x + 4.0F * s;
  if (ra) content += ra->size.x + 6.0F * s;
  out.rect_filled({{right - 12.0F * s - content, top}, {right - 4.0F * s, top + bh}}, kBoxBlack, radius);
  // On this side `x` is the left end of the last text placed, so every further text first
  // subtracts its own width and gap.
  x = right - 8.0F * s - rs.size.x;
  const float y1 = cy - rs.size.y / 2.0F;
  place(rs, {x, y1}, out);
  if (rx) {
    x -= 4.0F * s + rx->size.x;
    place(*rx, {x, y1 + (rs.size.y - rx->size.y) / 2.0F}, out);
  }
  if (ra) place(*ra, {x - ra->size.x - 6.0F * s, y1 + (rs.size.y - ra->size.y) / 2.0F}, out);
}

// The interactive view reads it; nothing is painted.
void paint(const Cmd::TeamAdvantage& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}

void paint(const Cmd::Timer& c, const PaintInputs& in, ShapeList& out) {
  // Written as a negation so that NaN is turned away together with zero and negative times.
  if (!(c.elapsed > 0.0F)) return;
  const MapTransform& v = in.view;
  const float s = v.scale;
  const Point o = v.origin;
  const float cx = o.x + v.columns_width * s / 2.0F;
  const auto elapsed = static_cast<std::int64_t>(saturating_cast<std::uint32_t>(c.elapsed));
  const float radius = corner_radius(3.0F * s);
  // For a positive scale this is 32 units below the origin, level with the bottom of the score
  // bar; the maximum keeps the bottom from rising above the box's top.
  const float box_bottom = o.y + s + std::max(0.0F, 31.0F * s);
  const FontId main_font = game_font(16.0F * s);

  // With a remaining time, that takes the large row and the elapsed time moves to a small second
  // row with a plus sign; otherwise the elapsed time takes the large row alone.
  if (c.remaining) {
    // A negative remaining time is shown as zero.
    const std::string main = krev_minimap_renderer::clock_text(std::max<std::int64_t>(*c.remaining, 0));
    const std::string small = "+" + krev_minimap_renderer::clock_text(elapsed);
    const Laid m = lay_out(in.ctx, main, main_font, kWhite);
    const Laid e = lay_out(in.ctx, small, game_font(11.0F * s), Color32::opaque(180, 180, 180));
    // Both rows are centred on `cx`, so the box only has to fit the wider one.
    const float widest = std::max(m.size.x, e.size.x);
    out.rect_filled({{cx - widest / 2.0F - 4.0F * s, o.y + s}, {cx + widest / 2.0F + 4.0F * s, box_bottom}}, kBoxBlack,
                    radius);
    place(m, {cx - m.size.x / 2.0F, o.y + 2.0F * s}, out);
    place(e, {cx - e.size.x / 2.0F, o.y + 18.0F * s}, out);
    return;
  }
  const std::string text = krev_minimap_renderer::clock_text(elapsed);
  const Laid t = lay_out(in.ctx, text, main_font, kWhite);
  out.rect_filled({{cx - t.size.x / 2.0F - 4.0F * s, o.y + s}, {cx + t.size.x / 2.0F + 4.0F * s, box_bottom}},
                  kBoxBlack, radius);
  place(t, {cx - t.size.x / 2.0F, o.y + 2.0F * s}, out);
}

void paint(const Cmd::PreBattleCountdown& c, const PaintInputs& in, ShapeList& out) {
  // The label goes above the number. The colour tints just the glow, as the title itself is laid
  // out in white.
  paint_centered_title(std::to_string(c.seconds), label_text(in.translator, HudLabel{HudLabel::BattleStartsIn{}}),
                       Rgb{255, 200, 50}, true, in, out);
}

void paint(const Cmd::KillFeed& c, const PaintInputs& in, ShapeList& out) {
  const MapTransform& v = in.view;
  const float s = v.scale;
  const Point o = v.origin;
  // Rows are aligned to the right edge of the map, not to that of all the columns as in the score
  // bar.
  const float right = o.x + (v.left_inset + kMapSize) * s;
  const FontId font = game_font(12.0F * s);
  const float row_height = in.ctx.measure("", font).y;
  const bool have_weapons = in.icons.weapon_icons != nullptr && !in.icons.weapon_icons->empty();

  const std::size_t shown = std::min<std::size_t>(c.entries.size(), 5);
  for (std::size_t i = 0; i < shown; ++i) {
    const krev_minimap_renderer::KillFeedEntry& e = c.entries[i];
    // Rows are 20 units apart and start below the 32-unit score bar, so the third one begins at
    // 72.
    const float y = o.y + 32.0F * s + static_cast<float>(i) * 20.0F * s;
    const Color32 ck = opaque(e.killer_colour);
    const Color32 cv = opaque(e.victim_colour);
    const Laid killer = lay_out(in.ctx, e.killer_name, font, ck);
    const Laid victim = lay_out(in.ctx, e.victim_name, font, cv);
    std::optional<Laid> killer_ship;
    if (e.killer_ship_name) killer_ship = lay_out(in.ctx, *e.killer_ship_name, font, ck);
    std::optional<Laid> victim_ship;
    if (e.victim_ship_name) victim_ship = lay_out(in.ctx, *e.victim_ship_name, font, cv);
    const float kw = killer.size.x;
    const float vw = victim.size.x;
    const float ksw = killer_ship ? killer_ship->size.x : 0.0F;
    const float vsw = victim_ship ? victim_ship->size.x : 0.0F;

    const std::optional<TextureRef> ci =
        have_weapons ? find_icon(in.icons.weapon_icons, krev_minimap_renderer::death_cause_icon_key(e.reason))
                     : std::nullopt;
    const std::optional<TextureRef> ki =
        e.killer_class_icon ? find_icon(in.icons.ship_icons, *e.killer_class_icon) : std::nullopt;
    const std::optional<TextureRef> vi =
        e.victim_class_icon ? find_icon(in.icons.ship_icons, *e.victim_class_icon) : std::nullopt;

    // With no icon found at all, the row falls back to one string holding the two names.
    if (!ci && !ki && !vi) {
      const std::string text = e.killer_name + " \u2694 " + e.victim_name;
      const Laid plain = lay_out(in.ctx, text, font, kWhite);
      const float x = right - 4.0F * s - plain.size.x;
      out.rect_filled({{x - 3.0F * s, y - s}, {x + plain.size.x + 3.0F * s, y + 13.0F * s}}, kBoxBlack,
                      corner_radius(2.0F * s));
      place(plain, {x, y}, out);
      continue;
    }

    // These sums must match the steps of `x` below, or the row no longer ends 4 units from the
    // edge. At scale 1, with all icons, names of 50 and 60 and ship names of 40 and 30: k = 72, g
    // = 22, q = 72 + 40 + 4 + 22 + 60 = 198 and total = 250.
    const float k = kw + (ki ? 22.0F * s : (ksw > 0.0F ? 2.0F * s : 0.0F));
    const float g = (ci ? 18.0F * s : 0.0F) + 4.0F * s;
    const float q = k + ksw + 4.0F * s + g + vw;
    const float total = vi ? q + 22.0F * s + vsw : (vsw > 0.0F ? q + 2.0F * s + vsw : q);
    out.rect_filled({{right - total - 8.0F * s, y - s}, {right, y + 19.0F * s}}, Color32::premultiplied(0, 0, 0, 128));

    float x = right - total - 4.0F * s;
    place(killer, {x, y}, out);
    const float yc = e.killer_name.empty() ? y : y + row_height / 2.0F;
    x += kw + 2.0F * s;
    if (ki) {
      // A friendly killer's icon gets an angle of pi, half a turn, and any other gets 0; the
      // victim's icon follows the same rule.
      ship_icon_mesh(*ki, {x + 9.0F * s, yc}, 18.0F * s, e.killer_friendly ? std::numbers::pi_v<float> : 0.0F, ck, out);
      x += 20.0F * s;
    } else if (ksw == 0.0F) {
      // Takes back the gap added after the name, since neither an icon nor a ship name follows it;
      // `k` leaves it out too.
      x -= 2.0F * s;
    }
    if (killer_ship) {
      place(*killer_ship, {x, y}, out);
      x += ksw + 4.0F * s;
    } else {
      x += 4.0F * s;
    }
    if (ci) out.textured_quad(*ci, {{x, yc - 9.0F * s}, {x + 18.0F * s, yc + 9.0F * s}}, kWhite);
    // `x` still marks the left edge of the cause icon here; `g` covers that icon, if there is one,
    // and the gap of 4.
    place(victim, {x + g, y}, out);
    x += g + vw;
    float ship_x = vsw > 0.0F ? x + 2.0F * s : x;
    if (vi) {
      ship_icon_mesh(*vi, {x + 11.0F * s, yc}, 18.0F * s, e.victim_friendly ? std::numbers::pi_v<float> : 0.0F, cv,
                     out);
      ship_x = x + 22.0F * s;
    }
    if (victim_ship) place(*victim_ship, {ship_x, y}, out);
  }
}

void paint(const Cmd::ChatPanel& c, const PaintInputs& in, ShapeList& out) {
  if (c.lines.empty()) return;
  const MapTransform& v = in.view;
  const float s = v.scale;
  const Point o = v.origin;
  const FontId font = game_font(11.0F * s);
  const float line = 14.0F * s;
  // The columns without the inset on both sides. With 1000 units and an inset of 100 this is 800,
  // which makes the panel 200 wide and wraps messages at 188, leaving 6 units of padding per side.
  const float map_width = v.columns_width - 2.0F * v.left_inset;
  const float panel_left = o.x + (v.left_inset + 4.0F) * s;
  const float panel_width = map_width / 4.0F * s;
  const float wrap = panel_width - 12.0F * s;

  // The panel's height depends on every entry, so all are laid out before any is placed.
  struct Entry {
    // Holds the characters that `clan_text` refers to, so it must neither change nor move
    // afterwards. Short strings are often stored inside the object itself, and moving an entry
    // would then leave the text pointing at old memory.
    std::string clan;
    std::optional<Laid> clan_text;
    Laid name;
    std::optional<Laid> ship;
    Laid message;
    int rows = 1;
    Color32 name_colour;
  };
  std::vector<Entry> entries;
  entries.reserve(c.lines.size());
  float total = 0.0F;
  for (const krev_minimap_renderer::ChatLine& l : c.lines) {
    const std::uint8_t alpha = alpha_from_fraction(l.opacity);
    const Color32 cn = unmultiplied(l.name_colour, alpha);
    const Color32 cm = unmultiplied(l.message_colour, alpha);
    Entry& e = entries.emplace_back(Entry{{},
                                          std::nullopt,
                                          lay_out(in.ctx, l.player_name, font, cn),
                                          std::nullopt,
                                          lay_out(in.ctx, l.message, font, cm, wrap),
                                          1,
                                          cn});
    if (!l.clan_tag.empty()) e.clan = "[" + l.clan_tag + "] ";
    if (l.ship_name) e.ship = lay_out(in.ctx, *l.ship_name, font, cn);
    // Known only once the message has been wrapped to the panel's width.
    e.rows = rows_of(in.ctx, e.message);
    // Counts one line for the name, the message rows, an optional ship line and 6 units of
    // spacing. Two rows with a ship at scale 1 give 3 * 14 + 6 + 14 = 62, the same distance `y`
    // moves in the placing loop; change both together.
    total += static_cast<float>(e.rows + 1) * line + 6.0F * s + (e.ship ? line : 0.0F);
  }
  // The clan texts view strings of the finished list.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const krev_minimap_renderer::ChatLine& l = c.lines[i];
    Entry& e = entries[i];
    if (e.clan.empty()) continue;
    // The fallback colour already contains the line's opacity, so the clan tag fades with the rest
    // either way.
    const Color32 cc = l.clan_colour ? unmultiplied(*l.clan_colour, alpha_from_fraction(l.opacity)) : e.name_colour;
    e.clan_text = lay_out(in.ctx, e.clan, font, cc);
  }

  // Centres the panel on a point half the map's width below the header. With a map of 800, a
  // header of 50 and a total of 62 at scale 1, the centre is 450, the height 68 and the top 416.
  const float top = o.y + (map_width / 2.0F + v.header_height) * s - (total + 6.0F * s) / 2.0F;
  out.rect_filled({{panel_left, top}, {panel_left + panel_width, top + total + 6.0F * s}},
                  Color32::premultiplied(0, 0, 0, 90), 3.0F);

  const float x = panel_left + 6.0F * s;
  float y = top;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const krev_minimap_renderer::ChatLine& l = c.lines[i];
    const Entry& e = entries[i];
    y += 6.0F * s;
    if (e.clan_text) {
      place(*e.clan_text, {x, y}, out);
      place(e.name, {x + e.clan_text->size.x, y}, out);
    } else {
      place(e.name, {x, y}, out);
    }
    y += line;
    if (e.ship) {
      float ship_x = x;
      if (l.ship_icon) {
        // The ship name is indented as soon as the line names an icon, even if the lookup then
        // finds none.
        ship_x = x + 14.0F * s;
        if (const auto icon = find_icon(in.icons.ship_icons, *l.ship_icon))
          ship_icon_mesh(*icon, {x + 6.0F * s, y + e.ship->size.y / 2.0F}, 12.0F * s, 0.0F, e.name_colour, out);
      }
      place(*e.ship, {ship_x, y}, out);
      y += line;
    }
    place(e.message, {x, y}, out);
    y += static_cast<float>(e.rows) * line;
  }
}

void paint(const Cmd::BattleResult& c, const PaintInputs& in, ShapeList& out) {
  const std::string title = label_text(in.translator, HudLabel{HudLabel::Outcome{c.outcome}});
  std::optional<std::string> subtitle;
  // A known reason and a custom text both end up as an `EndReason` label and take the same
  // translation path. If the variant holds neither, there is no subtitle and the title is centred
  // alone.
  if (const auto* known = std::get_if<HudLabel::EndReason>(&c.subtitle))
    subtitle = translate_upper(in.translator, HudLabel{*known});
  else if (const auto* custom = std::get_if<std::string>(&c.subtitle))
    subtitle = translate_upper(in.translator, HudLabel{HudLabel::EndReason{*custom}});
  // `banner_flag` decides whether the subtitle stands above the title (true) or below it.
  paint_centered_title(title, subtitle, c.colour, c.banner_flag, in, out);
}

}  // namespace qh_collab_ui::kinds
