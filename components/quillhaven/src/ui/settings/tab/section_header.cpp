#include "quillhaven/ui/settings/tab/section_header.hpp"

#include "widgets.hpp"

#include <imgui.h>

namespace quillhaven::ui::settings::tab {
namespace {

// The body text's size in points; the header's sizes are given against it.
constexpr float kBodyPoints = 12.5F;

// Text at `points` (the font scaled against the body text), strong by drawing it twice one pixel apart.
void sized_text(std::string_view value, float points, bool strong, bool weak) {
  ImGui::SetWindowFontScale(points / kBodyPoints);
  if (weak) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  detail::text(value);
  if (strong) {
    const ImVec2 at = ImGui::GetItemRectMin();
    ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(at.x + 1.0F, at.y),
                                        ImGui::GetColorU32(ImGuiCol_Text), value.data(), value.data() + value.size());
  }
  if (weak) ImGui::PopStyleColor();
  ImGui::SetWindowFontScale(1.0F);
}

}  // namespace

void settings_section_header(std::string_view icon, std::string_view heading, std::string_view description) {
  ImGui::AlignTextToFramePadding();
  sized_text(icon, 16.0F, true, false);
  detail::report_last_item("section_header.icon");
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  sized_text(heading, 14.0F, true, false);
  detail::report_last_item("section_header.heading");
  // The description wraps at the column's edge rather than running past it in a narrow window.
  ImGui::PushTextWrapPos(detail::column_right() - ImGui::GetWindowPos().x);
  sized_text(description, 11.0F, false, true);
  ImGui::PopTextWrapPos();
  detail::report_last_item("section_header.description");
  ImGui::Dummy(ImVec2(0, 2.0F));
}

}  // namespace quillhaven::ui::settings::tab
