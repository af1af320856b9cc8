/*
 * Records drawing as a flat list of shapes whose points, vertices, indices and text sit in shared
 * arrays beside it. Shapes refer to that data by offset and count, so the arrays can grow without
 * breaking earlier shapes, and append has to shift the offsets when it merges two lists. Clipping
 * is kept apart as runs, where a run holds from its first shape up to the next run. A fake text
 * measurer gives predictable sizes without real fonts.
 */
#include "qh_collab_ui/types/shapes.hpp"

#include "krev_core/utf8.hpp"

#include <algorithm>

namespace qh_collab_ui {

namespace {

std::uint32_t size32(std::size_t n) { return static_cast<std::uint32_t>(n); }

}  // namespace

void ShapeList::clear() {
  shapes_.clear();
  points_.clear();
  vertices_.clear();
  indices_.clear();
  text_.clear();
  clip_runs_.clear();
}

void ShapeList::set_clip(std::optional<ScreenRect> clip) {
  const auto at = size32(shapes_.size());
  // No shape has been added since the last run began, so that run is rewritten in place. If the
  // run before it already has the same clip, the two merge: with 3 shapes, runs {0, A}, {3, B}
  // become {0, A} after set_clip(A).
  if (!clip_runs_.empty() && clip_runs_.back().first_shape == at) {
    clip_runs_.back().clip = clip;
    if (clip_runs_.size() >= 2 && clip_runs_[clip_runs_.size() - 2].clip == clip) clip_runs_.pop_back();
    return;
  }
  if (current_clip() == clip) return;
  clip_runs_.push_back({at, clip});
}

void ShapeList::circle_filled(Point center, float radius, Color32 fill) {
  shapes_.emplace_back(CircleShape{center, radius, fill, 0.0F, Color32::transparent()});
}

void ShapeList::circle_stroke(Point center, float radius, float width, Color32 stroke) {
  shapes_.emplace_back(CircleShape{center, radius, Color32::transparent(), width, stroke});
}

void ShapeList::segment(Point a, Point b, float width, Color32 color) {
  shapes_.emplace_back(SegmentShape{a, b, width, color});
}

void ShapeList::rect_filled(ScreenRect rect, Color32 fill, float rounding) {
  shapes_.emplace_back(RectShape{rect, rounding, fill, 0.0F, Color32::transparent()});
}

void ShapeList::rect_stroke(ScreenRect rect, float width, Color32 stroke, float rounding) {
  shapes_.emplace_back(RectShape{rect, rounding, Color32::transparent(), width, stroke});
}

void ShapeList::path(std::span<const Point> points, bool closed, Color32 fill, float stroke_width, Color32 stroke) {
  const auto first = size32(points_.size());
  points_.insert(points_.end(), points.begin(), points.end());
  shapes_.emplace_back(PathShape{first, size32(points.size()), closed, fill, stroke_width, stroke});
}

void ShapeList::text(Point pos, std::string_view text, FontId font, Color32 color, float wrap_width) {
  const auto first = size32(text_.size());
  text_.append(text);
  shapes_.emplace_back(TextShape{pos, first, size32(text.size()), font, color, wrap_width});
}

void ShapeList::textured_quad(TextureRef texture, ScreenRect rect, Color32 tint) {
  textured_quad(texture, {rect.min, Point{rect.max.x, rect.min.y}, Point{rect.min.x, rect.max.y}, rect.max},
                {Point{0, 0}, Point{1, 0}, Point{0, 1}, Point{1, 1}}, tint);
}

void ShapeList::textured_quad(TextureRef texture, const std::array<Point, 4>& corners, const std::array<Point, 4>& uvs,
                              Color32 tint) {
  const std::array<MeshVertex, 4> v{MeshVertex{corners[0], uvs[0], tint}, MeshVertex{corners[1], uvs[1], tint},
                                    MeshVertex{corners[2], uvs[2], tint}, MeshVertex{corners[3], uvs[3], tint}};
  // Corners come as top-left, top-right, bottom-left, bottom-right; the two triangles share the
  // edge between corners 1 and 2.
  static constexpr std::array<std::uint32_t, 6> kQuad{0, 1, 2, 2, 1, 3};
  mesh(texture, v, kQuad);
}

void ShapeList::mesh(TextureRef texture, std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices) {
  const auto first_vertex = size32(vertices_.size());
  const auto first_index = size32(indices_.size());
  vertices_.insert(vertices_.end(), vertices.begin(), vertices.end());
  // Indices count from this mesh's own first vertex and are stored as given, which is why append
  // moves first_vertex and not the values themselves.
  indices_.insert(indices_.end(), indices.begin(), indices.end());
  shapes_.emplace_back(MeshShape{texture, first_vertex, size32(vertices.size()), first_index, size32(indices.size())});
}

// other has to be a different list, because a vector can't insert a range of its own elements.
void ShapeList::append(const ShapeList& other) {
  // Taken before the arrays grow, these sizes are the shift for copied offsets: with 4 points
  // here, a path starting at 2 in other starts at 6.
  const auto points = size32(points_.size());
  const auto vertices = size32(vertices_.size());
  const auto indices = size32(indices_.size());
  const auto text = size32(text_.size());
  points_.insert(points_.end(), other.points_.begin(), other.points_.end());
  vertices_.insert(vertices_.end(), other.vertices_.begin(), other.vertices_.end());
  indices_.insert(indices_.end(), other.indices_.begin(), other.indices_.end());
  text_.append(other.text_);
  shapes_.reserve(shapes_.size() + other.shapes_.size());
  const std::optional<ScreenRect> own_clip = current_clip();
  std::size_t run = 0;
  for (std::size_t i = 0; i < other.shapes_.size(); ++i) {
    // Clips from other replace this list's clip and don't intersect with it; shapes ahead of
    // other's first run keep the clip in force here.
    while (run < other.clip_runs_.size() && other.clip_runs_[run].first_shape <= i) {
      set_clip(other.clip_runs_[run].clip);
      ++run;
    }
    Shape shape = other.shapes_[i];
    if (auto* p = std::get_if<PathShape>(&shape)) p->first += points;
    if (auto* t = std::get_if<TextShape>(&shape)) t->first += text;
    if (auto* m = std::get_if<MeshShape>(&shape)) {
      m->first_vertex += vertices;
      m->first_index += indices;
    }
    shapes_.push_back(shape);
  }
  set_clip(own_clip);
}

Point FakeTextMeasurer::measure(std::string_view text, FontId font, float wrap_width) const {
  const float advance = 0.5F * font.size;
  float widest = 0.0F;
  float line = 0.0F;
  int rows = 1;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = krev_core::decode_utf8(text, i).length;
    if (text[i] == '\n') {
      widest = std::max(widest, line);
      line = 0.0F;
      ++rows;
    } else {
      // A row takes at least one character even when the wrap width is narrower than that. At font
      // size 10 and wrap width 10, "abc" puts two 5-wide characters on the first row and one on
      // the second, giving {10, 20}.
      if (wrap_width > 0.0F && line > 0.0F && line + advance > wrap_width) {
        widest = std::max(widest, line);
        line = 0.0F;
        ++rows;
      }
      line += advance;
    }
    i += n;
  }
  widest = std::max(widest, line);
  // Empty text still measures one row high, and a trailing newline adds a row.
  return {widest, font.size * static_cast<float>(rows)};
}

}  // namespace qh_collab_ui
