/*
 * Submits a shape list to an ImGui draw list and measures text with the same fonts. `submit` walks
 * the shapes in order, switches clip rectangles where a clip run begins, and visits each shape
 * with a handler that checks its numbers before calling ImGui or writing vertices directly. Filled
 * paths go through a convexity test and, when concave, through ear clipping. The preview functions
 * join fitting, frame drawing and submission, and must run inside an ImGui window. Working buffers
 * are thread-local and reused, so the contents of one call do not outlive the next.
 */
#include "qh_collab_ui/draw_commands/imgui_painter.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <variant>

namespace qh_collab_ui {
namespace {

// Point-in-triangle tests one polygon may cost before its outline is drawn instead.
constexpr std::size_t kEarTestBudget = 4'000'000;
// ImGui's 16-bit indices address at most this many vertices per reservation.
constexpr std::uint32_t kMaxMeshVertices = 65535;

bool finite(float v) { return std::isfinite(v); }
bool finite(Point p) { return finite(p.x) && finite(p.y); }
ImVec2 im(Point p) { return {p.x, p.y}; }

// Twice the signed area of triangle o, a, b, computed in doubles because its sign decides
// orientation. On a screen with y downwards a positive value is a clockwise turn: (0,0), (1,0),
// (0,1) gives 1.
double cross(Point o, Point a, Point b) {
  return (static_cast<double>(a.x) - o.x) * (static_cast<double>(b.y) - o.y) -
         (static_cast<double>(a.y) - o.y) * (static_cast<double>(b.x) - o.x);
}

// The shoelace formula over the points picked by `order`. Its sign follows the same convention as
// `cross`, which the triangulation relies on.
double signed_area(std::span<const Point> points, std::span<const std::uint32_t> order) {
  double sum = 0.0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Point a = points[order[i]];
    const Point b = points[order[(i + 1) % order.size()]];
    sum += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  return sum / 2.0;
}

int sign(double v) { return (v > 0.0) - (v < 0.0); }

// Only a bounding-box test, so it answers correctly only for a point already known to lie on the
// line through a and b.
bool on_segment(Point a, Point b, Point p) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

// Whether segments ab and cd meet (touching counts).
bool segments_meet(Point a, Point b, Point c, Point d) {
  // Each sign tells on which side of one segment an end of the other lies. A proper crossing has
  // opposite signs in both pairs; a zero means the end is on the line, and `on_segment` then
  // decides whether it lies within the segment.
  const int d1 = sign(cross(c, d, a));
  const int d2 = sign(cross(c, d, b));
  const int d3 = sign(cross(a, b, c));
  const int d4 = sign(cross(a, b, d));
  if (d1 != d2 && d3 != d4 && d1 != 0 && d2 != 0 && d3 != 0 && d4 != 0) return true;
  return (d1 == 0 && on_segment(c, d, a)) || (d2 == 0 && on_segment(c, d, b)) || (d3 == 0 && on_segment(a, b, c)) ||
         (d4 == 0 && on_segment(a, b, d));
}

// Compares pairs of edges, so the cost grows with the square of the point count.
// `triangulate_polygon` limits that count before calling this.
bool crosses_itself(std::span<const Point> points, std::span<const std::uint32_t> order) {
  const std::size_t n = order.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point a = points[order[i]];
    const Point b = points[order[(i + 1) % n]];
    // Edges that share a vertex are neighbours; the first and last edge are neighbours too.
    for (std::size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;
      if (segments_meet(a, b, points[order[j]], points[order[(j + 1) % n]])) return true;
    }
  }
  return false;
}

// Inside or on the border of triangle abc, whose orientation is `s`.
bool in_triangle(Point p, Point a, Point b, Point c, int s) {
  // Multiplying by `s` lets one test serve both orientations. Zero counts as inside, so a vertex
  // on the border also prevents an ear from being cut.
  return s * cross(a, b, p) >= 0.0 && s * cross(b, c, p) >= 0.0 && s * cross(c, a, p) >= 0.0;
}

// Buffers for one path at a time: converted points and triangle indices, kept between calls for
// their capacity.
struct Scratch {
  std::vector<ImVec2> points;
  std::vector<std::uint32_t> triangles;
};

Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

// Writes a flat fill with no anti-aliased fringe. `triangles` indexes into `points`, and all
// vertices use the font atlas' white pixel so the colour comes out unmodified.
void fill_triangles(ImDrawList* dl, std::span<const ImVec2> points, std::span<const std::uint32_t> triangles,
                    ImU32 col) {
  const auto vertices = static_cast<int>(points.size());
  const auto indices = static_cast<int>(triangles.size());
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  // ImGui takes the index count first, then the vertex count, and exactly that many of each must
  // be written afterwards.
  dl->PrimReserve(indices, vertices);
  // Read after reserving: a reservation may start a new vertex offset.
  const auto base = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
  for (const ImVec2& p : points) dl->PrimWriteVtx(p, uv, col);
  for (const std::uint32_t i : triangles) dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
}

ImVec2 operator+(ImVec2 a, ImVec2 b) { return {a.x + b.x, a.y + b.y}; }
ImVec2 operator-(ImVec2 a, ImVec2 b) { return {a.x - b.x, a.y - b.y}; }
ImVec2 operator*(ImVec2 a, float k) { return {a.x * k, a.y * k}; }

// The unit normal of a -> b, zero for a point, as ImGui's polylines compute it.
ImVec2 line_normal(ImVec2 a, ImVec2 b) {
  float dx = b.x - a.x;
  float dy = b.y - a.y;
  const float d2 = dx * dx + dy * dy;
  // Skips the division for coincident points, which keep a zero normal.
  if (d2 > 0.0F) {
    const float inv = ImRsqrt(d2);
    dx *= inv;
    dy *= inv;
  }
  return {dy, -dx};
}

// ImGui's mitre correction at a polyline's point, here between two equal normals.
ImVec2 mitred(ImVec2 n) {
  // For a unit normal this changes next to nothing: it only evens out the rounding of `ImRsqrt`,
  // which may be an estimate. A zero normal is returned as it is.
  const float d2 = n.x * n.x + n.y * n.y;
  if (d2 > 0.000001F) {
    constexpr float kMaxInverseLength2 = 100.0F;
    const float inv = std::min(1.0F / d2, kMaxInverseLength2);
    return n * inv;
  }
  return n;
}

void write_indices(ImDrawList* dl, std::uint32_t base, std::initializer_list<std::uint32_t> offsets) {
  for (const std::uint32_t o : offsets) dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + o));
}

