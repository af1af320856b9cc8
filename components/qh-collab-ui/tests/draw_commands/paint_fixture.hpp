#pragma once
// Paints one command with the fake measurer (0.5 x size per code point, size per row) and reads the
// shapes back, so positions can be worked out by hand.

#include "qh_collab_ui/draw_commands/painter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qh_collab_ui::paint_test {

struct Painter {
  FakeTextMeasurer measurer;
  PaintInputs in;
  ShapeList out;

  Painter() { in.ctx.measurer = &measurer; }
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  const ShapeList& paint(const DrawCommand& c) {
    out.clear();
    paint_draw_commands(c, in, out);
    return out;
  }

  template <class T>
  std::vector<T> all() const {
    std::vector<T> found;
    for (const Shape& s : out.shapes())
      if (const T* t = std::get_if<T>(&s)) found.push_back(*t);
    return found;
  }
  std::vector<TextShape> texts() const { return all<TextShape>(); }
  std::vector<RectShape> rects() const { return all<RectShape>(); }
  std::vector<MeshShape> meshes() const { return all<MeshShape>(); }
  std::string_view text(const TextShape& t) const { return out.text(t); }

  std::vector<std::string> text_strings() const {
    std::vector<std::string> found;
    for (const TextShape& t : texts()) found.emplace_back(text(t));
    return found;
  }
  // The last text shape with these bytes (the text itself comes after its shadows).
  std::optional<TextShape> last_text(std::string_view bytes) const {
    std::optional<TextShape> found;
    for (const TextShape& t : texts())
      if (text(t) == bytes) found = t;
    return found;
  }
  std::size_t count_text(std::string_view bytes) const {
    std::size_t n = 0;
    for (const TextShape& t : texts()) n += text(t) == bytes ? 1 : 0;
    return n;
  }
  // The box around a mesh's vertices, whatever their order.
  ScreenRect bounds(const MeshShape& m) const {
    const auto v = out.vertices(m);
    ScreenRect r{v[0].pos, v[0].pos};
    for (const MeshVertex& p : v) {
      r.min = {std::min(r.min.x, p.pos.x), std::min(r.min.y, p.pos.y)};
      r.max = {std::max(r.max.x, p.pos.x), std::max(r.max.y, p.pos.y)};
    }
    return r;
  }
  std::optional<MeshShape> mesh_on(std::uint64_t texture_id) const {
    for (const MeshShape& m : meshes())
      if (m.texture.id == texture_id) return m;
    return std::nullopt;
  }
};

inline TextureRef texture(std::uint64_t id, float w = 32, float h = 32) { return TextureRef{id, w, h}; }

inline void expect_point(Point got, Point want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-3) << what;
  EXPECT_NEAR(got.y, want.y, 1e-3) << what;
}
inline void expect_rect(const ScreenRect& got, const ScreenRect& want, const char* what) {
  expect_point(got.min, want.min, what);
  expect_point(got.max, want.max, what);
}

}  // namespace qh_collab_ui::paint_test
