#pragma once
// What painting produces: a list of plain shapes (circles, segments, paths, rectangles, texts, textured
// meshes) that tests read without a GPU and one adapter submits to ImGui's painter. A list keeps its points,
// vertices and text bytes in shared buffers, so a list reused frame after frame stops allocating.

#include "qh_collab_ui/types/color.hpp"
#include "qh_collab_ui/types/geometry.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qh_collab_ui {

enum class FontFamily : std::uint8_t {
  Game,          // "GameFont", the game's own font
  Proportional,  // the GUI's proportional font
  Monospace,
};

struct FontId {
  FontFamily family = FontFamily::Game;
  float size = 12.0F;  // screen pixels
  friend bool operator==(const FontId&, const FontId&) = default;
};

// A texture of the GUI with its size in pixels; id 0 is no texture (the mesh is drawn untextured).
struct TextureRef {
  std::uint64_t id = 0;
  float width = 0.0F;
  float height = 0.0F;
  friend bool operator==(const TextureRef&, const TextureRef&) = default;
};

// A circle with fill only has stroke width 0; a ring has a transparent fill.
struct CircleShape {
  Point center;
  float radius = 0.0F;
  Color32 fill;
  float stroke_width = 0.0F;
  Color32 stroke;
  friend bool operator==(const CircleShape&, const CircleShape&) = default;
};

struct SegmentShape {
  Point a, b;
  float width = 1.0F;
  Color32 color;
  friend bool operator==(const SegmentShape&, const SegmentShape&) = default;
};

// Points are `ShapeList::points()[first, first + count)`. A filled path may be concave (the adapter splits
// it into triangles); an open path is never filled.
struct PathShape {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  bool closed = false;
  Color32 fill;
  float stroke_width = 0.0F;
  Color32 stroke;
  friend bool operator==(const PathShape&, const PathShape&) = default;
};

struct RectShape {
  ScreenRect rect;
  float rounding = 0.0F;
  Color32 fill;
  float stroke_width = 0.0F;
  Color32 stroke;
  friend bool operator==(const RectShape&, const RectShape&) = default;
};

// Text bytes are `ShapeList::text_bytes()[first, first + length)`; `pos` is the top-left corner.
// `wrap_width` 0 lays the text out on one line (except at line breaks).
struct TextShape {
  Point pos;
  std::uint32_t first = 0;
  std::uint32_t length = 0;
  FontId font;
  Color32 color;
  float wrap_width = 0.0F;
  friend bool operator==(const TextShape&, const TextShape&) = default;
};

struct MeshVertex {
  Point pos;
  Point uv;
  Color32 color;
  friend bool operator==(const MeshVertex&, const MeshVertex&) = default;
};

// Vertices `[first_vertex, +vertex_count)`, indices `[first_index, +index_count)`, relative to the first vertex.
struct MeshShape {
  TextureRef texture;
  std::uint32_t first_vertex = 0;
  std::uint32_t vertex_count = 0;
  std::uint32_t first_index = 0;
  std::uint32_t index_count = 0;
  friend bool operator==(const MeshShape&, const MeshShape&) = default;
};

using Shape = std::variant<CircleShape, SegmentShape, PathShape, RectShape, TextShape, MeshShape>;

// Shapes from `first_shape` on (up to the next run) are clipped to `clip`, intersected with the painter's
// own clip rectangle; none leaves the painter's.
struct ClipRun {
  std::uint32_t first_shape = 0;
  std::optional<ScreenRect> clip;
  friend bool operator==(const ClipRun&, const ClipRun&) = default;
};

class ShapeList {
 public:
  void clear();
  bool empty() const { return shapes_.empty(); }
  std::size_t size() const { return shapes_.size(); }
  const std::vector<Shape>& shapes() const { return shapes_; }
  const Shape& operator[](std::size_t i) const { return shapes_[i]; }

  std::span<const Point> path_points(const PathShape& path) const {
    return std::span(points_).subspan(path.first, path.count);
  }
  std::string_view text(const TextShape& t) const { return std::string_view(text_).substr(t.first, t.length); }
  std::span<const MeshVertex> vertices(const MeshShape& m) const {
    return std::span(vertices_).subspan(m.first_vertex, m.vertex_count);
  }
  std::span<const std::uint32_t> indices(const MeshShape& m) const {
    return std::span(indices_).subspan(m.first_index, m.index_count);
  }

  void circle_filled(Point center, float radius, Color32 fill);
  void circle_stroke(Point center, float radius, float width, Color32 stroke);
  void circle(const CircleShape& c) { shapes_.emplace_back(c); }
  void segment(Point a, Point b, float width, Color32 color);
  void rect_filled(ScreenRect rect, Color32 fill, float rounding = 0.0F);
  void rect_stroke(ScreenRect rect, float width, Color32 stroke, float rounding = 0.0F);
  void rect(const RectShape& r) { shapes_.emplace_back(r); }
  void path(std::span<const Point> points, bool closed, Color32 fill, float stroke_width, Color32 stroke);
  void text(Point pos, std::string_view text, FontId font, Color32 color, float wrap_width = 0.0F);
  // The quad of vertices top-left, top-right, bottom-left, bottom-right with UVs (0,0) (1,0) (0,1) (1,1)
  // and triangles (0, 1, 2), (2, 1, 3), all in one tint.
  void textured_quad(TextureRef texture, ScreenRect rect, Color32 tint);
  // Four corners in the order above with their UVs, in one tint.
  void textured_quad(TextureRef texture, const std::array<Point, 4>& corners, const std::array<Point, 4>& uvs,
                     Color32 tint);
  void mesh(TextureRef texture, std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices);
  // Appends every shape of `other`, rebasing its buffers and clip runs; shapes of `other` before its first
  // run keep this list's current clip.
  void append(const ShapeList& other);

  // Clips the shapes added from now on.
  void set_clip(std::optional<ScreenRect> clip);
  std::optional<ScreenRect> current_clip() const { return clip_runs_.empty() ? std::nullopt : clip_runs_.back().clip; }
  const std::vector<ClipRun>& clip_runs() const { return clip_runs_; }

 private:
  std::vector<Shape> shapes_;
  std::vector<Point> points_;
  std::vector<MeshVertex> vertices_;
  std::vector<std::uint32_t> indices_;
  std::string text_;
  std::vector<ClipRun> clip_runs_;
};

// Text measurement for layout decisions; the program measures with ImGui's fonts, tests with a fake.
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // The laid-out size of `text`; a positive `wrap_width` wraps at that width.
  virtual Point measure(std::string_view text, FontId font, float wrap_width = 0.0F) const = 0;
};

// Width 0.5 x size per code point, height size per line; rows wrap greedily at whole code points.
class FakeTextMeasurer final : public TextMeasurer {
 public:
  Point measure(std::string_view text, FontId font, float wrap_width = 0.0F) const override;
};

// What painting needs of the GUI context besides the shapes.
struct PaintContext {
  const TextMeasurer* measurer = nullptr;
  double time = 0.0;                  // GUI time, seconds (pulses)
  bool* repaint_requested = nullptr;  // set to ask the window for another frame
  void request_repaint() const {
    if (repaint_requested != nullptr) *repaint_requested = true;
  }
  Point measure(std::string_view text, FontId font, float wrap_width = 0.0F) const {
    return measurer != nullptr ? measurer->measure(text, font, wrap_width) : Point{};
  }
};

}  // namespace qh_collab_ui
