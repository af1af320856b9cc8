/*
 * Finds the pixel rectangles in which a frame may differ from the one before it. Each triangle is
 * hashed into the screen tiles it may touch, and the tile hashes are compared with those kept from
 * the previous call. Differing tiles are then joined into a few disjoint rectangles. The kept
 * hashes and grid size are the shared state, so frames have to be passed in the order they are
 * drawn.
 */
#include "quillhaven/app/shell/frame_damage.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace quillhaven::app::shell {
namespace {

// Spreads each input bit over the whole word. Every step can be undone, so two different inputs
// never give the same output.
std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebULL;
  h ^= h >> 31;
  return h;
}

// FNV-1a over 32-bit words: a change of any one word always changes the hash.
std::uint64_t add_words(std::uint64_t h, const void* data, std::size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i + 4 <= bytes; i += 4) {
    std::uint32_t word = 0;
    std::memcpy(&word, p + i, 4);
    h = (h ^ word) * 0x100000001b3ULL;
  }
  return h;
}

PixelRect bounds(const PixelRect& a, const PixelRect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// The right and bottom edges are exclusive, so rectangles that merely share an edge do not
// overlap.
bool overlap(const PixelRect& a, const PixelRect& b) { return !intersect(a, b).empty(); }

}  // namespace

// For inputs that do not meet, an end falls at or before its start, which is how callers recognise
// an empty result.
PixelRect intersect(const PixelRect& a, const PixelRect& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

PixelRect scissor_of(const ImVec4& clip, const ImVec2& offset, int width, int height) {
  const ImVec2 min(clip.x - offset.x, clip.y - offset.y);
  const ImVec2 max(clip.z - offset.x, clip.w - offset.y);
  if (max.x <= min.x || max.y <= min.y) return {};
  const int x = static_cast<int>(min.x);
  const int w = static_cast<int>(max.x - min.x);
  // The rounding is done with y counted from the bottom, as OpenGL scissors are, and then turned
  // back. With height 100 and a clip from y 10.5 to 20.5, y_up is 79 and h is 10, giving rows 11
  // up to but not including 21; truncating from the top would start at 10.
  const int y_up = static_cast<int>(static_cast<float>(height) - max.y);
  const int h = static_cast<int>(max.y - min.y);
  return intersect({x, height - (y_up + h), x + w, height - y_up}, {0, 0, width, height});
}

// Works in tile units with exclusive ends. The result covers every marked tile, but merging may
// take in unmarked ones too.
std::vector<PixelRect> cover_tiles(const std::vector<char>& marked, int columns, int rows) {
  // Runs of marked tiles row by row; a run continues the rectangle above it when it spans the same columns.
  std::vector<PixelRect> rects;
  std::vector<std::size_t> open;  // rectangles ending at the row above
  std::vector<std::size_t> next;
  for (int y = 0; y < rows; ++y) {
    next.clear();
    for (int x = 0; x < columns;) {
      if (marked[static_cast<std::size_t>(y) * columns + x] == 0) {
        ++x;
        continue;
      }
      int end = x;
      while (end < columns && marked[static_cast<std::size_t>(y) * columns + end] != 0) ++end;
      // Columns 2 to 4 marked in rows 0 and 1 give one rectangle {2, 0, 5, 2}. If row 2 marks only
      // columns 2 and 3, a new one {2, 2, 4, 3} begins.
      const auto above = std::ranges::find_if(open, [&](std::size_t r) { return rects[r].x0 == x && rects[r].x1 == end; });
      if (above != open.end()) {
        rects[*above].y1 = y + 1;
        next.push_back(*above);
      } else {
        rects.push_back({x, y, end, y + 1});
        next.push_back(rects.size() - 1);
      }
      x = end;
    }
    // Only rectangles that reach this row can grow in the next, so an unmarked row ends them all.
    open.swap(next);
  }
  if (rects.size() <= FrameDamage::kMostRects) return rects;
  // Too many to draw each command once per piece: merge, cheapest first, keeping them disjoint.
  constexpr std::size_t kMostToMerge = 256;
  // Each merge below compares all pairs again, which grows too slow for long lists, so these
  // become one bounding rectangle.
  if (rects.size() > kMostToMerge) {
    PixelRect all = rects[0];
    for (const PixelRect& r : rects) all = bounds(all, r);
    return {all};
  }
  while (rects.size() > FrameDamage::kMostRects) {
    std::size_t best_a = 0;
    std::size_t best_b = 1;
    long best_cost = std::numeric_limits<long>::max();
    for (std::size_t a = 0; a < rects.size(); ++a) {
      for (std::size_t b = a + 1; b < rects.size(); ++b) {
        // The cost is the extra area the merge would draw. Unit tiles at columns 0 and 2 of one
        // row have bounds of area 3, so joining them costs 1.
        const long cost = bounds(rects[a], rects[b]).area() - rects[a].area() - rects[b].area();
        if (cost < best_cost) {
          best_cost = cost;
          best_a = a;
          best_b = b;
        }
      }
    }
    PixelRect merged = bounds(rects[best_a], rects[best_b]);
    // best_b is the larger index, so erasing it first leaves best_a pointing at the right element.
    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(best_b));
    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(best_a));
    // What the merged rectangle now meets joins it, until it meets nothing.
    for (bool grew = true; grew;) {
      // Growth can reach a rectangle already passed over, so the scan repeats until a full pass
      // adds nothing.
      grew = false;
      for (std::size_t k = 0; k < rects.size();) {
        if (overlap(merged, rects[k])) {
          merged = bounds(merged, rects[k]);
          rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(k));
          grew = true;
        } else {
          ++k;
        }
      }
    }
    // Each round removes at least two rectangles and adds one, so the loop ends.
    rects.push_back(merged);
  }
  return rects;
}