// The vertices and indices ImGui's `AddLine` makes for one segment, without its path buffer and general
// polyline loops: a long stroke paints one segment after another, and that overhead was most of its cost.
void add_segment(ImDrawList* dl, ImVec2 from, ImVec2 to, ImU32 col, float thickness) {
  if ((col & IM_COL32_A_MASK) == 0) return;
  // The half-pixel shift to pixel centres that `AddLine` applies as well.
  const ImVec2 a = from + ImVec2{0.5F, 0.5F};
  const ImVec2 b = to + ImVec2{0.5F, 0.5F};
  const ImVec2 n = line_normal(a, b);
  const ImVec2 uv = dl->_Data->TexUvWhitePixel;
  if ((dl->Flags & ImDrawListFlags_AntiAliasedLines) == 0) {
    const ImVec2 h = n * (thickness * 0.5F);
    dl->PrimReserve(6, 4);
    // Read before the writes, because `PrimWriteVtx` advances the current index.
    const std::uint32_t base = dl->_VtxCurrentIdx;
    dl->PrimWriteVtx(a + h, uv, col);
    dl->PrimWriteVtx(b + h, uv, col);
    dl->PrimWriteVtx(b - h, uv, col);
    dl->PrimWriteVtx(a - h, uv, col);
    write_indices(dl, base, {0, 1, 2, 0, 2, 3});
    return;
  }
  const float fringe = dl->_FringeScale;
  // Decided before the width is raised to 1, so with a fringe of 1 both 0.5 and 1.0 count as thin.
  const bool thick = thickness > fringe;
  const ImU32 transparent = col & ~IM_COL32_A_MASK;
  thickness = std::max(thickness, 1.0F);
  const int whole = static_cast<int>(thickness);
  // ImGui's baked line texture holds whole-number widths up to a limit and assumes a fringe of 1.
  // A width of 3 can use it; 2.5 is built from geometry instead.
  const bool textured = (dl->Flags & ImDrawListFlags_AntiAliasedLinesUseTex) != 0 &&
                        whole < IM_DRAWLIST_TEX_LINES_WIDTH_MAX && thickness - static_cast<float>(whole) <= 0.00001F &&
                        fringe == 1.0F;
  // The start takes the segment's normal as it is, the end its mitred form, as in a polyline.
  const ImVec2 m = mitred(n);
  if (textured) {
    // One extra pixel on each side makes room for the soft edge stored in the texture.
    const float half = thickness * 0.5F + 1.0F;
    const ImVec4 uvs = dl->_Data->TexUvLines[whole];
    const ImVec2 uv0{uvs.x, uvs.y};
    const ImVec2 uv1{uvs.z, uvs.w};
    dl->PrimReserve(6, 4);
    const std::uint32_t base = dl->_VtxCurrentIdx;
    write_indices(dl, base, {2, 0, 1, 3, 1, 2});
    dl->PrimWriteVtx(a + n * half, uv0, col);
    dl->PrimWriteVtx(a - n * half, uv1, col);
    dl->PrimWriteVtx(b + m * half, uv0, col);
    dl->PrimWriteVtx(b - m * half, uv1, col);
  } else if (!thick) {
    // Three vertices at each end: a solid centre line and a transparent one on either side, so the
    // colour fades out over one fringe width.
    dl->PrimReserve(12, 6);
    const std::uint32_t base = dl->_VtxCurrentIdx;
    write_indices(dl, base, {3, 0, 2, 2, 5, 3, 4, 1, 0, 0, 3, 4});
    dl->PrimWriteVtx(a, uv, col);
    dl->PrimWriteVtx(a + n * fringe, uv, transparent);
    dl->PrimWriteVtx(a - n * fringe, uv, transparent);
    dl->PrimWriteVtx(b, uv, col);
    dl->PrimWriteVtx(b + m * fringe, uv, transparent);
    dl->PrimWriteVtx(b - m * fringe, uv, transparent);
  } else {
    // Four vertices at each end form a solid core between two fading strips. Width 4 with fringe 1
    // gives an inner offset of 1.5 and an outer one of 2.5.
    const float inner = (thickness - fringe) * 0.5F;
    const float outer = inner + fringe;
    dl->PrimReserve(18, 8);
    const std::uint32_t base = dl->_VtxCurrentIdx;
    write_indices(dl, base, {5, 1, 2, 2, 6, 5, 5, 1, 0, 0, 4, 5, 6, 2, 3, 3, 7, 6});
    dl->PrimWriteVtx(a + n * outer, uv, transparent);
    dl->PrimWriteVtx(a + n * inner, uv, col);
    dl->PrimWriteVtx(a - n * inner, uv, col);
    dl->PrimWriteVtx(a - n * outer, uv, transparent);
    dl->PrimWriteVtx(b + m * outer, uv, transparent);
    dl->PrimWriteVtx(b + m * inner, uv, col);
    dl->PrimWriteVtx(b - m * inner, uv, col);
    dl->PrimWriteVtx(b - m * outer, uv, transparent);
  }
}

