#pragma once
// Small drawing pieces the detail sections share: labels in three weights, hover texts, icons.

#include "quillhaven/app/ui_text/labels.hpp"
#include "quillhaven/ui/inspector/results_details/details.hpp"

#include <imgui.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::ui::inspector::results_details::detail {

void hover_text(std::string_view text);
using app::ui_text::label;
using app::ui_text::strong_label;
using app::ui_text::weak_label;
void draw_block_label(const Block& block);

std::optional<ImTextureID> texture_of(const data::game_data::SharedIconFile& icon, const DetailPorts& ports);
// The icon as an untinted image of `size`; false when it cannot be shown.
bool icon_image(const data::game_data::SharedIconFile& icon, float size, const DetailPorts& ports);

// The glyph, a blank and the text; the text alone when the font lacks the glyph.
std::string with_glyph(char32_t glyph, std::string_view text);

ImVec4 rgb(std::uint32_t value);

// One cell of a grid: its text, drawn weak or plain, and whether it sits at the right edge of its column.
struct GridCell {
  std::string_view text;
  bool weak = false;
  bool right_aligned = false;
  float indent = 0;  // points before the text
};

// A grid whose columns are as wide as their widest cell, so it grows instead of clipping; `striped` shades
// every second row.
void grid(std::span<const std::vector<GridCell>> rows, ImVec2 spacing, bool striped);

}  // namespace quillhaven::ui::inspector::results_details::detail
