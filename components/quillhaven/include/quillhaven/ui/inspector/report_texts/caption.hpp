#pragma once
// Drawing helpers of the labels: the visuals as the current ImGui style gives them, a caption turned on
// its side for the collapsed replay list rail, and a layout job's sections drawn in a row.

#include "quillhaven/ui/inspector/report_texts/labels.hpp"

#include <imgui.h>

#include <string_view>

namespace quillhaven::ui::inspector::report_texts {

// The style's text colour as the normal text, its disabled text colour as the explicit weak text, its
// window background as the panel fill.
Visuals visuals_from_style(const ImGuiStyle& style, bool dark_mode);

// Paints `text` on one line in the current font and the weak text colour, turned a quarter counter-clockwise
// so that it reads from bottom to top, centred across the rectangle with its upper end `top_offset` below
// the rectangle's top.
void paint_vertical_caption(ImDrawList& painter, ImVec2 rect_min, ImVec2 rect_max, float top_offset,
                            std::string_view text, const Visuals& visuals);

// Draws the sections at `at`, each in its colour and font, breaking lines at "\n"; returns the size used.
ImVec2 draw_layout_job(ImDrawList& painter, ImVec2 at, const LayoutJob& job);

}  // namespace quillhaven::ui::inspector::report_texts