// Visitor over the shape variant. It holds references to the list and the fonts, so it must not
// outlive the `submit` call that creates it. Non-finite positions are caught here before they
// reach ImGui.
class Submitter {
 public:
  Submitter(const ShapeList& list, ImDrawList* dl, const FontResolver& fonts) : list_(list), dl_(dl), fonts_(fonts) {}

  void operator()(const CircleShape& c) const {
    if (!finite(c.center) || !finite(c.radius) || !(c.radius > 0.0F)) return;
    // Segment count 0: ImGui picks one from the radius.
    if (c.fill.a != 0) dl_->AddCircleFilled(im(c.center), c.radius, to_imgui(c.fill), 0);
    if (stroked(c.stroke_width, c.stroke))
      dl_->AddCircle(im(c.center), c.radius, to_imgui(c.stroke), 0, c.stroke_width);
  }

  void operator()(const SegmentShape& s) const {
    if (!finite(s.a) || !finite(s.b) || !stroked(s.width, s.color) || outside_clip(s)) return;
    add_segment(dl_, im(s.a), im(s.b), to_imgui(s.color), s.width);
  }

  void operator()(const PathShape& path) const {
    const auto points = list_.path_points(path);
    // One non-finite point drops the whole path, since leaving out just that point would change
    // its outline.
    if (points.size() < 2 || !std::ranges::all_of(points, [](Point p) { return finite(p); })) return;
    Scratch& s = scratch();
    s.points.clear();
    for (const Point p : points) s.points.push_back(im(p));
    const int n = static_cast<int>(s.points.size());
    // Convex fills use ImGui's own routine, concave ones the triangles from ear clipping. If
    // neither works, as for a self-crossing outline, a thin line in the fill colour stands in,
    // unless a visible stroke already shows the shape.
    if (path.closed && path.fill.a != 0 && n >= 3) {
      const ImU32 fill = to_imgui(path.fill);
      if (is_convex_polygon(points)) {
        dl_->AddConvexPolyFilled(s.points.data(), n, fill);
      } else if (triangulate_polygon(points, s.triangles)) {
        fill_triangles(dl_, s.points, s.triangles, fill);
      } else if (!stroked(path.stroke_width, path.stroke)) {
        dl_->AddPolyline(s.points.data(), n, fill, ImDrawFlags_Closed, 1.0F);
      }
    }
    if (stroked(path.stroke_width, path.stroke)) {
      dl_->AddPolyline(s.points.data(), n, to_imgui(path.stroke), path.closed ? ImDrawFlags_Closed : 0,
                       path.stroke_width);
    }
  }

