/*
 * Gives the analysis window's tabs their shared colours and text drawing, as thin calls into the
 * theme, contrast and label helpers. The float overloads of readable end in the ImU32 one, which
 * does the contrast work.
 */
#include "analysis_widgets.hpp"

#include "krev_core/saturating_cast.hpp"
#include "quillhaven/app/ui_text/contrast.hpp"
#include "quillhaven/app/ui_text/labels.hpp"
#include "quillhaven/armor_viewer/analysis/pen_check_table.hpp"
#include "quillhaven/replay/timeline_view/palette.hpp"

#include <algorithm>
#include <cmath>

namespace quillhaven::armor_viewer::analysis_window::analysis_widgets {

namespace {

std::uint8_t channel(float value) {
  return static_cast<std::uint8_t>(std::clamp(krev_core::saturating_cast<int>(value * 255.0F), 0, 255));
}

}  // namespace

bool dark() { return replay::timeline_view::dark_visuals(); }

ImU32 theme(const state::armor_viewer::ThemeColor& colour, bool dark) { return analysis::theme_color(colour, dark); }

ImU32 readable(ImU32 colour) {
  // Alpha is forced to full on both sides, so contrast is worked out between two solid colours
  // even when the window background is see-through.
  return app::ui_text::ensure_contrast(colour | IM_COL32_A_MASK,
                                       ImGui::GetColorU32(ImGuiCol_WindowBg) | IM_COL32_A_MASK);
}

ImU32 opaque(const std::array<std::uint8_t, 3>& rgb) { return IM_COL32(rgb[0], rgb[1], rgb[2], 255); }

ImU32 readable(const std::array<float, 4>& rgba) {
  return readable(IM_COL32(channel(rgba[0]), channel(rgba[1]), channel(rgba[2]), 255));
}

ImU32 readable(const std::array<float, 3>& rgb) { return readable(std::array{rgb[0], rgb[1], rgb[2], 1.0F}); }

void coloured(std::string_view text, ImU32 colour) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  app::ui_text::label(text);
  ImGui::PopStyleColor();
}

void weak_text(std::string_view text) {
  // A wrap position of 0 wraps at the window's edge. It has to be popped again, or text drawn
  // later would wrap too.
  ImGui::PushTextWrapPos(0.0F);
  coloured(text, theme(kWeak, dark()));
  ImGui::PopTextWrapPos();
}

bool text_button(std::string_view text, bool selected) { return app::ui_text::text_button(text, false, selected); }

}  // namespace quillhaven::armor_viewer::analysis_window::analysis_widgets
