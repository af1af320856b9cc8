// The statistics panel beside the map (background, ship card, damage table, ribbons) and the team rosters.

#include <cmath>
#include <numbers>
#include <string>

#include "draw_support.hpp"
#include "draw_variants.hpp"
#include "krev_minimap_renderer/assets/image.hpp"
#include "krev_minimap_renderer/canvas/roster_layout.hpp"
#include "krev_minimap_renderer/canvas/shapes.hpp"

namespace krev_minimap_renderer {
namespace {

using namespace draw_support;

// Pictures scaled beyond this are larger than any frame; a box from a peer cannot make us allocate more.
constexpr std::int64_t kMaxPictureSide = 4096;

// NaN counts as 0: figures that are not numbers draw empty segments.
float clamp_or_zero(float v, float lo, float hi) { return std::isnan(v) ? 0.0f : std::clamp(v, lo, hi); }

// Does no rounding of its own before the conversion to a whole number; the roster's damage figure
// rounds first for that reason.
std::string number_text(double v) { return format_thousands(to_i64(v)); }

// Works on the three low bytes and leaves the top byte zero, so an opacity stored there is lost.
// Fractions are cut off: white at 0.5 gives 127 in each channel.
std::uint32_t scaled(std::uint32_t colour, float factor) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const float channel = std::clamp(static_cast<float>((colour >> shift) & 0xFF) * factor, 0.0f, 255.0f);
    out |= static_cast<std::uint32_t>(channel) << shift;
  }
  return out;
}

// A separable triangle (bilinear) filter that widens its support when shrinking.
RgbaImage resize_triangle(const RgbaImage& source, std::uint32_t width, std::uint32_t height) {
  // The result has the requested size even when the source is empty or its data too short; it is
  // then fully transparent, and callers need no separate error path.
  RgbaImage out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, 0)};
  if (source.width == 0 || source.height == 0 || width == 0 || height == 0 ||
      source.data.size() < static_cast<std::size_t>(source.width) * source.height * 4)
    return out;
  // One source pixel and its share in an output pixel.
  struct Tap {
    std::uint32_t index;
    float weight;
  };
  // Lists, for each output position along one axis, the source pixels that feed it. Shrinking 4 to
  // 2 gives a ratio and support of 2; output 0 is centred at 1 and takes pixels 0, 1 and 2 with
  // weights 3/7, 3/7 and 1/7.
  auto taps_for = [](std::uint32_t in, std::uint32_t n) {
    std::vector<std::vector<Tap>> taps(n);
    const float ratio = static_cast<float>(in) / static_cast<float>(n);
    // When shrinking, the filter widens with the ratio so that no source pixel is skipped. When
    // enlarging it stays at 1, since a narrower one could fall between two pixel centres and find
    // nothing.
    const float support = std::max(ratio, 1.0f);
    for (std::uint32_t i = 0; i < n; ++i) {
      const float centre = (static_cast<float>(i) + 0.5f) * ratio;
      const auto lo = static_cast<std::int64_t>(std::floor(centre - support));
      const auto hi = static_cast<std::int64_t>(std::ceil(centre + support));
      float sum = 0;
      // The range is cut at the image borders, so pixels near an edge collect less weight than
      // those in the middle.
      for (std::int64_t j = std::max<std::int64_t>(lo, 0); j < std::min<std::int64_t>(hi, in); ++j) {
        const float w = std::max(0.0f, 1.0f - std::abs((static_cast<float>(j) + 0.5f - centre) / support));
        if (w > 0) {
          taps[i].push_back({static_cast<std::uint32_t>(j), w});
          sum += w;
        }
      }
      // Dividing by the sum makes the weights add up to 1, which keeps edges from turning darker
      // or more transparent.
      if (sum > 0)
        for (auto& t : taps[i]) t.weight /= sum;
    }
    return taps;
  };
  const auto xs = taps_for(source.width, width), ys = taps_for(source.height, height);
  // The first pass narrows each source row into this buffer and the second combines rows. Floats
  // are kept in between so that values are rounded only once.
  std::vector<float> rows(static_cast<std::size_t>(width) * source.height * 4, 0.0f);
  for (std::uint32_t sy = 0; sy < source.height; ++sy)
    for (std::uint32_t x = 0; x < width; ++x)
      for (const auto& t : xs[x])
        for (int k = 0; k < 4; ++k)
          rows[(static_cast<std::size_t>(sy) * width + x) * 4 + k] +=
              t.weight * source.data[(static_cast<std::size_t>(sy) * source.width + t.index) * 4 + k];
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      for (int k = 0; k < 4; ++k) {
        float v = 0;
        for (const auto& t : ys[y]) v += t.weight * rows[(static_cast<std::size_t>(t.index) * width + x) * 4 + k];
        out.data[(static_cast<std::size_t>(y) * width + x) * 4 + k] =
            static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
      }
  return out;
}

