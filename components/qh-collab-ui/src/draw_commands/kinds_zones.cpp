/*
 * Turns the zone, range, icon, trail and buff panel commands into shapes appended to a ShapeList.
 * Each paint overload takes its position through the view's transform, scales its sizes and then
 * adds its shapes in order: fill, ring, then icon or text. Sizes that belong to the map (radii,
 * map icons, dots) use zoomed_scale(), while ring widths, fonts and the buff panel use view.scale
 * alone and so take no zoom factor. An overload keeps nothing between calls; the pulse in
 * ConsumableRange comes from the context's time.
 */
#include "kinds.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>
#include <string>

namespace qh_collab_ui::kinds {

namespace {

constexpr float kTwoPi = 2.0F * std::numbers::pi_v<float>;
// Sizes both buffers in capture_pie: one centre plus 65 rim points make 66 vertices, and 64
// triangles make 192 indices.
constexpr std::uint32_t kPieSegments = 64;

float radius_on_screen(std::int32_t radius, const MapTransform& view) {
  return static_cast<float>(radius) * view.zoomed_scale();
}

// Frames come from peers: the progress is a fraction, and NaN counts as none.
float clamped_progress(float progress) { return std::isnan(progress) ? 0.0F : std::clamp(progress, 0.0F, 1.0F); }

// The progress is within 0..1 here, so the pie has at most 64 segments and fits fixed buffers.
void capture_pie(Point centre, float radius, float progress, Color32 colour, ShapeList& out) {
  // More progress gets more segments: 0.25 gives 16, and 0.26 gives 16.64, rounded up to 17. The
  // lower bound of 1 keeps the division in the next line from dividing by zero.
  const std::uint32_t n = std::clamp<std::uint32_t>(
      saturating_cast<std::uint32_t>(std::ceil(static_cast<double>(progress) * kPieSegments)), 1, kPieSegments);
  // The arc itself is divided by n, not the whole circle by 64, so the last rim point lands
  // exactly on the progress. At 0.26 the 17 steps are about 0.096 rad each.
  const float step = kTwoPi * progress / static_cast<float>(n);
  std::array<MeshVertex, kPieSegments + 2> vertices{};
  std::array<std::uint32_t, 3 * kPieSegments> indices{};
  vertices[0] = MeshVertex{centre, Point{}, colour};
  // Runs to n inclusive, because n segments need n + 1 rim points; they fill vertices 1 to n + 1.
  for (std::uint32_t i = 0; i <= n; ++i) {
    // The quarter turn back starts the pie at the top of the circle. Screen y points down, so a
    // growing angle runs clockwise.
    const float theta = static_cast<float>(i) * step - std::numbers::pi_v<float> / 2.0F;
    vertices[i + 1] =
        MeshVertex{Point{centre.x + radius * std::cos(theta), centre.y + radius * std::sin(theta)}, Point{}, colour};
  }
  // A fan: each triangle joins the centre to two neighbouring rim points, and the last one uses
  // vertices n and n + 1.
  for (std::uint32_t i = 1; i <= n; ++i) {
    indices[3 * (i - 1)] = 0;
    indices[3 * (i - 1) + 1] = i;
    indices[3 * (i - 1) + 2] = i + 1;
  }
  // Hands over just the filled part of the buffers. For n = 16 that is 18 vertices and 48 indices;
  // the zeroed rest must not reach the mesh.
  out.mesh(TextureRef{}, std::span(vertices).first(n + 2), std::span(indices).first(3 * static_cast<std::size_t>(n)));
}

}  // namespace

void paint(const Cmd::BuffZoneCircle& c, const PaintInputs& in, ShapeList& out) {
  const Point centre = map_to_screen(in.view, c.centre);
  const float r = radius_on_screen(c.radius, in.view);
  out.circle_filled(centre, r, rgb_with_alpha_fraction(c.colour, c.fill_alpha));
  // Alpha 153 of 255 is 60 percent, whatever the fill's own alpha is.
  out.circle_stroke(centre, r, 1.5F * in.view.scale, unmultiplied(c.colour, 153));
  if (!c.icon_key) return;
  // A missing icon map or an unknown key gives no icon, and the circle stands without one.
  if (const auto icon = find_icon(in.icons.powerup_icons, *c.icon_key)) {
    const float side = 16.0F * in.view.zoomed_scale();
    centred_icon_quad(*icon, centre, side, side, out);
  }
}

void paint(const Cmd::CapturePointCircle& c, const PaintInputs& in, ShapeList& out) {
  const Point centre = map_to_screen(in.view, c.centre);
  const float r = radius_on_screen(c.radius, in.view);
  out.circle_filled(centre, r, rgb_with_alpha_fraction(c.colour, c.fill_alpha));
  // The ring takes the zone's own colour unless a capture is under way and brings a progress
  // colour.
  Color32 ring = opaque(c.colour);
  const float progress = clamped_progress(c.progress);
  // The threshold matters because capture_pie draws at least one segment; without it a progress of
  // 0 would still add a degenerate triangle and recolour the ring.
  if (progress > 0.001F && c.progress_colour) {
    ring = opaque(*c.progress_colour);
    // The pie is 0.1 more opaque than the fill beneath, so a fill of 0.15 gets a pie of 0.25. The
    // cap holds the sum at 1.
    capture_pie(centre, r, progress, rgb_with_alpha_fraction(*c.progress_colour, std::min(c.fill_alpha + 0.1F, 1.0F)),
                out);
  }
  out.circle_stroke(centre, r, 1.5F * in.view.scale, ring);
  if (c.label.empty()) return;
  const FontId font = game_font(11.0F * in.view.scale);
  // The text is placed by its top-left corner, so its measured size is needed to centre it on the
  // zone.
  const Point size = in.ctx.measure(c.label, font);
  out.text(Point{centre.x - size.x / 2.0F, centre.y - size.y / 2.0F}, c.label, font, kWhite);
}

void paint(const Cmd::DirectionLine& c, const PaintInputs& in, ShapeList& out) {
  const Point from = map_to_screen(in.view, c.pos);
  // The angle has y pointing up; the screen's y points down.
  const float length = static_cast<float>(c.length) * in.view.zoomed_scale();
  // An angle of 0 runs right; pi/2 leaves x alone and takes the whole length off y, which is
  // straight up on screen.
  const Point to{from.x + length * std::cos(c.angle), from.y - length * std::sin(c.angle)};
  out.segment(from, to, 1.5F * in.view.scale, Color32::premultiplied(c.colour.r, c.colour.g, c.colour.b, 180));
}

void paint(const Cmd::BuildingIcon& c, const PaintInputs& in, ShapeList& out) {
  const Point centre = map_to_screen(in.view, c.pos);
  const float zs = in.view.zoomed_scale();
  // Kind 255 goes straight to the dot without a lookup. For the others the dot is the fallback
  // when no icon has the name built from kind and relation.
  if (c.kind != 255) {
    if (const auto icon = find_icon(in.icons.building_icons, building_icon_name(c.kind, c.relation))) {
      centred_icon_quad(*icon, centre, 18.0F * zs, 18.0F * zs, out);
      return;
    }
  }
  const bool large_dot = c.state != 0;
  out.circle_filled(centre, (large_dot ? 2.0F : 1.5F) * zs, opaque(c.colour));
}

void paint(const Cmd::ZoneDisc& c, const PaintInputs& in, ShapeList& out) {
  const Point centre = map_to_screen(in.view, c.pos);
  const float r = radius_on_screen(c.radius, in.view);
  out.circle_filled(centre, r, Color32::from_rgba_unmultiplied(100, 100, 120, 40));
  out.circle_stroke(centre, r, in.view.scale, Color32::from_rgba_unmultiplied(120, 120, 150, 80));
}

void paint(const Cmd::PlaneIcon& c, const PaintInputs& in, ShapeList& out) {
  const Point centre = map_to_screen(in.view, c.pos);
  const float zs = in.view.zoomed_scale();
  if (const auto icon = find_icon(in.icons.plane_icons, c.icon_key))
    centred_icon_quad(*icon, centre, icon->width * zs, icon->height * zs, out);
  else
    out.circle_filled(centre, 3.0F * zs, Color32::opaque(255, 255, 0));
  // Runs for the icon and for the yellow fallback dot alike, so a plane without an icon still gets
  // its names. A label switched off is passed as absent.
  draw_ship_labels(in.ctx, centre, zs, in.labels.player_names ? c.player_name : std::nullopt,
                   in.labels.ship_names ? c.ship_name : std::nullopt, std::nullopt, out);
}

void paint(const Cmd::ConsumableRange& c, const PaintInputs& in, ShapeList& out) {
  const Point centre = map_to_screen(in.view, c.pos);
  const float r = radius_on_screen(c.radius, in.view);
  const float s = in.view.scale;
  // Style 2 is the steady form: it takes the command's colour and asks for no repaint.
  if (c.style == 2) {
    out.circle_filled(centre, r, rgb_with_alpha_fraction(c.colour, c.alpha));
    out.circle_stroke(centre, r, 2.0F * s, rgb_with_alpha_fraction(c.colour, 0.5F));
    return;
  }
  // The pulsing styles ignore the command's colour: 0 is red, any other value but 2 is green.
  const Rgb colour = c.style == 0 ? Rgb{230, 30, 30} : Rgb{30, 200, 60};
  // One and a half pulses per unit of ctx.time. The phase stays in double so that a large time
  // keeps its fraction of a turn; only the finished result is narrowed to float.
  const double phase = in.ctx.time * 2.0 * std::numbers::pi * 1.5;
  // Shifts the sine from -1..1 to 0..1. At p = 0 the ring is 2 wide with alpha 0.5, at p = 1 it is
  // 4 wide with alpha 1, before scaling.
  const auto p = static_cast<float>(0.5 * std::sin(phase) + 0.5);
  out.circle_filled(centre, r, rgb_with_alpha_fraction(colour, c.alpha + 0.3F * p));
  out.circle_stroke(centre, r, (2.0F + 2.0F * p) * s, rgb_with_alpha_fraction(colour, 0.5F + 0.5F * p));
  // The pulse moves only while frames keep coming.
  in.ctx.request_repaint();
}

void paint(const Cmd::PatrolZoneDisc& c, const PaintInputs& in, ShapeList& out) {
  out.circle_filled(map_to_screen(in.view, c.centre), radius_on_screen(c.radius, in.view),
                    rgb_with_alpha_fraction(c.colour, c.alpha));
}

void paint(const Cmd::ConsumableIcons& c, const PaintInputs& in, ShapeList& out) {
  if (in.icons.consumable_icons == nullptr || c.icon_keys.empty()) return;
  const float zs = in.view.zoomed_scale();
  const float side = 16.0F * zs;
  const float gap = zs;
  const auto n = static_cast<float>(c.icon_keys.size());
  const Point anchor = map_to_screen(in.view, c.pos);
  const float y = anchor.y + (c.has_health_bar ? 26.0F : 23.0F) * zs;
  // Centre of the first icon, with the row centred on the anchor. Three icons at zs = 1 take 3 *
  // 16 + 2 = 50, so x0 is 25 - 8 = 17 left of the anchor and the centres fall at -17, 0 and 17.
  const float x0 = anchor.x - (n * side + (n - 1.0F) * gap) / 2.0F + side / 2.0F;
  for (std::size_t i = 0; i < c.icon_keys.size(); ++i) {
    // An unknown key leaves its slot empty; the other icons keep their places.
    if (const auto icon = find_icon(in.icons.consumable_icons, c.icon_keys[i]))
      centred_icon_quad(*icon, Point{x0 + static_cast<float>(i) * (side + gap), y}, side, side, out);
  }
}

void paint(const Cmd::RangeCircle& c, const PaintInputs& in, ShapeList& out) {
  std::optional<std::string_view> label;
  // The view points into the command's own label, which outlives the call below.
  if (c.label) label = *c.label;
  draw_range_circle(in.ctx, out, map_to_screen(in.view, c.centre), c.radius * in.view.zoomed_scale(),
                    {c.colour.r, c.colour.g, c.colour.b}, c.alpha, c.dashed, label, in.placed_labels);
}

void paint(const Cmd::Trail& c, const PaintInputs& in, ShapeList& out) {
  const float r = 1.5F * in.view.zoomed_scale();
  for (const auto& p : c.points) out.circle_filled(map_to_screen(in.view, Point{p.x, p.y}), r, opaque(p.colour));
}

void paint(const Cmd::BuffPanel& c, const PaintInputs& in, ShapeList& out) {
  const IconMap* icons = in.icons.powerup_icons;
  if (icons == nullptr) return;
  const float s = in.view.scale;
  const float side = 16.0F * s;
  const float y = in.view.origin.y + 32.0F * s;
  const FontId font = game_font(10.0F * s);
  // Counts of 0 and 1 give an empty text, and both loops below then reserve no width for it.
  const auto count_text = [](std::uint32_t count) { return count >= 2 ? std::to_string(count) : std::string(); };

  // x is the left edge of the next free space. At s = 1 an entry with a count 6 wide moves it from
  // 4 to 20, 26 and then 28.
  float x = in.view.origin.x + 4.0F * s;
  for (const auto& entry : c.left) {
    const auto icon = find_icon(icons, entry.icon_key);
    // Unlike the consumable row, an unknown icon takes no space here, and its count is dropped
    // with it.
    if (!icon) continue;
    out.textured_quad(*icon, ScreenRect{Point{x, y}, Point{x + side, y + side}}, kWhite);
    x += side;
    if (const std::string text = count_text(entry.count); !text.empty()) {
      out.text(Point{x, y + 4.0F * s}, text, font, kWhite);
      x += text_width(in.ctx, text, font);
    }
    x += 2.0F * s;
  }

  // From here x is the right edge of the free space and moves left, so the first entry of c.right
  // ends up furthest right.
  x = in.view.origin.x + in.view.columns_width * s - 4.0F * s;
  for (const auto& entry : c.right) {
    const auto icon = find_icon(icons, entry.icon_key);
    if (!icon) continue;
    // The count comes before the icon because the row is built from right to left; on screen it
    // still stands to the right of its icon. With x = 756 and a text 6 wide, the text starts at
    // 750 and the icon spans 734 to 750.
    if (const std::string text = count_text(entry.count); !text.empty()) {
      x -= text_width(in.ctx, text, font);
      out.text(Point{x, y + 4.0F * s}, text, font, kWhite);
    }
    x -= side;
    out.textured_quad(*icon, ScreenRect{Point{x, y}, Point{x + side, y + side}}, kWhite);
    x -= 2.0F * s;
  }
}

}  // namespace qh_collab_ui::kinds
