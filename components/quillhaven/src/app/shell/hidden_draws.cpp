#include "quillhaven/app/shell/hidden_draws.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace quillhaven::app::shell {
namespace {

using Pixels = PixelRect;

// Smaller rectangles save too little shading to be worth the pieces they cut.
constexpr long kLeastOccluderArea = 64L * 64L;
// A command is drawn once per piece; beyond this many it is drawn whole.
constexpr std::size_t kMostPieces = 8;
// The latest (topmost) opaque rectangles are the ones looked at.
constexpr std::size_t kMostOccluders = 16;

ImVec4 clip_of(const Pixels& pixels, const ImVec2& offset) {
  return {static_cast<float>(pixels.x0) + offset.x, static_cast<float>(pixels.y0) + offset.y,
          static_cast<float>(pixels.x1) + offset.x, static_cast<float>(pixels.y1) + offset.y};
}

bool plain(const ImDrawCmd& command, ImTextureID white_texture) {
  return command.UserCallback == nullptr && command.GetTexID() == white_texture;
}

// An opaque convex fill: its triangles and the pixels it surely paints in its colour.
struct OpaqueFill {
  unsigned triangles = 0;
  Pixels inside;
  ImU32 colour = 0;
};

bool inside_polygon(const std::vector<ImVec2>& polygon, float orientation, ImVec2 point) {
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const ImVec2 a = polygon[i];
    const ImVec2 b = polygon[(i + 1) % polygon.size()];
    const float cross = (b.x - a.x) * (point.y - a.y) - (b.y - a.y) * (point.x - a.x);
    if (cross * orientation < 0.0F) return false;
  }
  return true;
}

// The fan of triangles from index `at` of the command, as ImGui fills a convex shape (a rectangle, a rounded
// one, a circle: every triangle from the first corner on to the next), of one colour with full alpha sampled
// at the white pixel. Its pixels: a rectangle inside the shape, one pixel in from it, so that neither edge
// coverage nor the fill's anti-aliased fringe matters.
std::optional<OpaqueFill> opaque_fan(const ImDrawList& list, const ImDrawCmd& command, unsigned at, ImVec2 white_uv,
                                     const ImVec2& offset, std::vector<ImVec2>& polygon) {
  const ImDrawIdx* index = list.IdxBuffer.Data + command.IdxOffset;
  const auto vertices = static_cast<unsigned>(list.VtxBuffer.Size);
  auto vertex = [&](unsigned i) -> const ImDrawVert* {
    const unsigned v = command.VtxOffset + index[i];
    return v < vertices ? &list.VtxBuffer.Data[v] : nullptr;
  };
  const ImDrawVert* first = vertex(at);
  if (first == nullptr || (first->col & IM_COL32_A_MASK) != IM_COL32_A_MASK) return std::nullopt;
  auto solid = [&](const ImDrawVert* v) {
    return v != nullptr && v->col == first->col && v->uv.x == white_uv.x && v->uv.y == white_uv.y;
  };
  if (!solid(first) || at + 3 > command.ElemCount || !solid(vertex(at + 1)) || !solid(vertex(at + 2)))
    return std::nullopt;
  polygon.assign({first->pos, vertex(at + 1)->pos, vertex(at + 2)->pos});
  unsigned triangles = 1;
  for (unsigned i = at + 3; i + 3 <= command.ElemCount; i += 3) {
    if (index[i] != index[at] || index[i + 1] != index[i - 1] || !solid(vertex(i + 2))) break;
    polygon.push_back(vertex(i + 2)->pos);
    ++triangles;
  }
  if (triangles < 2) return std::nullopt;
  // A fan that paints nothing sure is passed over whole, so that no triangle of it is walked again.
  const OpaqueFill unsure{triangles, Pixels{}, first->col};
  // Convex, all turns one way: the fan then covers the polygon exactly.
  float orientation = 0.0F;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const ImVec2 a = polygon[i];
    const ImVec2 b = polygon[(i + 1) % polygon.size()];
    const ImVec2 c = polygon[(i + 2) % polygon.size()];
    const float cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    if (cross == 0.0F) continue;
    if (orientation == 0.0F) orientation = cross;
    if (cross * orientation < 0.0F) return unsure;
  }
  if (orientation == 0.0F) return unsure;
  ImVec2 low = polygon[0];
  ImVec2 high = polygon[0];
  for (const ImVec2& p : polygon) {
    low = ImVec2(std::min(low.x, p.x), std::min(low.y, p.y));
    high = ImVec2(std::max(high.x, p.x), std::max(high.y, p.y));
  }
  // The bounds, drawn in until their corners lie inside: a rounded corner's radius takes about a third of it.
  for (float in : {0.0F, 1.0F, 2.0F, 3.0F, 5.0F, 8.0F, 12.0F, 20.0F, 32.0F}) {
    const ImVec2 a(low.x + in, low.y + in);
    const ImVec2 b(high.x - in, high.y - in);
    if (b.x <= a.x || b.y <= a.y) break;
    if (!inside_polygon(polygon, orientation, a) || !inside_polygon(polygon, orientation, b) ||
        !inside_polygon(polygon, orientation, ImVec2(a.x, b.y)) || !inside_polygon(polygon, orientation, ImVec2(b.x, a.y)))
      continue;
    const Pixels pixels{static_cast<int>(std::ceil(a.x - offset.x)) + 1, static_cast<int>(std::ceil(a.y - offset.y)) + 1,
                        static_cast<int>(std::floor(b.x - offset.x)) - 1,
                        static_cast<int>(std::floor(b.y - offset.y)) - 1};
    return OpaqueFill{triangles, pixels, first->col};
  }
  return unsure;
}

