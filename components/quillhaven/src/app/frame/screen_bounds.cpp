#include "quillhaven/app/frame/screen_bounds.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>

namespace quillhaven::app::frame {

namespace {

float inside_span(float pos, float size, float min, float max) {
  return std::max(min, std::min(pos, max - size));
}

bool resizes_itself(const ImGuiWindow& window) {
  return (window.Flags & (ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_Popup)) != 0;
}

}  // namespace

ImVec2 inside_area(ImVec2 pos, ImVec2 size, ScreenArea area) {
  return {inside_span(pos.x, size.x, area.min.x, area.max.x), inside_span(pos.y, size.y, area.min.y, area.max.y)};
}

ScreenArea work_area() {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  return {viewport->WorkPos, {viewport->WorkPos.x + viewport->WorkSize.x, viewport->WorkPos.y + viewport->WorkSize.y}};
}

ScreenArea display_area() {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  return {viewport->Pos, {viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y}};
}

ImVec2 popup_position_on_screen(const char* str_id, ImVec2 wanted) {
  char name[32];
  std::snprintf(name, sizeof name, "##Popup_%08x", ImGui::GetID(str_id));
  const ImGuiWindow* popup = ImGui::FindWindowByName(name);
  if (popup == nullptr) return wanted;
  // A popup taller than the work area may cover the menu bar too; ImGui cuts it to the main window.
  ScreenArea area = work_area();
  const ScreenArea whole = display_area();
  if (popup->Size.y > area.max.y - area.min.y) area.min.y = whole.min.y;
  return inside_area(wanted, popup->Size, area);
}

void keep_windows_on_screen() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const ScreenArea area = work_area();
  const ScreenArea whole = display_area();
  const ImVec2 room{area.max.x - area.min.x, area.max.y - area.min.y};
  if (room.x <= 0.0F || room.y <= 0.0F) return;
  for (ImGuiWindow* window : g.Windows) {
    if (!window->WasActive || (window->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Tooltip)) != 0)
      continue;
    // A window of its own size is cut to the work area and scrolls; one that sizes itself to its content
    // is cut by ImGui to the main window, so it may cover the menu bar.
    if (!resizes_itself(*window)) {
      window->SizeFull.x = std::min(window->SizeFull.x, room.x);
      window->SizeFull.y = std::min(window->SizeFull.y, room.y);
      if (!window->Collapsed) window->Size = window->SizeFull;
    }
    ScreenArea bounds = area;
    if (window->Size.y > room.y) bounds.min.y = whole.min.y;
    if (window->Size.x > room.x) bounds.min.x = whole.min.x;
    const ImVec2 pos = inside_area(window->Pos, window->Size, bounds);
    if (pos.x != window->Pos.x || pos.y != window->Pos.y) ImGui::SetWindowPos(window, pos);
  }
}

bool close_topmost_popup_on_escape() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.OpenPopupStack.Size == 0) return false;
  if (!ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) return false;
  if (g.ActiveId != 0 && g.InputTextState.ID == g.ActiveId) return false;
  const ImGuiWindow* top = g.OpenPopupStack.back().Window;
  if (top != nullptr && (top->Flags & ImGuiWindowFlags_Modal) != 0) return false;
  ImGui::ClosePopupToLevel(g.OpenPopupStack.Size - 1, true);
  return true;
}

}  // namespace quillhaven::app::frame