// Takes the image by value, so the caller's picture is untouched unless it is moved in. Starting
// at byte 3 in steps of 4 changes only the alpha channel.
RgbaImage with_alpha_factor(RgbaImage image, float factor) {
  for (std::size_t i = 3; i < image.data.size(); i += 4)
    image.data[i] = static_cast<std::uint8_t>(std::clamp(static_cast<float>(image.data[i]) * factor, 0.0f, 255.0f));
  return image;
}

// The columns from `first`, at most `count` of them.
RgbaImage crop_columns(const RgbaImage& image, std::uint32_t first, std::uint32_t count) {
  // Clamp the start before the count: the subtraction is unsigned and would wrap if the start lay
  // past the width. For width 100, start 90 and count 20, ten columns remain.
  first = std::min(first, image.width);
  count = std::min(count, image.width - first);
  RgbaImage out{count, image.height, std::vector<std::uint8_t>(static_cast<std::size_t>(count) * image.height * 4)};
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const auto* row = image.data.data() + (static_cast<std::size_t>(y) * image.width + first) * 4;
    std::copy(row, row + static_cast<std::size_t>(count) * 4,
              out.data.data() + static_cast<std::size_t>(y) * count * 4);
  }
  return out;
}

// Draws the ship as a health gauge: a dark picture first, then coloured vertical slices of the
// same picture over it. The caller must pass a positive inner width and available height, as the
// fit divides by the height.
void draw_silhouette(Pixmap& frame, DerivedImages& fitted_images, const RgbaImage& silhouette,
                     const DrawCommand::ShipCard& c, std::int64_t left, std::int64_t inner, std::int64_t top,
                     std::int64_t avail) {
  if (silhouette.width == 0 || silhouette.height == 0) return;
  const float aspect = static_cast<float>(silhouette.width) / static_cast<float>(silhouette.height);
  std::int64_t W = 0, H = 0;
  // Fits the picture into the box without distortion. A 400 by 50 picture in a 200 by 50 box is
  // relatively wider, so it takes the full width and becomes 200 by 25.
  if (aspect > static_cast<float>(inner) / static_cast<float>(avail)) {
    W = inner;
    H = to_i64(static_cast<float>(inner) / aspect);
  } else {
    H = avail;
    W = to_i64(aspect * static_cast<float>(avail));
  }
  // An extreme aspect could round one side to 0, so each side gets at least one pixel.
  W = std::clamp<std::int64_t>(W, 1, kMaxPictureSide);
  H = std::clamp<std::int64_t>(H, 1, kMaxPictureSide);
  const std::int64_t px = left + (inner - W) / 2, py = top + 1 + (avail - H) / 2;
  const auto w = static_cast<std::uint32_t>(W), h = static_cast<std::uint32_t>(H);
  // Resizing is costly, so the work sits in a callback handed to the image store together with the
  // source, colour and size that identify the result. The returned reference belongs to the store;
  // use it at once rather than keep it across another call.
  auto fitted = [&](std::uint32_t colour) -> const RgbaImage& {
    return fitted_images.get(silhouette, colour, w, h,
                             [&] { return resize_triangle(recolor_icon(silhouette, colour), w, h); });
  };
  draw_image(frame, fitted(rgb_word(55, 55, 60)), clamp_i32(px), clamp_i32(py));

  float f_hp = 0, f_heal = 0, f_rest = 0;
  // With a maximum that is zero, negative, infinite or NaN the fractions stay 0, and only the dark
  // picture shows.
  if (c.max_health > 0 && std::isfinite(c.max_health)) {
    f_hp = clamp_or_zero(c.health / c.max_health, 0, 1);
    // Repair is limited to the missing health, so the three parts together do not pass the full
    // width. With maximum 1000, health 600, regenerable 300 and reach 100 they are 0.6, 0.1 and
    // 0.2.
    const float f_regen = std::min(std::max(1 - f_hp, 0.0f), clamp_or_zero(c.regenerable / c.max_health, 0, INFINITY));
    f_heal = std::min(f_regen, clamp_or_zero(c.heal_reach / c.max_health, 0, INFINITY));
    f_rest = std::max(f_regen - f_heal, 0.0f);
  }
  // Cuts columns from a recoloured picture of the full size, so each slice lines up with the dark
  // one. In the example above, at a width of 200, health takes the first 120 columns and the
  // reachable repair the next 20.
  auto segment = [&](float start, float length, std::uint32_t colour) {
    const std::int64_t n = to_i64(length * static_cast<float>(W));
    if (n <= 0) return;
    const std::int64_t s = to_i64(start * static_cast<float>(W));
    const auto part = crop_columns(fitted(colour), static_cast<std::uint32_t>(std::clamp<std::int64_t>(s, 0, W)),
                                   static_cast<std::uint32_t>(std::min(n, W)));
    if (part.width > 0) draw_image(frame, part, clamp_i32(px + s), clamp_i32(py));
  };
  // The colour comes from health_ratio, but the length from health divided by max_health.
  segment(0, f_hp, health_colour(c.health_ratio));
  // State 0 hides repair, 1 shows it grey and other values white. The part beyond reach follows at
  // half brightness.
  if (c.heal_state != 0) {
    const std::uint32_t repair = c.heal_state == 1 ? grey(140) : kWhite;
    segment(f_hp, f_heal, repair);
    segment(f_hp + f_heal, f_rest, scaled(repair, 0.5f));
  }
}

}  // namespace

