#pragma once
// Where a text was drawn in the last frame, read back from its draw lists: each glyph is a quad whose first
// and third vertices carry the glyph's atlas corners, so a run of those corners spells the text. Lets a test press a
// button by its label as a user does, without knowing the layout, and see whether a text lies whole inside an area.

#include <imgui.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qh_test {

// The first place (after `skip` earlier ones) the last frame drew `text`: its draw list and the first vertex of
// its first glyph (blanks are not drawn and are skipped).
inline std::optional<std::pair<const ImDrawList*, int>> drawn_text_start(std::string_view text, std::size_t skip = 0) {
  const ImDrawData* data = ImGui::GetDrawData();
  if (data == nullptr || !data->Valid) return std::nullopt;
  // Both corners: one font's glyph may start where another font's ends, never cover the same rectangle.
  std::map<std::array<float, 4>, unsigned> corners;
  for (const ImFont* font : ImGui::GetIO().Fonts->Fonts) {
    for (const ImFontGlyph& glyph : font->Glyphs) {
      if (glyph.Visible) {
        corners.emplace(std::array{glyph.U0, glyph.V0, glyph.U1, glyph.V1}, static_cast<unsigned>(glyph.Codepoint));
      }
    }
  }
  // The text's code points, blanks left out (UTF-8, so icon glyphs can be found too).
  std::vector<unsigned> wanted;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    unsigned code = length == 1 ? lead : lead & (0x3FU >> (length - 1));
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3FU);
    }
    if (code != ' ') wanted.push_back(code);
    i += length;
  }
  if (wanted.empty()) return std::nullopt;
  const auto letter_at = [&](const ImDrawList& list, int vertex) -> unsigned {
    if (vertex + 2 >= list.VtxBuffer.Size) return 0;
    const ImVec2 uv = list.VtxBuffer[vertex].uv;
    const ImVec2 far = list.VtxBuffer[vertex + 2].uv;  // a glyph quad's third vertex is its far corner
    const auto found = corners.find(std::array{uv.x, uv.y, far.x, far.y});
    return found == corners.end() ? 0 : found->second;
  };
  const int length = static_cast<int>(wanted.size());
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList& list = *data->CmdLists[l];
    for (int start = 0; start + 4 * length <= list.VtxBuffer.Size; ++start) {
      bool same = true;
      for (int i = 0; i < length && same; ++i) same = letter_at(list, start + 4 * i) == wanted[i];
      if (same && skip-- == 0) return std::pair(&list, start);
    }
  }
  return std::nullopt;
}

// The centre of the first place (after `skip` earlier ones) the last frame drew `text`.
inline std::optional<ImVec2> drawn_text_centre(std::string_view text, std::size_t skip = 0) {
  const auto start = drawn_text_start(text, skip);
  if (!start) return std::nullopt;
  int length = 0;  // glyphs drawn: code points other than blanks
  for (const char c : text) length += c != ' ' && (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1 : 0;
  const auto& vertices = start->first->VtxBuffer;
  const ImVec2 first = vertices[start->second].pos;
  const ImVec2 last = vertices[start->second + 4 * (length - 1) + 2].pos;  // the last glyph's far corner
  return ImVec2((first.x + last.x) / 2, (first.y + last.y) / 2);
}

// The colour the last frame drew the first glyph of `text` in.
inline std::optional<ImU32> drawn_text_colour(std::string_view text) {
  const auto start = drawn_text_start(text);
  if (!start) return std::nullopt;
  return start->first->VtxBuffer[start->second].col;
}

// A rectangle of the screen.
struct Box {
  ImVec2 min, max;
  bool overlaps(const Box& other) const {
    return min.x < other.max.x && other.min.x < max.x && min.y < other.max.y && other.min.y < max.y;
  }
};

// The box around all the glyphs of the first place (after `skip` earlier ones) the last frame drew `text`, on
// one line or several (blanks are not drawn).
inline std::optional<Box> drawn_text_bounds(std::string_view text, std::size_t skip = 0) {
  const auto start = drawn_text_start(text, skip);
  if (!start) return std::nullopt;
  int glyphs = 0;
  for (const char c : text) glyphs += c != ' ' && (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1 : 0;
  Box box{start->first->VtxBuffer[start->second].pos, start->first->VtxBuffer[start->second].pos};
  for (int i = 0; i < 4 * glyphs; ++i) {
    const ImVec2 p = start->first->VtxBuffer[start->second + i].pos;
    box.min = ImVec2(std::min(box.min.x, p.x), std::min(box.min.y, p.y));
    box.max = ImVec2(std::max(box.max.x, p.x), std::max(box.max.y, p.y));
  }
  return box;
}

}  // namespace qh_test