  void operator()(const RectShape& r) const {
    if (!finite(r.rect.min) || !finite(r.rect.max)) return;
    // A negative or non-finite rounding draws square corners and does not discard the rectangle.
    const float rounding = finite(r.rounding) ? std::max(r.rounding, 0.0F) : 0.0F;
    if (r.fill.a != 0) dl_->AddRectFilled(im(r.rect.min), im(r.rect.max), to_imgui(r.fill), rounding);
    if (stroked(r.stroke_width, r.stroke)) {
      dl_->AddRect(im(r.rect.min), im(r.rect.max), to_imgui(r.stroke), rounding, 0, r.stroke_width);
    }
  }

  void operator()(const TextShape& t) const {
    const std::string_view text = list_.text(t);
    if (text.empty() || t.color.a == 0 || !finite(t.pos)) return;
    const ResolvedFont font = fonts_.resolve(t.font);
    if (font.font == nullptr) return;
    const float wrap = finite(t.wrap_width) ? std::max(t.wrap_width, 0.0F) : 0.0F;
    // The end pointer is required: the bytes are a slice of a buffer shared by all texts, with no
    // terminator after each one.
    dl_->AddText(font.font, font.size, im(t.pos), to_imgui(t.color), text.data(), text.data() + text.size(), wrap);
  }

