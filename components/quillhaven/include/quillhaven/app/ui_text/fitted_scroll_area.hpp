#pragma once
// A scroll area as high as its content was the frame before, for pop-up lists that should not scroll while
// they fit.

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace quillhaven::app::ui_text {

// The area is `width` wide and between `least` and `most` high; `first` is its height before its content has
// been measured once.
template <class Body>
void fitted_scroll_area(const char* id, float width, float least, float most, float first, Body&& body) {
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  const ImGuiID key = ImGui::GetID(id);
  most = std::max(least, most);
  const float last = storage.GetFloat(key, first);
  if (ImGui::BeginChild(id, ImVec2(width, std::clamp(last, least, most)), false)) {
    const float top = ImGui::GetCursorPosY();
    body();
    const float content = ImGui::GetCursorPosY() - top + ImGui::GetStyle().WindowPadding.y;
    storage.SetFloat(key, std::isfinite(content) ? content : least);
  }
  ImGui::EndChild();
}

}  // namespace quillhaven::app::ui_text