// An image drawn as one axis-aligned quad (two triangles 0 1 2, 0 2 3 over its corners) in one colour with full
// alpha: over a texture of opaque pixels it paints its inside opaque, whatever the filtering.
std::optional<Pixels> opaque_image_quad(const ImDrawList& list, const ImDrawCmd& command, unsigned at,
                                        const ImVec2& offset) {
  const ImDrawIdx* index = list.IdxBuffer.Data + command.IdxOffset + at;
  if (index[3] != index[0] || index[4] != index[2]) return std::nullopt;
  const auto vertices = static_cast<unsigned>(list.VtxBuffer.Size);
  const unsigned corners[] = {index[0], index[1], index[2], index[5]};
  const ImDrawVert* v[4];
  for (int k = 0; k < 4; ++k) {
    const unsigned at_vertex = command.VtxOffset + corners[k];
    if (at_vertex >= vertices) return std::nullopt;
    v[k] = &list.VtxBuffer.Data[at_vertex];
  }
  if ((v[0]->col & IM_COL32_A_MASK) != IM_COL32_A_MASK) return std::nullopt;
  for (const ImDrawVert* corner : v) {
    if (corner->col != v[0]->col) return std::nullopt;
  }
  if (v[0]->pos.y != v[1]->pos.y || v[1]->pos.x != v[2]->pos.x || v[2]->pos.y != v[3]->pos.y ||
      v[3]->pos.x != v[0]->pos.x) {
    return std::nullopt;
  }
  const float x0 = std::min(v[0]->pos.x, v[2]->pos.x) - offset.x;
  const float x1 = std::max(v[0]->pos.x, v[2]->pos.x) - offset.x;
  const float y0 = std::min(v[0]->pos.y, v[2]->pos.y) - offset.y;
  const float y1 = std::max(v[0]->pos.y, v[2]->pos.y) - offset.y;
  return Pixels{static_cast<int>(std::ceil(x0)) + 1, static_cast<int>(std::ceil(y0)) + 1,
                static_cast<int>(std::floor(x1)) - 1, static_cast<int>(std::floor(y1)) - 1};
}