  void operator()(const MeshShape& m) const {
    const auto vertices = list_.vertices(m);
    const auto indices = list_.indices(m);
    if (vertices.empty() || indices.size() < 3 || vertices.size() > kMaxMeshVertices) return;
    const auto count = static_cast<std::uint32_t>(vertices.size());
    // Checked before anything is reserved, so a bad index drops the mesh as a whole and leaves no
    // half-written reservation.
    if (!std::ranges::all_of(indices, [count](std::uint32_t i) { return i < count; })) return;
    // Left-over indices that do not make a full triangle are ignored: 8 indices draw 2 triangles
    // from the first 6.
    const std::size_t used = indices.size() - indices.size() % 3;
    const bool textured = m.texture.id != 0;
    // The texture is switched before reserving, because the change can begin a new draw command to
    // which the reserved indices must belong.
    if (textured) dl_->PushTextureID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(m.texture.id)));
    const ImVec2 white = ImGui::GetFontTexUvWhitePixel();
    dl_->PrimReserve(static_cast<int>(used), static_cast<int>(count));
    const auto base = static_cast<ImDrawIdx>(dl_->_VtxCurrentIdx);
    for (const MeshVertex& v : vertices) {
      // A non-finite vertex is moved to the origin and not skipped, as skipping it would shift the
      // vertices that later indices refer to.
      dl_->PrimWriteVtx(finite(v.pos) ? im(v.pos) : ImVec2{}, textured ? im(v.uv) : white, to_imgui(v.color));
    }
    for (std::size_t i = 0; i < used; ++i) dl_->PrimWriteIdx(static_cast<ImDrawIdx>(base + indices[i]));
    if (textured) dl_->PopTextureID();
  }

 private:
  static bool stroked(float width, Color32 colour) { return colour.a != 0 && finite(width) && width > 0.0F; }

  // A zoomed-in map puts most of a long stroke outside the clip, where its vertices would only be scissored
  // away. The margin covers the line's half width and its anti-aliased fringe.
  bool outside_clip(const SegmentShape& s) const {
    // ImGui keeps the active clip as min x, min y, max x, max y in x, y, z, w, in the same screen
    // coordinates as the shapes.
    const ImVec4& clip = dl_->_CmdHeader.ClipRect;
    const float margin = s.width / 2.0F + 2.0F;
    return std::max(s.a.x, s.b.x) + margin < clip.x || std::min(s.a.x, s.b.x) - margin > clip.z ||
           std::max(s.a.y, s.b.y) + margin < clip.y || std::min(s.a.y, s.b.y) - margin > clip.w;
  }

  const ShapeList& list_;
  ImDrawList* dl_;
  const FontResolver& fonts_;
};

}  // namespace

// Falls back from the requested family to the proportional font, then to the first font of ImGui's
// atlas or its current font. The result can still hold a null font, for instance when there is no
// ImGui context, so callers check for it.
ResolvedFont FontResolver::resolve(FontId id) const {
  ImFont* font = id.family == FontFamily::Game ? game_ : id.family == FontFamily::Monospace ? monospace_ : nullptr;
  if (font == nullptr) font = proportional_;
  if (font == nullptr && ImGui::GetCurrentContext() != nullptr) {
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    font = atlas != nullptr && !atlas->Fonts.empty() ? atlas->Fonts[0] : ImGui::GetFont();
  }
  // Bounds the size to 0.5 to 1024 pixels; NaN and infinity become 12.
  const float size = std::isfinite(id.size) ? std::clamp(id.size, 0.5F, 1024.0F) : 12.0F;
  return {font, size};
}

Point ImGuiTextMeasurer::measure(std::string_view text, FontId font, float wrap_width) const {
  const ResolvedFont f = fonts_->resolve(font);
  if (f.font == nullptr) return {};
  // Font, size and wrap width are treated as in the text handler above, so a measured text takes
  // the same space when drawn.
  const float wrap = std::isfinite(wrap_width) ? std::max(wrap_width, 0.0F) : 0.0F;
  const ImVec2 size = f.font->CalcTextSizeA(f.size, FLT_MAX, wrap, text.data(), text.data() + text.size());
  return {size.x, size.y};
}