std::vector<PixelRect> FrameDamage::changed(const ImDrawData& frame, ImU32 clear_colour,
                                            const textures::TextureChanges* textures) {
  const int width = static_cast<int>(frame.DisplaySize.x * frame.FramebufferScale.x);
  const int height = static_cast<int>(frame.DisplaySize.y * frame.FramebufferScale.y);
  const PixelRect whole{0, 0, width, height};
  // Returns before touching the kept state, so a frame without pixels does not disturb the next
  // comparison.
  if (width <= 0 || height <= 0) return {};
  const int columns = (width + kTile - 1) / kTile;
  const int rows = (height + kTile - 1) / kTile;
  if (columns != columns_ || rows != rows_) {
    // The size check further down cannot replace this: grids of 4 by 3 and 6 by 2 both have 12
    // tiles, yet their hashes belong to different places.
    kept_.clear();
    columns_ = columns;
    rows_ = rows;
  }
  const auto tiles = static_cast<std::size_t>(columns) * rows;
  // With the clear colour in the seed, a new background changes even the tiles no triangle
  // touches.
  const std::uint64_t seed = mix(0x51ed2701ULL ^ clear_colour);
  hashes_.assign(tiles, seed);
  always_.assign(tiles, 0);
  bool redraw_all = frame.FramebufferScale.x != 1.0F || frame.FramebufferScale.y != 1.0F;
  const ImVec2 offset = frame.DisplayPos;
  for (int l = 0; l < frame.CmdListsCount && !redraw_all; ++l) {
    const ImDrawList& list = *frame.CmdLists[l];
    const auto vertex_count = static_cast<unsigned>(list.VtxBuffer.Size);
    for (const ImDrawCmd& command : list.CmdBuffer) {
      if (command.UserCallback != nullptr) {
        // Resetting the render state draws nothing; any other callback may draw anything, anywhere.
        if (command.UserCallback == ImDrawCallback_ResetRenderState) continue;
        redraw_all = true;
        break;
      }
      if (command.ElemCount == 0) continue;
      const PixelRect scissor = scissor_of(command.ClipRect, offset, width, height);
      if (scissor.empty()) continue;
      const ImTextureID texture = command.GetTexID();
      const std::optional<textures::TextureChanges::Picture> picture =
          textures != nullptr ? textures->find(texture) : std::nullopt;
      // State shared by the command's triangles is hashed once. The scissor belongs in it because
      // the same triangle clipped differently paints other pixels.
      std::uint64_t command_seed = add_words(0xcbf29ce484222325ULL, &scissor, sizeof scissor);
      const auto texture_bits = reinterpret_cast<std::uintptr_t>(texture);
      command_seed = add_words(command_seed, &texture_bits, sizeof texture_bits);
      // The generation reveals new contents under an unchanged texture id. Textures without a
      // record get 0 and have their tiles marked below instead.
      const std::uint64_t generation = picture ? picture->generation : 0;
      command_seed = add_words(command_seed, &generation, sizeof generation);
      const ImDrawIdx* index = list.IdxBuffer.Data + command.IdxOffset;
      for (unsigned t = 0; t + 3 <= command.ElemCount; t += 3) {
        const unsigned a = command.VtxOffset + index[t];
        const unsigned b = command.VtxOffset + index[t + 1];
        const unsigned c = command.VtxOffset + index[t + 2];
        // Skips a triangle whose index lies past the vertex buffer before anything is read through
        // it.
        if (a >= vertex_count || b >= vertex_count || c >= vertex_count) continue;
        const ImDrawVert& va = list.VtxBuffer.Data[a];
        const ImDrawVert& vb = list.VtxBuffer.Data[b];
        const ImDrawVert& vc = list.VtxBuffer.Data[c];
        const float min_x = std::min({va.pos.x, vb.pos.x, vc.pos.x}) - offset.x;
        const float max_x = std::max({va.pos.x, vb.pos.x, vc.pos.x}) - offset.x;
        const float min_y = std::min({va.pos.y, vb.pos.y, vc.pos.y}) - offset.y;
        const float max_y = std::max({va.pos.y, vb.pos.y, vc.pos.y}) - offset.y;
        if (!(max_x >= min_x) || !(max_y >= min_y)) continue;  // NaN: rasterises nothing
        // Every pixel whose centre the triangle may cover, and one more for safety.
        const PixelRect touched =
            intersect({static_cast<int>(std::floor(std::max(min_x, -1.0F))) - 1,
                       static_cast<int>(std::floor(std::max(min_y, -1.0F))) - 1,
                       static_cast<int>(std::ceil(std::min(max_x, static_cast<float>(width) + 1.0F))) + 1,
                       static_cast<int>(std::ceil(std::min(max_y, static_cast<float>(height) + 1.0F))) + 1},
                      scissor);
        if (touched.empty()) continue;
        // Whole vertices are hashed, so a change of colour or texture coordinates counts as much
        // as a move.
        std::uint64_t h = add_words(command_seed, &va, sizeof va);
        h = add_words(h, &vb, sizeof vb);
        h = mix(add_words(h, &vc, sizeof vc));
        const int tx0 = touched.x0 / kTile;
        // x1 is exclusive: a triangle ending exactly on a tile border does not touch the next
        // tile.
        const int tx1 = (touched.x1 - 1) / kTile;
        const int ty0 = touched.y0 / kTile;
        const int ty1 = (touched.y1 - 1) / kTile;
        for (int ty = ty0; ty <= ty1; ++ty) {
          std::uint64_t* row = hashes_.data() + static_cast<std::size_t>(ty) * columns;
          // Mixing after each addition makes the order count, so two overlapping triangles that
          // swap places change the hash; a plain sum would not notice.
          for (int tx = tx0; tx <= tx1; ++tx) row[tx] = mix(row[tx] + h);
          if (!picture) {
            std::fill(always_.begin() + static_cast<std::ptrdiff_t>(ty) * columns + tx0,
                      always_.begin() + static_cast<std::ptrdiff_t>(ty) * columns + tx1 + 1, 1);
          }
        }
      }
    }
  }
  // Has to be read before the swap, which puts this frame's hashes in kept_ and leaves the
  // previous frame's in hashes_.
  const bool had_kept = kept_.size() == tiles;
  kept_.swap(hashes_);
  if (redraw_all || !had_kept) {
    // The walk was skipped or cut short, so these hashes are incomplete. Dropping them makes the
    // next call return the whole frame as well.
    if (redraw_all) kept_.clear();
    return {whole};
  }
  // Tiles that differ from the kept frame's, or show a texture that may have changed.
  for (std::size_t t = 0; t < tiles; ++t) always_[t] = always_[t] != 0 || kept_[t] != hashes_[t] ? 1 : 0;
  std::vector<PixelRect> rects = cover_tiles(always_, columns, rows);
  for (PixelRect& rect : rects) {
    // Back to pixels, cropped because the last column and row may reach past the frame.
    rect = intersect({rect.x0 * kTile, rect.y0 * kTile, rect.x1 * kTile, rect.y1 * kTile}, whole);
  }
  return rects;
}

}  // namespace quillhaven::app::shell