// The opaque fills a command paints: fans of the white pixel, and quads of a texture known to be opaque.
void find_occluders(const ImDrawList& list, const ImDrawCmd& command, ImTextureID white_texture, ImVec2 white_uv,
                    const textures::TextureChanges* textures, const ImVec2& offset, const Pixels& scissor,
                    std::vector<ImVec2>& polygon, std::vector<Pixels>& out) {
  if (command.UserCallback != nullptr) return;
  if (!plain(command, white_texture)) {
    if (textures == nullptr || command.GetTexID() == white_texture) return;
    const std::optional<textures::TextureChanges::Picture> picture = textures->find(command.GetTexID());
    if (!picture || !picture->opaque) return;
    for (unsigned i = 0; i + 6 <= command.ElemCount;) {
      const std::optional<Pixels> quad = opaque_image_quad(list, command, i, offset);
      if (!quad) {
        i += 3;
        continue;
      }
      const Pixels covered = intersect(*quad, scissor);
      if (covered.area() >= kLeastOccluderArea) out.push_back(covered);
      i += 6;
    }
    return;
  }
  for (unsigned i = 0; i + 6 <= command.ElemCount;) {
    const std::optional<OpaqueFill> fill = opaque_fan(list, command, i, white_uv, offset, polygon);
    if (!fill) {
      i += 3;
      continue;
    }
    const Pixels covered = intersect(fill->inside, scissor);
    if (covered.area() >= kLeastOccluderArea) out.push_back(covered);
    i += 3 * fill->triangles;
  }
}

// `pieces` less `hole`, still disjoint: each piece splits into the bands above and below the hole and the parts
// beside it.
void subtract(std::vector<Pixels>& pieces, const Pixels& hole) {
  std::vector<Pixels> out;
  out.reserve(pieces.size() + 4);
  for (const Pixels& piece : pieces) {
    const Pixels cut = intersect(piece, hole);
    if (cut.empty()) {
      out.push_back(piece);
      continue;
    }
    const Pixels parts[] = {{piece.x0, piece.y0, piece.x1, cut.y0},
                            {piece.x0, cut.y1, piece.x1, piece.y1},
                            {piece.x0, cut.y0, cut.x0, cut.y1},
                            {cut.x1, cut.y0, piece.x1, cut.y1}};
    for (const Pixels& part : parts) {
      if (!part.empty()) out.push_back(part);
    }
  }
  pieces = std::move(out);
}

}  // namespace

HiddenDrawClip::HiddenDrawClip(ImDrawData& frame, ImTextureID white_texture, ImVec2 white_uv,
                               std::optional<std::span<const PixelRect>> redrawn,
                               const textures::TextureChanges* textures) {
  const ImVec2 offset = frame.DisplayPos;
  const int width = static_cast<int>(frame.DisplaySize.x * frame.FramebufferScale.x);
  const int height = static_cast<int>(frame.DisplaySize.y * frame.FramebufferScale.y);
  // Pieces of a scaled framebuffer would not land on whole pixels.
  if (frame.FramebufferScale.x != 1.0F || frame.FramebufferScale.y != 1.0F) return;
  std::vector<Pixels> drawn;
  if (redrawn) {
    for (const PixelRect& rect : *redrawn) {
      const Pixels inside = intersect(rect, {0, 0, width, height});
      if (!inside.empty()) drawn.push_back(inside);
    }
  } else {
    drawn.push_back({0, 0, width, height});
  }
  take_first_fill(frame, white_texture, white_uv, width, height, drawn);
  std::vector<Pixels> occluders;
  std::vector<Pixels> pieces;
  std::vector<Pixels> shown;
  std::vector<ImVec2> polygon;
  std::vector<ImDrawCmd> reversed;
  // Top down: a command's opaque fills cover only what was drawn before it.
  for (int l = frame.CmdListsCount - 1; l >= 0; --l) {
    ImDrawList* list = frame.CmdLists[l];
    reversed.clear();
    bool changed = false;
    for (int c = list->CmdBuffer.Size - 1; c >= 0; --c) {
      const ImDrawCmd& command = list->CmdBuffer[c];
      const Pixels scissor = scissor_of(command.ClipRect, offset, width, height);
      bool narrowed = false;
      if (command.UserCallback == nullptr && command.ElemCount > 0 && !scissor.empty()) {
        // What of the frame is drawn at all, then less what later fills paint over.
        shown.clear();
        for (const Pixels& rect : drawn) {
          const Pixels part = intersect(scissor, rect);
          if (!part.empty()) shown.push_back(part);
        }
        pieces = shown;
        for (const Pixels& occluder : occluders) {
          subtract(pieces, occluder);
          if (pieces.size() > kMostPieces) break;
        }
        if (pieces.size() > kMostPieces) pieces = shown;
        narrowed = pieces.size() != 1 || pieces[0] != scissor;
      }
      if (narrowed) {
        changed = true;
        ImDrawCmd part = command;
        // Wholly covered: an empty clip, which the back end skips.
        if (pieces.empty()) part.ClipRect = ImVec4(0.0F, 0.0F, 0.0F, 0.0F);
        if (pieces.empty()) reversed.push_back(part);
        for (const Pixels& piece : pieces) {
          part.ClipRect = clip_of(piece, offset);
          reversed.push_back(part);
        }
      } else {
        reversed.push_back(command);
      }
      if (occluders.size() < kMostOccluders) {
        find_occluders(*list, command, white_texture, white_uv, textures, offset, scissor, polygon, occluders);
        if (occluders.size() > kMostOccluders) occluders.resize(kMostOccluders);
      }
    }
    if (!changed) continue;
    ImVector<ImDrawCmd> commands;
    commands.reserve(static_cast<int>(reversed.size()));
    for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) commands.push_back(*it);
    keep(list);
    list->CmdBuffer.swap(commands);
  }
}

