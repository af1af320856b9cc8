/*
 * Submits labels, icons and text grids to ImGui and keeps no state between calls. A hover text
 * belongs to whichever item was submitted last, so it has to follow its item at once. Icons pass
 * through the texture callback of the ports, and a failure is returned to the caller, who can then
 * draw something else. The grid measures every cell before drawing any, because a column's width
 * depends on all rows.
 */
#include "widgets.hpp"

#include "quillhaven/app/menus/menus.hpp"
#include "quillhaven/ui/inspector/results_rows/sorting.hpp"

#include <algorithm>

namespace quillhaven::ui::inspector::results_details {

bool withheld(const PlayerRow& row, const BattleDisplayReport& report) {
  return results_rows::values_withheld(row, report.debug_mode);
}

namespace detail {

void hover_text(std::string_view text) {
  if (text.empty() || !ImGui::IsItemHovered()) return;
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::EndTooltip();
}

void draw_block_label(const Block& block) {
  switch (block.kind) {
    case BlockKind::StrongLabel: strong_label(block.text); break;
    case BlockKind::WeakLabel: weak_label(block.text); break;
    // Returns before the hover step, so a separator's hover text is not shown.
    case BlockKind::Separator: ImGui::Separator(); return;
    default: label(block.text); break;
  }
  hover_text(block.hover);
}

std::optional<ImTextureID> texture_of(const data::game_data::SharedIconFile& icon, const DetailPorts& ports) {
  if (!icon || !ports.textures) return std::nullopt;
  return ports.textures(*icon);
}

bool icon_image(const data::game_data::SharedIconFile& icon, float size, const DetailPorts& ports) {
  const auto texture = texture_of(icon, ports);
  if (!texture) return false;
  ImGui::Image(*texture, ImVec2(size, size));
  return true;
}

std::string with_glyph(char32_t glyph, std::string_view text) { return app::menus::icon_label(glyph, text); }

// Reads 0xRRGGBB and ignores the top byte: 0xFF8000 gives 1.0, about 0.5 and 0.0, with alpha fixed
// at 1.
ImVec4 rgb(std::uint32_t value) {
  return ImVec4(static_cast<float>((value >> 16) & 0xFF) / 255.0F, static_cast<float>((value >> 8) & 0xFF) / 255.0F,
                static_cast<float>(value & 0xFF) / 255.0F, 1.0F);
}

void grid(std::span<const std::vector<GridCell>> rows, ImVec2 spacing, bool striped) {
  std::vector<float> widths;
  for (const auto& row : rows) {
    // Rows may differ in length; the longest sets the number of columns.
    if (widths.size() < row.size()) widths.resize(row.size(), 0.0F);
    for (std::size_t c = 0; c < row.size(); ++c) {
      const auto& cell = row[c];
      const float width = cell.indent + ImGui::CalcTextSize(cell.text.data(), cell.text.data() + cell.text.size()).x;
      widths[c] = std::max(widths[c], width);
    }
  }
  float total = 0;
  for (const float width : widths) total += width;
  // Gaps lie only between columns: widths 40 and 60 with spacing 8 give 108. The check keeps
  // size() - 1 from wrapping round when there are no columns.
  if (!widths.empty()) total += spacing.x * static_cast<float>(widths.size() - 1);
  const float line = ImGui::GetTextLineHeight();
  ImGui::BeginGroup();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // The shade reaches half a gap above and below the line, and is drawn first so that the text
    // lies on top.
    if (striped && r % 2 == 1) {
      ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(start.x, start.y - spacing.y * 0.5F),
                                                ImVec2(start.x + total, start.y + line + spacing.y * 0.5F),
                                                ImGui::GetColorU32(ImGuiCol_TableRowBgAlt));
    }
    float x = start.x;
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const GridCell& cell = rows[r][c];
      const float text_width = ImGui::CalcTextSize(cell.text.data(), cell.text.data() + cell.text.size()).x;
      // Right-aligned text ignores the indent here, though the indent still counted towards the
      // column's width.
      const float at = cell.right_aligned ? x + widths[c] - text_width : x + cell.indent;
      ImGui::GetWindowDrawList()->AddText(ImVec2(at, start.y),
                                          ImGui::GetColorU32(cell.weak ? ImGuiCol_TextDisabled : ImGuiCol_Text),
                                          cell.text.data(), cell.text.data() + cell.text.size());
      x += widths[c] + spacing.x;
    }
    // Draw list text takes no part in the layout, so this blank item gives the row its size within
    // the group.
    ImGui::Dummy(ImVec2(total, line));
    if (r + 1 < rows.size()) ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + line + spacing.y));
  }
  ImGui::EndGroup();
}

}  // namespace detail
}  // namespace quillhaven::ui::inspector::results_details
