#pragma once
// Text labels in three weights, for panels and tooltips drawn with ImGui. The interface font has no bold
// face: a strong label is drawn twice, one point apart.

#include <imgui.h>

#include <string_view>

namespace quillhaven::ui {

inline void label(std::string_view text) { ImGui::TextUnformatted(text.data(), text.data() + text.size()); }

inline void weak_label(std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  label(text);
  ImGui::PopStyleColor();
}

inline void strong_label(std::string_view text) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  label(text);
  ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + 1.0F, at.y), ImGui::GetColorU32(ImGuiCol_Text), text.data(),
                                      text.data() + text.size());
}

}  // namespace quillhaven::ui