// Blends between three colours on two straight ramps: (215, 95, 85) at 0, (220, 195, 90) at one
// half and (85, 175, 110) at 1. The ramps meet at one half, so keep their end values equal when
// changing them. NaN fails the comparison and gets the colour for 0.
std::uint32_t health_colour(float f) {
  float r = 0, g = 0, b = 0;
  if (f > 0.5f) {
    const float t = std::clamp((f - 0.5f) * 2.0f, 0.0f, 1.0f);
    r = 220 - 135 * t, g = 195 - 20 * t, b = 90 + 20 * t;
  } else {
    const float t = clamp_or_zero(2.0f * f, 0.0f, 1.0f);
    r = 215 + 5 * t, g = 95 + 100 * t, b = 85 + 5 * t;
  }
  auto channel = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f)); };
  return rgb_word(channel(r), channel(g), channel(b));
}

// A running consumable shows its remaining time, such as "12s" for 12.4 seconds, ahead of its
// charges; on a sunk ship the charges are shown instead. Without a charge count the text is empty,
// and callers draw nothing.
std::string consumable_slot_text(bool dead, const RosterConsumable& slot) {
  if (!dead && slot.active) return std::to_string(to_i64(std::round(std::max(slot.active_seconds, 0.0f)))) + "s";
  if (!slot.charges) return {};
  // The comparison stops the unsigned subtraction from wrapping when more were used than granted;
  // that shows as 0 left. One used of three reads "2/3".
  const std::uint32_t left = *slot.charges > slot.used ? *slot.charges - slot.used : 0;
  return std::to_string(left) + "/" + std::to_string(*slot.charges);
}

