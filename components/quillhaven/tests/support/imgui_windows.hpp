#pragma once
// What the last headless frame showed: its windows by title, and clicks on their title-bar buttons.

#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

namespace qh_test {

// The titles (text before "###") of the windows drawn in the last frame, in display order.
inline std::vector<std::string> shown_window_titles() {
  std::vector<std::string> titles;
  for (ImGuiWindow* window : GImGui->Windows) {
    if (!window->Active || (window->Flags & ImGuiWindowFlags_ChildWindow) != 0) continue;
    std::string name = window->Name;
    if (name.starts_with("Debug##")) continue;
    titles.push_back(name.substr(0, name.find("###")));
  }
  return titles;
}

inline ImGuiWindow* shown_window(const std::string& title) {
  for (ImGuiWindow* window : GImGui->Windows) {
    if (window->Active && std::string(window->Name).starts_with(title + "###")) return window;
  }
  return nullptr;
}

// The centre of a window's close button in its title bar.
inline ImVec2 close_button_centre(const ImGuiWindow& window) {
  const ImGuiStyle& style = GImGui->Style;
  const float size = GImGui->FontSize;
  return ImVec2(window.Pos.x + window.Size.x - style.FramePadding.x - size * 0.5F,
                window.Pos.y + style.FramePadding.y + size * 0.5F);
}

}  // namespace qh_test
