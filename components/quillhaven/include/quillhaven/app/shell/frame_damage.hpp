#pragma once
// What of a frame differs from the frame before. A software renderer spends nearly all of a frame shading
// pixels, and while a replay plays only its map and a few figures change: the window keeps the last frame
// and draws again only the tiles whose draws differ.

#include "quillhaven/app/textures/texture_changes.hpp"

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillhaven::app::shell {

// Pixels of the framebuffer, top down, ends excluded.
struct PixelRect {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
  [[nodiscard]] bool empty() const { return x1 <= x0 || y1 <= y0; }
  [[nodiscard]] long area() const { return empty() ? 0 : static_cast<long>(x1 - x0) * (y1 - y0); }
  [[nodiscard]] bool operator==(const PixelRect&) const = default;
};

PixelRect intersect(const PixelRect& a, const PixelRect& b);

// The pixels the OpenGL back end's scissor lets through for a clip rectangle: the same float to int steps it
// takes, so that what is derived from it never leaves a pixel of the command out.
PixelRect scissor_of(const ImVec4& clip, const ImVec2& offset, int width, int height);

class FrameDamage {
 public:
  static constexpr int kTile = 32;
  // More rectangles are merged into fewer, larger ones: each command is drawn once per rectangle it meets.
  static constexpr std::size_t kMostRects = 8;

  // The disjoint rectangles to draw `frame` into so that a framebuffer holding the last frame passed here
  // then holds this one. A tile is drawn again when the sequence of triangles that may touch it differs in
  // any position, colour, texture coordinate, clip or texture picture; a texture `textures` does not know
  // (or null `textures`) counts as changed every frame. All of the frame after `forget`, on a new size or
  // clear colour, and when a command calls back into drawing of its own.
  std::vector<PixelRect> changed(const ImDrawData& frame, ImU32 clear_colour,
                                 const textures::TextureChanges* textures);
  // The framebuffer no longer holds the last frame.
  void forget() { kept_.clear(); }

 private:
  int columns_ = 0;
  int rows_ = 0;
  std::vector<std::uint64_t> kept_;  // each tile's hash of the last frame; empty when nothing is kept
  std::vector<std::uint64_t> hashes_;
  std::vector<char> always_;
};

// Disjoint rectangles covering the marked tiles of a `columns` x `rows` grid (row by row), at most
// `FrameDamage::kMostRects`, in tiles.
std::vector<PixelRect> cover_tiles(const std::vector<char>& marked, int columns, int rows);

}  // namespace quillhaven::app::shell