// Panels are drawn on the overlay frame in fixed pixels, so the map's zoom does not affect them.
// The height is a constant 800; only position and width come from the command.
void draw_variant(FrameCanvas& canvas, const DrawCommand::SidePanelBackground& c) {
  Pixmap& frame = canvas.frame_for_overlay();
  const auto x = static_cast<float>(c.x);
  fill_rect(frame, x, 0, static_cast<float>(c.width), 800, rgb_word(30, 34, 42), 0.96f);
  draw_line(frame, x, 0, x, 800, rgb_word(55, 60, 72), 0.8f, 1.0f);
}

// Text lines stack downward from the top and the health figures hang from the bottom; the
// silhouette gets the space between. A missing name or ship name takes no room.
void draw_variant(FrameCanvas& canvas, const DrawCommand::ShipCard& c) {
  Pixmap& frame = canvas.frame_for_overlay();
  const FontSet& fonts = canvas.fonts();
  const std::int64_t left = static_cast<std::int64_t>(c.x) + 8, inner = static_cast<std::int64_t>(c.width) - 16;
  const std::int64_t bottom = static_cast<std::int64_t>(c.y) + c.height;
  std::int64_t ty = static_cast<std::int64_t>(c.y) + 2;
  const bool has_clan = c.clan_tag && !c.clan_tag->empty();
  if (c.player_name || has_clan) {
    const std::string clan = has_clan ? "[" + *c.clan_tag + "] " : std::string();
    const std::string name = c.player_name.value_or("");
    const auto style = font_for(fonts, name, 12);
    // Tag and name are measured separately because they differ in colour, then centred as one.
    // With an inner width of 184 and parts of 40 and 60, the tag starts 42 from the left.
    const std::int64_t wc = clan.empty() ? 0 : measure(style, clan).width;
    const std::int64_t wn = name.empty() ? 0 : measure(style, name).width;
    const std::int64_t x0 = left + (inner - (wc + wn)) / 2;
    if (!clan.empty()) shadowed(frame, style, c.clan_colour ? c.clan_colour->word() : kWhite, x0, ty, clan);
    if (!name.empty()) shadowed(frame, style, kWhite, x0 + wc, ty, name);
    // The font's line spacing, a clear row and one for the shadow: the name's tails never touch the ship's line.
    ty += line_step(style, 13) + 1;
  }
  if (c.ship_name) {
    const auto style = font_for(fonts, *c.ship_name, 10);
    const std::int64_t w = measure(style, *c.ship_name).width;
    shadowed(frame, style, grey(180), left + (inner - w) / 2, ty, *c.ship_name);
    ty += line_step(style, 13) + 1;
  }
  // 19 rows are kept back for the figures, which start 14 above the bottom. The minimum of 20
  // keeps the height positive for draw_silhouette on a very low card, though the picture may then
  // run into the figures.
  const std::int64_t avail = std::max<std::int64_t>(bottom - ty - 19, 20);
  if (c.silhouette && inner > 0) draw_silhouette(frame, canvas.silhouettes(), *c.silhouette, c, left, inner, ty, avail);

  const std::string figures = number_text(c.health) + " / " + number_text(c.max_health);
  const auto style = primary_at(fonts, 14);
  const std::int64_t tx = left + (inner - static_cast<std::int64_t>(measure(style, figures).width)) / 2;
  text(frame, style, kBlack, tx + 1, bottom - 13, figures);
  text(frame, style, rgb_word(220, 220, 220), tx, bottom - 14, figures);
}