// Needs all turns to go the same way and the edge direction to make exactly one full revolution.
// Collinear points are tolerated; fewer than three distinct points or a vanishing area are not
// convex.
bool is_convex_polygon(std::span<const Point> points) {
  thread_local std::vector<Point> q;
  q.clear();
  for (const Point p : points) {
    // Consecutive duplicates would give zero-length edges, whose direction `atan2` cannot tell.
    if (q.empty() || q.back() != p) q.push_back(p);
  }
  while (q.size() > 1 && q.back() == q.front()) q.pop_back();
  const std::size_t n = q.size();
  if (n < 3) return false;
  int turn = 0;
  double area = 0.0;
  double winding = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const Point a = q[i];
    const Point b = q[(i + 1) % n];
    const Point c = q[(i + 2) % n];
    area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    const int s = sign(cross(a, b, c));
    // The first real turn fixes the expected direction; straight points have sign 0 and do not
    // affect it.
    if (s != 0 && turn == 0) turn = s;
    if (s != 0 && s != turn) return false;
    const double ab = std::atan2(static_cast<double>(b.y) - a.y, static_cast<double>(b.x) - a.x);
    const double bc = std::atan2(static_cast<double>(c.y) - b.y, static_cast<double>(c.x) - b.x);
    // The difference is brought back to the range of a half turn either way. From 170 to -170
    // degrees it is -340, which becomes a turn of +20.
    double d = bc - ab;
    while (d > std::numbers::pi) d -= 2.0 * std::numbers::pi;
    while (d < -std::numbers::pi) d += 2.0 * std::numbers::pi;
    winding += d;
  }
  // Turning one way is not enough: a star drawn in one stroke does too, but winds twice.
  return turn != 0 && std::abs(area) > 1e-9 && std::abs(std::abs(winding) - 2.0 * std::numbers::pi) < 1e-3;
}

// Ear clipping: repeatedly cuts off a corner whose triangle contains no other vertex until three
// points are left. The output indexes into `points`, at most n - 2 triangles. On failure it
// returns false with `triangles` empty, so the caller can choose another way to show the shape.
bool triangulate_polygon(std::span<const Point> points, std::vector<std::uint32_t>& triangles) {
  triangles.clear();
  if (points.size() < 3 || points.size() > kMaxTriangulatedPoints) return false;
  if (!std::ranges::all_of(points, [](Point p) { return finite(p); })) return false;

  // Repeated points (and a last point that repeats the first) add nothing.
  thread_local std::vector<std::uint32_t> order;
  order.clear();
  for (std::uint32_t i = 0; i < points.size(); ++i) {
    if (!order.empty() && points[order.back()] == points[i]) continue;
    order.push_back(i);
  }
  while (order.size() > 1 && points[order.back()] == points[order.front()]) order.pop_back();
  if (order.size() < 3) return false;

  const double area = signed_area(points, order);
  // The negated comparison also catches NaN. The sign of the area then tells which turns count as
  // convex corners.
  if (!(std::abs(area) > 1e-9)) return false;
  const int s = area > 0.0 ? 1 : -1;
  if (crosses_itself(points, order)) return false;

  // Shared by the whole polygon, not renewed for each ear. It bounds the time of outlines where
  // nearly every corner has to be tested against all others.
  std::size_t budget = kEarTestBudget;
  std::size_t i = 0;
  std::size_t misses = 0;
  while (order.size() > 3) {
    const std::size_t m = order.size();
    // A full round without an ear or a dropped point means that no further progress is possible.
    if (misses >= m) {
      triangles.clear();
      return false;
    }
    // Erasing the last entry leaves `i` one past the end; this wraps it to the start.
    i %= m;
    const std::uint32_t prev = order[(i + m - 1) % m];
    const std::uint32_t cur = order[i];
    const std::uint32_t next = order[(i + 1) % m];
    const Point a = points[prev];
    const Point b = points[cur];
    const Point c = points[next];
    const double turn = s * cross(a, b, c);
    if (turn == 0.0) {
      // A point on the line between its neighbours: drop it, no triangle.
      order.erase(order.begin() + static_cast<std::ptrdiff_t>(i));
      misses = 0;
      continue;
    }
    // Only a corner that turns with the polygon's orientation can be an ear; a reflex one fails
    // without any point tests.
    bool ear = turn > 0.0;
    for (std::size_t k = 0; ear && k < m; ++k) {
      const std::uint32_t v = order[k];
      if (v == prev || v == cur || v == next) continue;
      const Point p = points[v];
      // A vertex at the same position as a corner would count as lying on the border and block the
      // ear, although it is not in the way.
      if (p == a || p == b || p == c) continue;
      if (budget-- == 0) {
        triangles.clear();
        return false;
      }
      if (in_triangle(p, a, b, c, s)) ear = false;
    }
    if (!ear) {
      ++i;
      ++misses;
      continue;
    }
    triangles.insert(triangles.end(), {prev, cur, next});
    // `i` now refers to the vertex after the one removed, so the search carries on round the
    // outline. For the square 0, 1, 2, 3 the first triangle is (3, 0, 1) and the remainder (1, 2,
    // 3).
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(i));
    misses = 0;
  }
  // Three collinear points left at the end add no triangle, but the polygon still counts as done.
  if (sign(cross(points[order[0]], points[order[1]], points[order[2]])) != 0) {
    triangles.insert(triangles.end(), {order[0], order[1], order[2]});
  }
  return true;
}

