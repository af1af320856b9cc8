#include "quillhaven/ui/inspector/report_texts/caption.hpp"

#include <algorithm>

namespace quillhaven::ui::inspector::report_texts {

namespace {

Rgba to_rgba(const ImVec4& c) {
  const auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0F, 1.0F) * 255.0F + 0.5F); };
  return {byte(c.x), byte(c.y), byte(c.z), byte(c.w)};
}

ImU32 to_u32(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

}  // namespace

Visuals visuals_from_style(const ImGuiStyle& style, bool dark_mode) {
  Visuals visuals;
  visuals.dark_mode = dark_mode;
  visuals.widget_text = to_rgba(style.Colors[ImGuiCol_Text]);
  visuals.weak_text_override = to_rgba(style.Colors[ImGuiCol_TextDisabled]);
  visuals.panel_fill = to_rgba(style.Colors[ImGuiCol_WindowBg]);
  return visuals;
}

void paint_vertical_caption(ImDrawList& painter, ImVec2 rect_min, ImVec2 rect_max, float top_offset,
                            std::string_view text, const Visuals& visuals) {
  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  const ImVec2 extent = font->CalcTextSizeA(size, 1e9F, 0, begin, end);
  // The turned text spans the anchor's x to x + height and the anchor's y - width to y, so the anchor
  // goes half a line left of the centre and one text width below the top offset: the caption then sits
  // centred in the rail and starts `top_offset` below its top.
  const ImVec2 anchor((rect_min.x + rect_max.x) / 2 - extent.y / 2, rect_min.y + top_offset + extent.x);
  const int first = painter.VtxBuffer.Size;
  painter.AddText(font, size, anchor, to_u32(visuals.weak_text_color()), begin, end);
  // A quarter turn counter-clockwise about the anchor, screen y pointing down: (dx, dy) -> (dy, -dx).
  for (int i = first; i < painter.VtxBuffer.Size; ++i) {
    ImVec2& p = painter.VtxBuffer[i].pos;
    const float dx = p.x - anchor.x;
    const float dy = p.y - anchor.y;
    p = ImVec2(anchor.x + dy, anchor.y - dx);
  }
}

ImVec2 draw_layout_job(ImDrawList& painter, ImVec2 at, const LayoutJob& job) {
  ImVec2 pen = at;
  float line_height = 0;
  float width = 0;
  for (const auto& section : job.sections) {
    ImFont* font = section.font != nullptr ? section.font : ImGui::GetFont();
    const float size = section.font_size > 0 ? section.font_size : ImGui::GetFontSize();
    std::string_view rest = section.text;
    while (true) {
      const auto newline = job.break_on_newline ? rest.find('\n') : std::string_view::npos;
      const std::string_view piece = rest.substr(0, newline);
      const ImVec2 extent = font->CalcTextSizeA(size, 1e9F, 0, piece.data(), piece.data() + piece.size());
      painter.AddText(font, size, pen, to_u32(section.color), piece.data(), piece.data() + piece.size());
      pen.x += extent.x;
      line_height = std::max(line_height, size);
      width = std::max(width, pen.x - at.x);
      if (newline == std::string_view::npos) break;
      pen = ImVec2(at.x, pen.y + line_height);
      line_height = size;
      rest.remove_prefix(newline + 1);
    }
  }
  return ImVec2(width, pen.y + line_height - at.y);
}

}  // namespace quillhaven::ui::inspector::report_texts