void draw_variant(FrameCanvas& canvas, const DrawCommand::DamagePanel& c) {
  Pixmap& frame = canvas.frame_for_overlay();
  const auto large = primary_at(canvas.fonts(), 16), small = primary_at(canvas.fonts(), 13);
  // Figures end at this right edge, 8 pixels inside the panel, so each one is measured before it
  // is placed.
  const std::int64_t x = c.x, R = static_cast<std::int64_t>(c.x) + c.width - 8;
  auto right_aligned = [&](const TextStyle& style, std::uint32_t colour, std::int64_t y, const std::string& figure) {
    shadowed(frame, style, colour, R - static_cast<std::int64_t>(measure(style, figure).width), y, figure);
  };
  shadowed(frame, large, rgb_word(200, 200, 200), x + 8, static_cast<std::int64_t>(c.y) + 4, "DMG");
  // -0.0 is the neutral start for a floating-point sum. The conversion to a whole number drops the
  // sign, so an empty list shows 0.
  double total = -0.0;
  for (const auto& line : c.damage) total += line.amount;
  right_aligned(large, rgb_word(255, 220, 100), static_cast<std::int64_t>(c.y) + 4, number_text(total));
  std::int64_t ry = static_cast<std::int64_t>(c.y) + 26;
  // Shares ry with the sections below and moves it down 18 per row, so the order of the calls is
  // the order on screen.
  auto lines = [&](const std::vector<DamageLine>& list) {
    for (const auto& line : list) {
      shadowed(frame, small, grey(140), x + 20, ry, line.label);
      right_aligned(small, damage_type_color(line.label), ry, number_text(line.amount));
      ry += 18;
    }
  };
  lines(c.damage);
  // Unlike the damage total, which is summed above, these totals come from the command and need
  // not match the rows beneath them.
  auto section = [&](const char* name, double section_total, std::uint32_t colour,
                     const std::vector<DamageLine>& list) {
    shadowed(frame, small, grey(140), x + 8, ry, name);
    right_aligned(small, colour, ry, number_text(section_total));
    ry += 18;
    lines(list);
  };
  section("SPOT", c.spotting_total, rgb_word(120, 200, 255), c.spotting);
  section("POT", c.potential_total, grey(180), c.potential);
}

void draw_variant(FrameCanvas& canvas, const DrawCommand::RibbonPanel& c) {
  Pixmap& frame = canvas.frame_for_overlay();
  const auto style = primary_at(canvas.fonts(), 14);
  const IconMap& ribbons = canvas.icons().ribbon_icons;
  const IconMap& subribbons = canvas.icons().subribbon_icons;
  const std::int64_t x = c.x;
  std::int64_t cx = x + 8, cy = c.y;
  for (const auto& ribbon : c.ribbons) {
    // Cells are 76 wide. The first test stops a panel narrower than one cell from wrapping before
    // its first ribbon. At width 240 two fit: a third would end at 236, past the limit of 232.
    if (cx > x + 8 && cx + 76 > x + c.width - 8) {
      cx = x + 8;
      cy += 24;
    }
    const std::string count = "x" + std::to_string(ribbon.count);
    const auto count_size = measure(style, count);
    const RgbaImage* icon = nullptr;
    auto in = [](const IconMap& icons, const std::string& key) {
      return icons.empty() ? nullptr : find_icon(icons, key);
    };
    // The flag only decides which set is searched first; either kind falls back to the other
    // before the name is written out.
    if (ribbon.sub_ribbon) {
      icon = in(subribbons, "sub" + ribbon.icon_key);
      if (!icon) icon = in(ribbons, ribbon.icon_key);
    } else {
      icon = in(ribbons, ribbon.icon_key);
      if (!icon) icon = in(subribbons, "sub" + ribbon.icon_key);
    }
    std::int64_t w = 0;
    // A name in place of the icon is followed by a blank, so its count does not read as part of it.
    std::int64_t gap = 2;
    if (icon) {
      // Icons are 18 high and keep their shape: 60 by 30 becomes 36 by 18. A picture without
      // height gets a square, which avoids dividing by zero.
      w = icon->height == 0 ? 18
                            : round_i32(18.0f * static_cast<float>(icon->width) / static_cast<float>(icon->height));
      w = std::clamp<std::int64_t>(w, 1, kMaxPictureSide);
      draw_image(frame, assets::resize_lanczos3(*icon, static_cast<std::uint32_t>(w), 18), clamp_i32(cx),
                 clamp_i32(cy));
    } else {
      const std::string name(split_after_chars(ribbon.name, 8).first);
      w = measure(style, name).width;
      gap += measure(style, " ").width;
      shadowed(frame, style, grey(180), cx, cy, name);
    }
    shadowed(frame, style, kWhite, cx + w + gap, cy + (18 - static_cast<std::int64_t>(count_size.height)) / 2, count);
    cx += 76;
  }
}