// Leaves the draw list's clip stack as it found it. Runs must be ordered by `first_shape`, since
// they are consumed in step with the shapes.
void submit(const ShapeList& shapes, ImDrawList* draw_list, const FontResolver& fonts) {
  if (draw_list == nullptr) return;
  const Submitter submitter(shapes, draw_list, fonts);
  const auto& runs = shapes.clip_runs();
  std::size_t run = 0;
  bool clipped = false;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    // Several runs may start at the same shape, and then the last one applies. The previous clip
    // is popped first, so runs replace one another and intersect only with the clip that was
    // active before the call.
    while (run < runs.size() && runs[run].first_shape <= i) {
      if (clipped) draw_list->PopClipRect();
      clipped = runs[run].clip.has_value();
      if (clipped) draw_list->PushClipRect(im(runs[run].clip->min), im(runs[run].clip->max), true);
      ++run;
    }
    std::visit(submitter, shapes[i]);
  }
  if (clipped) draw_list->PopClipRect();
}

// Reserves the space as an ImGui item and then paints into the rectangle the item received. With a
// null `id` the item is a plain dummy that never reports a click.
PreviewFrame draw_preview_frame(const FrameView& view, float w, float h, const FontResolver& fonts, const char* id) {
  PreviewFrame preview;
  // ImGui does not accept an invisible button of zero size, so each side is at least 1; NaN and
  // infinity also become 1.
  const ImVec2 size{std::max(std::isfinite(w) ? w : 1.0F, 1.0F), std::max(std::isfinite(h) ? h : 1.0F, 1.0F)};
  if (id != nullptr) {
    ImGui::InvisibleButton(id, size);
  } else {
    ImGui::Dummy(size);
  }
  // Rectangle, hover and click all refer to the last submitted item, so they are read before
  // anything else is submitted.
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  preview.response = {
      {{min.x, min.y}, {max.x, max.y}}, ImGui::IsItemHovered(), id != nullptr && ImGui::IsItemClicked()};

  preview.frame = paint_preview_frame(view, preview.response.rect, fonts);
  return preview;
}

// Paints into the current window without creating an item, so the layout cursor does not move.
// Null options fall back to the same defaults here and in `draw_frame`, which keeps placement and
// layout in agreement.
FrameDrawResult paint_preview_frame(const FrameView& view, ScreenRect area, const FontResolver& fonts) {
  static const DisplayOptions kDefaults;
  const CanvasPlacement placement =
      fitted_placement(area.min, area.width(), area.height(), view.options != nullptr ? *view.options : kDefaults);
  thread_local ShapeList shapes;
  thread_local FrameScratch scratch;
  FrameDrawResult result;
  shapes.clear();
  const ImGuiTextMeasurer measurer(fonts);
  // The repaint pointer is null, so a painter's request for another frame has no effect in a
  // preview.
  const PaintContext ctx{&measurer, ImGui::GetTime(), nullptr};
  draw_frame(view, ctx, area, placement, shapes, scratch, result);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Shapes without a clip of their own are limited only by this rectangle, which also cuts off a
  // canvas that overflows the area at the minimum scale.
  dl->PushClipRect(im(area.min), im(area.max), true);
  submit(shapes, dl, fonts);
  dl->PopClipRect();
  return result;
}

}  // namespace qh_collab_ui
