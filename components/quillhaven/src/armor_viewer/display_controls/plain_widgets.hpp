#pragma once
// Widgets whose text comes from game data or translations: the text is drawn as it is and never becomes
// an id or markup, so the caller pushes an id (by index) around each one.

#include <imgui.h>

#include <algorithm>
#include <string_view>

namespace quillhaven::armor_viewer::display_controls {

// A selectable exactly as wide as its text; true on a click. It leaves its pop-up open, so several
// choices can be made in one go.
inline bool plain_selectable(std::string_view text, bool selected) {
  const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::Selectable("##plain", selected, ImGuiSelectableFlags_DontClosePopups, size);
  ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), text.data(), text.data() + text.size());
  return clicked;
}

// A checkbox with its text beside it; a click on either flips `value`. `hovered` tells whether the
// pointer is over the box or its text.
inline bool plain_checkbox(std::string_view text, bool& value, bool* hovered = nullptr) {
  bool changed = ImGui::Checkbox("##plain", &value);
  bool over = ImGui::IsItemHovered();
  ImGui::SameLine(0, ImGui::GetStyle().ItemInnerSpacing.x);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  // The text is a button of its own, so a click on it is the checkbox's as ImGui's own label would be.
  if (ImGui::InvisibleButton("##text", ImVec2(std::max(size.x, 1.0F), ImGui::GetFrameHeight()))) {
    value = !value;
    changed = true;
  }
  over = over || ImGui::IsItemHovered();
  ImGui::GetWindowDrawList()->AddText(ImVec2(at.x, at.y + ImGui::GetStyle().FramePadding.y),
                                      ImGui::GetColorU32(ImGuiCol_Text), text.data(), text.data() + text.size());
  if (hovered != nullptr) *hovered = over;
  return changed;
}

}  // namespace quillhaven::armor_viewer::display_controls