// Draws the background, a header strip showing the team's total health, then a block per ship:
// name and figures, ship type, health bar and consumables. Vertical steps within a block follow
// the font scale, while the distance between blocks is fixed.
void draw_variant(FrameCanvas& canvas, const DrawCommand::TeamRoster& c) {
  Pixmap& frame = canvas.frame_for_overlay();
  const FontSet& fonts = canvas.fonts();
  const float fs = fonts.primary_scale_factor;
  const std::uint32_t T = c.enemy ? rgb_word(220, 90, 90) : rgb_word(80, 200, 120);
  const auto fx = static_cast<float>(c.x), fy = static_cast<float>(c.y), fw = static_cast<float>(c.width);
  fill_rect(frame, fx, fy, fw, static_cast<float>(c.height), rgb_word(20, 24, 32), 0.78f);
  fill_rect(frame, fx, fy, fw, 14, scaled(T, 0.4f), 0.95f);
  // The strip's ratio leaves out negative values so that one bad row cannot pull it down; the
  // written maximum adds the values as they stand.
  float H = 0, M = 0, plain_max = 0;
  for (const auto& row : c.rows) {
    H += std::max(row.health, 0.0f);
    M += std::max(row.max_health, 0.0f);
    plain_max += row.max_health;
  }
  // The bright part covers the dim strip drawn before it. With no usable maximum only the dim
  // strip remains.
  if (M > 0) fill_rect(frame, fx, fy, clamp_or_zero(H / M, 0, 1) * fw, 14, T, 1.0f);
  {
    const auto style = primary_at(fonts, 10);
    const std::string header = number_text(H) + " / " + number_text(plain_max);
    const auto size = measure(style, header);
    const std::int64_t tx = static_cast<std::int64_t>(c.x) + c.width - size.width - 4;
    const std::int64_t ty = static_cast<std::int64_t>(c.y) + (14 - static_cast<std::int64_t>(size.height)) / 2;
    text(frame, style, kBlack, tx + 1, ty + 1, header);
    text(frame, style, kWhite, tx, ty, header);
  }

  // Looked up once for the whole roster. It may be null, in which case the frag count stands
  // without a picture and takes less width.
  const RgbaImage* frags_icon = find_icon(canvas.icons().death_cause_icons, "frags");
  const auto name_figures = primary_at(fonts, 15), bar_figures = primary_at(fonts, 11),
             slot_figures = primary_at(fonts, 9);
  const std::int64_t xi = static_cast<std::int64_t>(c.x) + 4, wi = static_cast<std::int64_t>(c.width) - 8;
  const auto xf = static_cast<float>(xi), wf_inner = static_cast<float>(wi);
  // The boxes hold the consumable positions worked out by the shared layout function. Use the row
  // index stored in the box, since position and shading depend on it.
  for (const RosterRowBox& box : roster_row_boxes(c, fs)) {
    const std::size_t i = box.row;
    const RosterRow& row = c.rows[i];
    // Rows start 18 below the roster's top and repeat every 64, so row 2 begins at 146. The
    // shading is 60 high and leaves a gap of 4.
    const std::int64_t top = static_cast<std::int64_t>(c.y) + 18 + 64 * static_cast<std::int64_t>(i);
    const auto ftop = static_cast<float>(top);
    if (i % 2 == 1) fill_rect(frame, xf, ftop, wf_inner, 60, kWhite, 0.03f);
    if (row.dead) fill_rect(frame, xf, ftop, wf_inner, 60, kBlack, 0.32f);

    const std::string label = row.clan_tag ? "[" + *row.clan_tag + "] " + row.player_name : row.player_name;
    // Sunk wins over highlighted, which wins over the team colour.
    const std::uint32_t name_colour = row.dead ? grey(180) : row.highlighted ? rgb_word(255, 220, 80) : T;
    text(frame, font_for(fonts, label, 15), name_colour, xi, top, label);

    const std::uint32_t G = row.dead ? grey(180) : grey(230);
    const std::string damage = format_thousands(to_i64(std::round(row.damage)));
    const auto wd = static_cast<float>(measure(name_figures, damage).width);
    const std::string frags = row.frags > 0 ? std::to_string(row.frags) : std::string();
    float fw_total = 0;
    if (row.frags > 0)
      fw_total = static_cast<float>(measure(name_figures, frags).width) + (frags_icon ? 15.0f * fs + 4.0f : 0.0f);
    // Damage and frags are right-aligned as one group. At scale 1, a damage figure 50 wide and a
    // frag figure of 10 with its icon (29 together) start 87 from the edge; without frags the
    // damage alone touches it.
    const float dx = xf + wf_inner - (wd + (fw_total > 0 ? fw_total + 8.0f : 0.0f));
    text(frame, name_figures, G, to_i32(dx), top, damage);
    if (row.frags > 0) {
      float frag_x = dx + wd + 8.0f;
      if (frags_icon) {
        const auto side = static_cast<std::uint32_t>(std::clamp(round_i32(15.0f * fs), 1, 4096));
        RgbaImage icon = assets::resize_lanczos3(*frags_icon, side, side);
        if (row.dead) icon = with_alpha_factor(std::move(icon), 0.7f);
        // The image is placed by its centre, so half the icon's side is added to its corner.
        draw_image_scaled(frame, icon, frag_x + 7.5f * fs, ftop + 7.5f * fs, 1.0f);
        frag_x += 15.0f * fs + 4.0f;
      }
      text(frame, name_figures, G, to_i32(frag_x), top, frags);
    }

    const float y2 = ftop + 15.0f * fs;
    float sx = xf;
    if (row.ship_icon && !canvas.icons().ship_icons.empty()) {
      if (const RgbaImage* icon = find_icon(canvas.icons().ship_icons, *row.ship_icon)) {
        // Enemy icons are turned by half a circle. Centred at 9, the 18 pixel icon leaves a gap of
        // 4 before the ship's name, which moves right only when an icon was really drawn.
        draw_rotated_icon(frame, assets::resize_lanczos3(*icon, 18, 18), xf + 9.0f, y2 + 4.0f + 6.5f * fs,
                          c.enemy ? std::numbers::pi_v<float> : 0.0f, row.dead ? grey(180) : T, row.dead ? 0.55f : 1.0f,
                          1.0f);
        sx = xf + 22.0f;
      }
    }
    text(frame, font_for(fonts, row.ship_name, 13), grey(210), to_i32(sx), to_i32(y2 + 4.0f), row.ship_name);

    const float by = y2 + 13.0f * fs + 6.0f;
    // 136 pixels on the right are kept for the consumables; a narrow roster still gets a bar of
    // 40. An inner width of 300 gives a bar of 164.
    const float bw = std::max(wf_inner - 136.0f, 40.0f);
    fill_rect(frame, xf, by, bw, 18, grey(40), 0.86f);
    // A sunk ship shows neither health nor repair; figures that are not numbers give empty segments.
    if (!row.dead && row.max_health > 0 && std::isfinite(row.max_health)) {
      const float f = clamp_or_zero(row.health / row.max_health, 0, 1);
      const float filled = f * bw;
      fill_rect(frame, xf, by, filled, 18, health_colour(f), 1.0f);
      if (row.heal_state != 0 && row.regenerable > 0) {
        const std::uint32_t repair = row.heal_state == 1 ? grey(140) : kWhite;
        const float room = bw - filled;
        // Repair is worked out in pixels and limited to the empty part of the bar. With a bar of
        // 164, maximum 1000, health 500, regenerable 600 and reach 200, health fills 82, the
        // reachable part 32.8 and the rest 49.2, which ends exactly at the bar's edge.
        const float heal = clamp_or_zero(std::min(row.heal_reach, row.regenerable) / row.max_health * bw, 0, room);
        if (heal > 0) fill_rect(frame, xf + filled, by, heal, 18, repair, 0.85f);
        // Only the upper limit matters here; the outer max turns a negative remainder into 0.
        const float rest = std::max(clamp_or_zero(row.regenerable / row.max_health * bw, -INFINITY, room) - heal, 0.0f);
        if (rest > 0) fill_rect(frame, xf + filled + heal, by, rest, 18, scaled(repair, 0.5f), 0.85f);
      }
    }
    {
      const std::string figures = number_text(std::max(row.health, 0.0f)) + " / " + number_text(row.max_health);
      const auto size = measure(bar_figures, figures);
      const float tx = xf + bw - static_cast<float>(size.width) - 4.0f;
      const float ty = by + (18.0f - static_cast<float>(size.height)) / 2.0f;
      const std::int32_t txi = to_i32(tx), tyi = to_i32(ty);
      // A second shadow, straight to the right, thickens the edge so that white figures stay
      // readable on the bright bar.
      text(frame, bar_figures, kBlack, static_cast<std::int64_t>(txi) + 1, static_cast<std::int64_t>(tyi) + 1, figures);
      text(frame, bar_figures, kBlack, static_cast<std::int64_t>(txi) + 1, tyi, figures);
      text(frame, bar_figures, row.dead ? grey(220) : kWhite, txi, tyi, figures);
    }

    if (row.consumables.empty()) {
      // The mark stands where the consumable area begins, 6 pixels after the bar at normal widths.
      // Leaving the loop step here is fine because consumables are the last part of a row.
      text(frame, bar_figures, grey(180), xi + wi - 130, to_i32(by + 3.0f), "*");
      continue;
    }
    for (std::size_t k = 0; k < row.consumables.size(); ++k) {
      const RosterConsumable& slot = row.consumables[k];
      // The same k indexes both lists, so roster_row_boxes must give one position per consumable,
      // in the same order.
      const float cx = box.consumables[k].x, cy = box.consumables[k].y;
      // A slot without a charge count is dimmed only when the ship is sunk.
      const bool depleted = row.dead || (slot.charges && slot.used >= *slot.charges);
      if (const RgbaImage* icon = find_icon(canvas.icons().consumable_icons, slot.icon_key)) {
        const auto small = with_alpha_factor(assets::resize_lanczos3(*icon, 20, 20), depleted ? 0.4f : 0.86f);
        draw_image_scaled(frame, small, cx + 10.0f, cy + 10.0f, 1.0f);
      } else {
        // Alpha 178 of 255; the extra half keeps the 8-bit reduction from landing on 177.
        fill_rect(frame, cx, cy, 20, 20, grey(60), 178.5f / 255.0f);
      }
      const std::string figure = consumable_slot_text(row.dead, slot);
      if (figure.empty()) continue;
      const auto size = measure(slot_figures, figure);
      // The figure sits in the lower right corner of the 20 pixel cell, one pixel in from the
      // right: a width of 12 starts at 7.
      const std::int32_t tx = to_i32(cx + 20.0f - static_cast<float>(size.width) - 1.0f);
      const std::int32_t ty = to_i32(cy + 20.0f - static_cast<float>(size.height));
      // Style 1 is light grey, 2 yellow, and other values fall back to dark grey.
      const std::uint32_t colour = slot.text_style == 1   ? grey(220)
                                   : slot.text_style == 2 ? rgb_word(255, 220, 80)
                                                          : grey(90);
      text(frame, slot_figures, kBlack, static_cast<std::int64_t>(tx) + 1, static_cast<std::int64_t>(ty) + 1, figure);
      text(frame, slot_figures, colour, tx, ty, figure);
    }
  }
}

}  // namespace krev_minimap_renderer
