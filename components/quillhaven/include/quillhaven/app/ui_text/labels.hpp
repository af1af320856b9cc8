#pragma once
// Text labels in three weights, for panels and tooltips drawn with ImGui, and buttons labelled with plain
// text. The interface font has no bold face: a strong label is drawn twice, one point apart.

#include <imgui.h>

#include <algorithm>
#include <span>
#include <string_view>

namespace quillhaven::app::ui_text {

inline void label(std::string_view text) { ImGui::TextUnformatted(text.data(), text.data() + text.size()); }

// A label broken at blanks onto as many lines as keep it within the right edge of the content region (or
// column), so a sentence reads whole in a narrow window; its lines start where its first one does.
inline void wrapped_label(std::string_view text) {
  ImGui::PushTextWrapPos(0.0F);
  label(text);
  ImGui::PopTextWrapPos();
}

// The width of the widest of `texts` in the current font, 0 for none: what a cell, column or panel must
// give them so that none is cut in the language shown.
[[nodiscard]] inline float widest_text(std::span<const std::string_view> texts) {
  float widest = 0.0F;
  for (const std::string_view text : texts) {
    widest = std::max(widest, ImGui::CalcTextSize(text.data(), text.data() + text.size()).x);
  }
  return widest;
}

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

// A button whose label is drawn as plain text, so a name from game files never acts as an id or as markup
// ("##", "%"); the caller gives it its id with PushID. `small` drops the vertical padding, `selected` draws it
// pressed.
inline bool text_button(std::string_view text, bool small = false, bool selected = false) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 extent = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  const ImVec2 padding(style.FramePadding.x, small ? 0.0F : style.FramePadding.y);
  if (selected) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetColorU32(ImGuiCol_ButtonActive));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool pressed = ImGui::Button("##text_button", ImVec2(extent.x + 2 * padding.x, extent.y + 2 * padding.y));
  if (selected) ImGui::PopStyleColor();
  ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + padding.x, at.y + padding.y), ImGui::GetColorU32(ImGuiCol_Text),
                                      text.data(), text.data() + text.size());
  return pressed;
}

}  // namespace quillhaven::app::ui_text