void HiddenDrawClip::take_first_fill(ImDrawData& frame, ImTextureID white_texture, ImVec2 white_uv, int width,
                                     int height, const std::vector<PixelRect>& drawn) {
  const ImVec2 offset = frame.DisplayPos;
  std::vector<ImVec2> polygon;
  for (int l = 0; l < frame.CmdListsCount; ++l) {
    ImDrawList* list = frame.CmdLists[l];
    for (int c = 0; c < list->CmdBuffer.Size; ++c) {
      const ImDrawCmd command = list->CmdBuffer[c];
      if (command.UserCallback == nullptr && command.ElemCount == 0) continue;
      // The first command that draws: only a fill at its very start comes before everything else.
      const Pixels scissor = scissor_of(command.ClipRect, offset, width, height);
      if (!plain(command, white_texture) || scissor.empty()) return;
      const std::optional<OpaqueFill> fill = opaque_fan(*list, command, 0, white_uv, offset, polygon);
      if (!fill) return;
      const Pixels cleared = intersect(fill->inside, scissor);
      if (cleared.area() < kLeastOccluderArea) return;
      // The fill drawn around the cleared pixels, then the rest of the command as it was.
      std::vector<Pixels> pieces{scissor};
      subtract(pieces, cleared);
      ImVector<ImDrawCmd> commands;
      for (int k = 0; k < c; ++k) commands.push_back(list->CmdBuffer[k]);
      ImDrawCmd part = command;
      part.ElemCount = 3 * fill->triangles;
      for (const Pixels& piece : pieces) {
        part.ClipRect = clip_of(piece, offset);
        commands.push_back(part);
      }
      ImDrawCmd rest = command;
      rest.IdxOffset += 3 * fill->triangles;
      rest.ElemCount -= 3 * fill->triangles;
      if (rest.ElemCount > 0) commands.push_back(rest);
      for (int k = c + 1; k < list->CmdBuffer.Size; ++k) commands.push_back(list->CmdBuffer[k]);
      keep(list);
      list->CmdBuffer.swap(commands);
      for (const Pixels& rect : drawn) {
        const Pixels part_cleared = intersect(cleared, rect);
        if (part_cleared.empty()) continue;
        fills_.push_back(Fill{part_cleared.x0, height - part_cleared.y1, part_cleared.x1 - part_cleared.x0,
                              part_cleared.y1 - part_cleared.y0, fill->colour});
      }
      return;
    }
  }
}

void HiddenDrawClip::keep(ImDrawList* list) {
  if (std::ranges::any_of(kept_, [&](const auto& entry) { return entry.first == list; })) return;
  kept_.emplace_back(list, list->CmdBuffer);
}

HiddenDrawClip::~HiddenDrawClip() {
  for (auto& [list, commands] : kept_) list->CmdBuffer.swap(commands);
}

}  // namespace quillhaven::app::shell
